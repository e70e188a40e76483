#ifndef ZKINTERSECTRESULT_H
#define ZKINTERSECTRESULT_H

#include "api/foundation/zkmemory.h"
#include "api/foundation/zkreal.h"
#include "api/foundation/zkvector3.h"
#include "kcd/src/frame/kcdinteractions.h"

namespace Zk {

class ZkCollisionContact;
class ZkCollisionGeometry;
class ZkEntity;

// The read-only view of one pair test's result (the collision module's
// LokcIntersectResult): the pair, its contacts and their groups, whether the
// pair touches and the time of impact (s). A result given to a subscriber is
// valid only during the call.
//
// Missing results, bad group indices and bad contact indices are fatal
// errors; when the fatal handler returns, the call reads nothing outside the
// result and gives 0 (outputs are left alone).
class ZkIntersectResult {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Walks the result's contacts; the end iterator is one past the last.
    class CollisionContactIterator {
    public:
        CollisionContactIterator() : mContact(nullptr), mResult(nullptr) {}
        CollisionContactIterator(LokcContact *contact, LokcIntersectResult *result)
            : mContact(contact), mResult(result)
        {
        }
        // A ZkCollisionContact over the current contact and the pair's models
        // (defined with the collision contact class).
        ZkCollisionContact operator*() const;
        CollisionContactIterator &operator++()
        {
            ++mContact;
            return *this;
        }
        CollisionContactIterator operator++(int)
        {
            CollisionContactIterator before = *this;
            ++mContact;
            return before;
        }
        bool operator==(const CollisionContactIterator &other) const { return mContact == other.mContact; }
        bool operator!=(const CollisionContactIterator &other) const { return mContact != other.mContact; }
        LokcContact *getContact() const { return mContact; }

    private:
        LokcContact *mContact;
        LokcIntersectResult *mResult;
    };

    // A view of result (not owned; may be null).
    explicit ZkIntersectResult(LokcIntersectResult *result) : mOwnsResult(false), mResult(result) {}
    // An owned result with room for capacity contacts (zeroed), no pair, all
    // counts, the touch flag and the time of impact 0. A negative capacity,
    // or one whose array cannot be allocated, gives room for none (warning).
    explicit ZkIntersectResult(int capacity);
    // A view is copied as a view; an owned result is copied into a result the
    // copy owns, so no result is freed twice.
    ZkIntersectResult(const ZkIntersectResult &other);
    ZkIntersectResult &operator=(const ZkIntersectResult &other);
    // Frees an owned result and its contact array.
    virtual ~ZkIntersectResult();

    virtual const char *getClassName() const { return "ZkIntersectResult"; }

    LokcIntersectResult *getLokcIntersectResult() const { return mResult; }
    bool ownsResult() const { return mOwnsResult; }

    // The collision geometries of the pair's two models (the models' user
    // data); outputs unchanged without a result or a pair.
    void getCollisionGeometryPair(ZkCollisionGeometry **g1, ZkCollisionGeometry **g2) const;
    // The entities of those geometries, null for a missing geometry (defined
    // with the collision geometry class).
    void getEntityPair(ZkEntity **e1, ZkEntity **e2) const;

    // 0 (false) without a result.
    int getContactMaxCount() const;
    int getContactCount() const;
    int getGroupCount() const;
    ZkReal getSafeTime() const;
    bool isPairTouching() const;

    // The pair's overall contact normal (from the second geometry towards the
    // first). Fatal without a result or without contacts.
    void getContactsNormal(ZkVector3 &normal) const;
    // Group i's normal, surface and contact count, for 0 <= i < group count.
    void getGroupNormal(int i, ZkVector3 &normal) const;
    ZkReal getGroupSurface(int i) const;
    int getGroupContactCount(int i) const;
    // The index of group i's first contact: the contacts of the groups before it.
    int getGroupFirstContactIndex(int i) const;

    // A ZkCollisionContact over contact i (0 <= i < contact count) and the
    // pair's models (defined with the collision contact class).
    ZkCollisionContact getContact(int i) const;
    CollisionContactIterator collisionContactBegin() const;
    CollisionContactIterator collisionContactEnd() const;

private:
    // Whether group i can be read; reports the fatal error of `operation`.
    bool checkGroup(int i, const char *operation) const;
    // Allocates an owned result with room for capacity contacts.
    void allocate(int capacity);
    void release();

    bool mOwnsResult;
    LokcIntersectResult *mResult;
};

} // namespace Zk

#endif
