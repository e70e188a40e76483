#ifndef ZKCONTACTHISTORY_H
#define ZKCONTACTHISTORY_H

#include "api/foundation/zkarray.h"
#include "kcd/src/frame/kcdspace.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtworld.h"

namespace Zk {

// What a universe's next step reads of its last one beyond its parts and
// constraints: each touching pair's dynamics contacts (their count, order and
// history: the row results and first force the response and the contact's
// builder read, anchors, slip, friction direction and state), the pair's
// touching flag, the order of the world's enabled constraints and bodies
// (the order the rows are solved in) and the bodies' counts of steps awake
// (automatic disabling). Contacts made anew from the same positions have none
// of it: they start without static friction, slip or matching, in another
// order, and a restored run then parts from the uninterrupted one.
//
// The universe's snapshot takes one with the rest of the universe and gives
// it back after its restore has made the contacts anew. What is given back
// goes by place, not by record: a restore may put other records where the
// saved ones stood (a cable's rebuild lays its parts in each other's
// places; a universe rebuilt by the host has records of its own), and the
// next step reads what stands where. An enabled body takes the history of
// the body saved at its position; a pair touching now the contacts of the
// pair saved with its models' bodies at those positions (the same geometry
// types at the same offsets in their bodies); another constraint the place
// in the order of the one of its type saved between bodies at those
// positions; the very records are preferred where several stood at one
// place. Positions agree within a nanometre (the restore sets the
// transforms anew). A pair that touched nothing when the history was taken
// and touches now (its bodies' places known) loses the contacts the restore
// made; whatever finds nothing saved at its place keeps what the restore
// made. The saved records are compared, never read: objects destroyed
// since leave nothing to read.
//
// It keeps the broad phase's side as well: the bounds the space holds for
// each model (a model of a sleeping part keeps those of its last update,
// not its part's place), and its pairs in the order the next step walks
// them, each with its models' order (the order the pair's contacts name
// their bodies in) and its touching flag. A model takes back the bounds of
// the model saved at its place (its body's, or its own without one, the
// same geometry type at the same offset); the pairs of such models take
// back their order in the walk and their models' order (for models of one
// geometry type; a pair of two types keeps the order its pair test gives).
// With the same bounds the space finds the same pairs, and the next step
// walks them as the uninterrupted run's did.
class ZkContactHistory {
public:
    ZkContactHistory() = default;

    // Takes the history of the world and space: every pair that holds an
    // enabled contact, with its whole chain. Out of memory: a warning and an
    // empty history (a restore then leaves the contacts as made anew).
    void capture(LokdWorldID world, LokcSpace space);
    // Gives the history back to the world and space (see above). An empty
    // history changes nothing.
    void restore(LokdWorldID world, LokcSpace space) const;
    // In a change phase of the space, before the restore makes its
    // contacts: each model matched to a saved one takes back the saved
    // bounds. An empty history changes nothing.
    void restoreBounds(LokcSpace space) const;

    void clear();
    bool empty() const { return mPairs.empty() && mBodies.empty() && mModels.empty(); }

    size_t getPairCount() const { return mPairs.size(); }
    size_t getContactCount() const { return mContacts.size(); }

private:
    struct Pair {
        LokcModel *model1;
        LokcModel *model2;
        KaVector3 at[2];     // where the models' bodies were
        bool hasBody[2];     // a model of the world has none
        int type[2];         // the models' geometry types
        KaVector3 offset[2]; // the models' offsets in their bodies
        size_t first; // index of its first contact in mContacts
        int count;
        int touching;
    };
    // One entry of the world's enabled constraints, head first: a contact
    // (its pair and place in the pair's chain) or another constraint.
    struct Entry {
        LokdConstraintID constraint; // not a contact; null for a contact
        int pair;
        int index;
        int typeId;
        LokdBody *body[2]; // the constraint's first two bodies
        KaVector3 at[2];   // and where they were
    };
    struct Body {
        LokdBody *body;
        int enabledTime;
        KaVector3 at;
    };

    // A present record and the index of the saved one it takes the history
    // of.
    struct HistoryMatch {
        const void *present;
        long saved;
    };

    // Pairs alike: the same geometry types at the same offsets in their
    // bodies, a body on the same sides.
    static bool alike(const Pair &a, const Pair &b);
    bool captureInto(LokdWorldID world, LokcSpace space);
    // The enabled bodies present with their saved records (by place), sorted
    // by address.
    bool matchBodies(LokdWorldID world, ZkArray<HistoryMatch> &out) const;
    // The enabled constraints present with their saved entries in mOrder.
    bool matchConstraints(LokdWorldID world, const ZkArray<LokdConstraintID> &records,
                          ZkArray<HistoryMatch> &out) const;

    // A model of the space: where it was and what the space held for it.
    struct Model {
        LokcModel *model;
        bool hasBody;
        KaVector3 at; // its body's place, or its own without a body
        int type;
        KaVector3 offset;
        KaReal min[3];
        KaReal max[3];
    };
    // A pair of the space, in walk order: its models (indices into mModels,
    // -1 for one not kept) and its touching flag.
    struct Near {
        int model[2];
        int touching;
    };
    bool captureSpace(LokcSpace space);
    // The models of the space present with their saved records (by place),
    // sorted by address.
    bool matchModels(LokcSpace space, ZkArray<HistoryMatch> &out) const;
    // The pairs' models' order, before the contacts are given back.
    void orientPairs(LokcSpace space, const ZkArray<HistoryMatch> &models) const;
    // The pairs' walk order and touching flags, once everything else is back.
    void orderPairs(LokcSpace space, const ZkArray<HistoryMatch> &models) const;

    ZkArray<Pair> mPairs;
    ZkArray<LokdContactHistory> mContacts;
    ZkArray<char> mEnabled; // by contact: in the world's list
    ZkArray<Entry> mOrder;
    ZkArray<Body> mBodies; // enabled bodies, head first
    ZkArray<Model> mModels;
    ZkArray<Near> mNear;
};

} // namespace Zk

#endif
