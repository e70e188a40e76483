#ifndef ZKBRIDGE_H
#define ZKBRIDGE_H

#include "api/collision/zkcollisionpairrequest.h"
#include "api/collision/zkintersectsubscriberlist.h"
#include "api/collision/zkresponsepair.h"
#include "api/collision/zksymmetrictable.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zkreal.h"
#include "kaglobals/include/kapool.h"
#include "kaglobals/include/kaworkers.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdspace.h"
#include "kdt/src/kdtcontact.h"

class CxSmallSort;

namespace Zk {

class ZkCollisionGeometry;
class ZkGeometry;
class ZkContactMaterial;
class ZkDynamicsContact;
class ZkMaterialTable;
class ZkBridgePairTests;

// The per-universe link between the collision space's broad phase and the
// dynamics world. Once per step (update) it closes the space's change phase,
// walks the goodbye, hello, staying and frozen pairs in batches of the pair
// container, runs the pair tests of every pair allowed to collide into pooled
// contact buffers, turns each pair's change of touching state into an
// intersect event (0 still touching, 1 frozen staying pair, 2 new touching,
// 3 stopped touching), hands the pair to the response functors of its two
// response ids, which create, update and destroy dynamics contacts, and then
// to the intersect subscribers registered for the ids and the event.
//
// It owns two symmetric tables: the response table (a ZkResponsePair per
// pair of response ids, initially ids 0 to 5) and the request table (a
// ZkCollisionPairRequest per pair of request ids, initially ids 0 to 6), and
// the dynamics contacts the host creates by hand (user contacts).
//
// The material table, space and world are not owned and must outlive the
// bridge. Between steps the space stays in its change phase; the bridge
// closes it only for its own queries. Everything but the pair tests, the
// plan's read-only skip checks and the responses made ahead (below) runs on
// the stepping thread.
//
// Pair tests: when a walk holds enough pairs, the bridge first decides, on
// the stepping thread and in pair order, which pairs it will test (the
// filters are asked then, once per pair), then tests those whose built-in
// tests call no host code all at once on the frame's worker threads
// (ZkBridgePairTests; when nothing of the step can call host code, deciding
// and testing go in one wave: planInOneWave), and only then walks the pairs
// in order as always:
// each pair's skip conditions are checked again (a functor or subscriber of
// an earlier pair may have disabled a model or taken it out), its result
// taken from the tests run ahead (or its test run there, for the others),
// and functors and subscribers called on the stepping thread. The results
// are those of the models as the walk found them, and the same bit for bit
// for any thread count.
//
// Responses ahead: while the walk, in pair order, has met no pair that would
// call host code (a functor other than the library's, a subscriber for the
// pair's ids, a friction direction callback, a pair test the walk must run
// itself), each pair tested ahead also has the library's response
// (ZkResponseBody_Body) made by the worker that tested it, when that
// response changes only the pair's own dynamics contacts (the common case of
// a pair touching on as before: see ZkResponseBody_Body::answersAlone). The
// walk then only notes its touching state. Everything a response shares
// (contacts made, destroyed or relinked, bodies woken, messages) stays with
// the walk, in pair order, so the step is the same bit for bit for any
// thread count.
//
// The walk: the pairs of a step are read from the space all at once (the
// pair container grows to hold them), so that nothing a functor or
// subscriber changes in the space can break the reading of later pairs. A
// model removed while the bridge walks (deferModelRemoval, which the
// universe's removals and a collision geometry's destructor go through)
// stays in the space until the walk is over: the space's change phase is
// not reopened under the walk, the model's pairs are neither tested nor
// reported from the removal on, and after the walk the model leaves the
// space and its pairs end as goodbyes (dynamics contacts destroyed,
// subscribers told), in the same update. Other changes a functor or
// subscriber makes (a model moved or teleported, a pair switched on or off,
// markers taken out, a collision flag changed) may open a change phase
// under the walk: the space then keeps the pair records the walk read whole
// until the walk is over, and the pairs these changes end or begin are
// reported in the next step.
class ZkBridge : public ZkSubscriberListResponseHandler {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Response ids the universe gives its models.
    enum { kResponsePart = 0, kResponseSensor = 1, kResponseParticle = 2, kResponseSphParticle = 3,
           kResponseUser = 4 };
    // The most contacts a buffer may hold: a request keeps at most
    // kMaxContactCount contacts, so buffers stop doubling below this.
    enum { kMaxContactBufferSize = 2 * (ZkCollisionPairRequest::kMaxContactCount + 1) };
    // The geometry type of particle-system models.
    enum { kParticleGeometryType = 12 };

    // Tables at their defaults (see the request table in the tests), a
    // contact pool "bridge contact pool" of 2 buffers of contactBufferSize
    // contacts (the universe passes 1025) and a pair container of 1000 pairs.
    ZkBridge(ZkMaterialTable *materialTable, LokcSpace space, LokdWorldID world, int contactBufferSize);
    // Deletes the user contacts, the pair container, the contact pool, the
    // tables and the subscriber lists. The pairs' dynamics contacts belong
    // to the world (its pool) and are left to it.
    ~ZkBridge() override;
    // Whether construction got its tables (every request with its storage),
    // the contact pool and the pair container; false after memory ran out.
    bool isComplete() const;

    // ---- Contact buffers and pair container ----
    // Contacts per buffer, and buffers in the pool's first block.
    int getContactBufferSize() const;
    int getContactBufferCount() const;
    // Re-initialises the contact pool with buffers of contactsPerBuffer
    // contacts, bufferCount in the first block, growing by 2. A buffer still
    // in use is the assertion "ZkBridge::setContactBufferSize: some element
    // are still in used"; then nothing changes. Sizes below 1 or above
    // kMaxContactBufferSize contacts and counts below 1 are refused with a
    // warning (false).
    bool setContactBufferSize(int contactsPerBuffer, int bufferCount);
    // Grows the pair container to n pairs (a smaller n changes nothing).
    // False, with a warning, when n is not positive or memory runs out (the
    // old container then stays).
    bool setPairContainerSize(int n);
    int getPairContainerSize() const { return mPairContainerCapacity; }

    // ---- Response table ----
    // Entry (id1, id2); ids outside the table are the symmetric table's fatal
    // error.
    ZkResponsePair &getResponsePair(int id1, int id2) { return mResponseTable.getEntry(id1, id2); }
    // Sets entry (id1, id2), growing the table when an id is new (at most
    // ZkSymmetricTable::kMaxIdCount ids; beyond, false with a warning).
    bool setResponsePair(int id1, int id2, const ZkResponsePair &pair) { return mResponseTable.setEntry(id1, id2, pair); }
    // Grows the table to largest index m with empty response pairs; false
    // without change when m is below the current size.
    bool setResponsePairMaxIndex(int m);
    int getResponsePairMaxIndex() const { return mResponseTable.getMaxIndex(); }
    // Whether the active functor of (a, a) is the one of (a, b).
    bool haveSameResponseFunction(int a, int b);
    // A new response id k (the current size) whose every entry (k, j) is a
    // copy of (t, t); returns k, or -1 (warning) for a template id outside
    // the table or a table that cannot grow.
    int getNewResponseIDFromTemplateID(int t);

    // ---- Request table ----
    // Entry (r1, r2); outside the table: the symmetric table's fatal error.
    ZkCollisionPairRequest &getPartPartCollisionPairRequest(int r1, int r2) { return mRequestTable.getEntry(r1, r2); }
    int getPartPartCollisionRequestIDMaxIndex() const { return mRequestTable.getMaxIndex(); }
    // Grows the table to largest id m with copies of (1, 1), then gives the
    // new ids below m the defaults of ids 0, 2, 3 and 4 (see the source).
    // False without change when m is below the current size.
    bool setPartPartCollisionRequestIDMaxCount(int m);

    ZkMaterialTable *getMaterialTable() const { return mMaterialTable; }
    LokcSpace getSpace() const { return mSpace; }
    LokdWorldID getWorld() const { return mWorld; }

    // ---- Stepping (called by the universe) ----
    // The collision pass over a step of dt seconds.
    void update(ZkReal dt);
    // Pair transitions only (goodbyes and hellos, no tests): after a model
    // was removed or contacts were reset.
    void updatePairs();
    // After geometry's request id changed outside a step: the staying (and,
    // for a frozen model, frozen) pairs of its model with models of parts in
    // a universe take the request-table entry of their two request ids. Only
    // for a geometry of a part in a universe.
    void updateRequests(ZkCollisionGeometry *geometry);
    // The pair tests run ahead of the walk (null when memory ran out).
    const ZkBridgePairTests *getPairTests() const { return mPairTests; }
    // The smallest positive time of impact of the last batch, else the step (s).
    ZkReal getCollisionSafeTime() const { return mCollisionSafeTime; }

    // ---- Removals during the walk ----
    // True while update or updatePairs walks the space's pairs.
    bool isWalkingPairs() const { return mWalkDepth > 0; }
    // When a bridge walks the pairs of model's space: notes that the model
    // leaves it (its pairs are skipped from now on) and returns true; the
    // model leaves the space once the walk is over, and its pairs' goodbyes
    // run then. With an owner's shape given, the model's owner is gone: the
    // bridge keeps a reference on the shape and destroys the model
    // (LokcModelDestroy) after the goodbyes. False, nothing noted, when no
    // bridge walks that space (or memory runs out): the caller removes the
    // model itself.
    static bool deferModelRemoval(LokcModel *model, const ZkGeometry *ownerShape = nullptr);
    // Whether model waits for the end of the walk to leave the space, and
    // how many do.
    bool isModelLeaving(const LokcModel *model) const;
    int getLeavingModelCount() const { return static_cast<int>(mLeaving.size()); }

    // ---- User contacts ----
    // A contact of the world's pool between body1 and body2 (null: the fixed
    // world), awake and enabled, with the normal (unit, from body2 towards
    // body1), position (m), penetration (m), surface 0, not weak, group 0 and
    // a copy of contactMaterial (null: none copied). The universe passes its
    // parts' bodies and supplies the default contact material. Null when the
    // pool gives none.
    ZkDynamicsContact *createUserDynamicsContact(LokdBody *body1, LokdBody *body2,
                                                 const ZkContactMaterial *contactMaterial, const double position[3],
                                                 const double normal[3], ZkReal penetration);
    // Deletes a user contact (wakes its bodies, disables and destroys it);
    // nothing for a contact that is not one.
    void deleteUserDynamicsContact(ZkDynamicsContact *contact);
    void deleteAllUserDynamicsContacts();
    // Disables every user contact: each acts for one step unless enabled again.
    void disableUserDynamicsContacts();
    int getUserDynamicsContactCount() const { return static_cast<int>(mUserContacts.size()); }

    // ---- Switches ----
    void setAcceptNonDynamicPairCollision(bool accept) { mAcceptNonDynamicPairCollision = accept; }
    bool getAcceptNonDynamicPairCollision() const { return mAcceptNonDynamicPairCollision; }
    // While off, events 0, 2 and 3 reach no subscriber (functors still run).
    void setNotifySubscribers(bool notify) { mNotifySubscribers = notify; }
    bool getNotifySubscribers() const { return mNotifySubscribers; }
    bool getStaySubscribed() const { return mStaySubscribed; }
    bool getSensorSensorSubscribed() const { return mSensorSensorSubscribed; }
    bool getSensorOtherSubscribed() const { return mSensorOtherSubscribed; }

    // ---- Subscribers ----
    // As the handler's, and keep the stay, sensor-sensor and sensor-other
    // counts that decide which pairs are fetched and tested.
    void addIntersectSubscriber(int id1, int id2, ZkIntersectEventType event, ZkIntersectSubscriber *subscriber,
                                unsigned priority) override;
    bool removeIntersectSubscriber(int id1, int id2, ZkIntersectEventType event,
                                   ZkIntersectSubscriber *subscriber) override;
    void removeAllIntersectSubscriber() override;

    // Whether two models may be tested: filters first, then never two
    // models of one rigid body; two sensors only with sensorSensor, a sensor
    // and a part only with sensorOther; two parts when either body is
    // enabled, or, with acceptNonDynamic, when either is not frozen.
    static bool isPairEnabled(LokcModel *m1, LokcModel *m2, bool sensorSensor, bool sensorOther,
                              bool acceptNonDynamic);
    // The two halves of isPairEnabled: the filters (and the particle rules),
    // then the bodies.
    static bool filtersEnablePair(LokcModel *m1, LokcModel *m2);
    static bool bodiesEnablePair(LokcModel *m1, LokcModel *m2, bool sensorSensor, bool sensorOther,
                                 bool acceptNonDynamic);
    // The dynamics body of a model's part (its collision geometry's body),
    // null for a sensor, a free geometry or a particle model.
    static LokdBody *getModelBody(LokcModel *model);
    // The body standing for body in the world (its merge root); null for null.
    static LokdBody *getMergeRootBody(LokdBody *body);

private:
    ZkBridge(const ZkBridge &) = delete;
    ZkBridge &operator=(const ZkBridge &) = delete;

    // Reads the pairs of the space into the container, growing it until all
    // fit; true when they still do not (no memory): the rest then comes in
    // further batches.
    bool readAllPairs(LokcSpacePairIterator *iterator, bool withFrozen);
    // After a walk: keeps the stay list the next reading expects (see
    // LokcSpacePairIterator) in mStayGuess.
    void guessNextStays();
    ZkArray<LokcModelPair *> mStayGuess;
    // The walk's bounds: the bridge joins the chain of walking bridges and
    // holds the space's pair records (LokcSpaceHoldPairRecords) from the
    // outermost begin to its end.
    void beginWalk();
    void endWalk();
    // After the walk: the space back in its change phase, unless a callback
    // opened one already.
    void closeWalkPhase();
    // After the walk: the models noted leave the space, their goodbyes run
    // (again deferring what those remove), then the adopted models go.
    void finishDeferredRemovals();
    void handlePairTransitions();
    void handleCollisions(ZkReal dt);
    void dispatchResponse(LokcModelPair *pair, LokcIntersectResult *result, ZkIntersectEventType event);
    void notifyFrozenPairs();
    // Decides which of the container's pairs [begin, end) the walk will test
    // and tests ahead those it may (see ZkBridgePairTests); true when it did
    // so and asked the filters (their answers in mFilterAnswers), false when
    // the walk is too short to be worth it and goes as a plain walk.
    bool planPairTests(ZkReal dt, int begin, int end);
    // The plan's first pass, on the worker threads: for each pair of the
    // container's [begin, end) what only reading it decides (mVerdicts).
    // False when memory ran out (the plan then decides every pair itself).
    bool classifyPairs(ZkReal dt, int begin, int end);
    static void classifyUnit(void *argument, unsigned workerIndex);
    // The plan and the pair tests in one wave (ZkBridgePairTests::runAll),
    // taken when nothing of the step can call host code before or between
    // the tests: every response of the table the library's (or none), no
    // subscriber for the events the walk gives, no body with a friction
    // direction callback, and every model of the space plain (built-in types
    // whose tests only read the models, no filter, no path intersection:
    // LokcSpaceModelsPlain). Then no pair breaks the run of pairs answered
    // ahead, and each worker decides, tests and answers its pairs as the
    // two passes would. False, nothing done, otherwise.
    bool planInOneWave(ZkReal dt, int begin, int end);
    // Whether every response of the table (hello, active, goodbye) is the
    // library's and no subscriber is told of a walk's event (see
    // planInOneWave).
    bool responsesHostFree() const;
    // planInOneWave's classifier (ZkBridgePairTests::Classifier): the first
    // pass's verdict of the pair, and whether it is tested and answered.
    static int classifyAhead(void *bridge, int index, LokcModelPair *pair);
    // Loads ahead the line of each owner's body that classifyAhead reads
    // (its enabled time and merge root); models of the bridge's parts only.
    static void prefetchBodies(const LokcModelPair *pair);
    // The owners' bodies of a pair, kept by the pair tests for warming.
    static void ownerBodies(const LokcModelPair *pair, const void **body1, const void **body2);
    // The space's companion: the pair tests' warming units, run on the
    // workers while the space sorts (kcdspace.h).
    static int warmWhileSorting(void *bridge, KaWorkUnit *units, int maxUnits, const std::atomic<bool> *sorted);
    // Whether the walk's dispatch of a pair with these response ids calls
    // nothing but the library's own response (null or ZkResponseBody_Body,
    // no subscriber told); remembered for the last ids asked.
    bool libraryResponse(int id1, int id2);
    // The same, without remembering (read-only: worker threads ask it).
    bool isLibraryResponse(int id1, int id2) const;
    // The responder of the pair tests (a worker thread): the pair's touching
    // state as the walk would set it, and its response when it can be made
    // there (see ZkResponseBody_Body::answersAlone).
    static bool respondAhead(void *bridge, LokcModelPair *pair, LokcIntersectResult *result, int capacity);
    // The walk's part of a tested pair: its touching state updated, the
    // collision safe time lowered, and the event (-1 none).
    int touchEvent(LokcModelPair *pair, int touch, double timeOfImpact);
    // Whether the walk passes over a pair because a model is out of the
    // space, or on its way out (taken out by a functor or subscriber during
    // the walk): its pairs end after the walk.
    bool pairLeavesSpace(const LokcModel *m1, const LokcModel *m2) const;
    // Whether the walk's pair, still in the space, at container index k is
    // tested: the plan's filter answer when it has one, else the filters now.
    bool walkEnablesPair(int k, bool planned, LokcModel *m1, LokcModel *m2);
    // The pair's result in a pooled buffer: taken from the tests run ahead,
    // else tested now; tested again with doubled buffers when the result may
    // not have fitted. False when no buffer could be taken.
    bool intersect(int index, LokcModelPair *pair, LokcIntersectResult *result, ZkReal dt, LokcContact **buffer);
    void destroyUserContact(LokdContactID contact);

    bool mStaySubscribed = false;
    bool mSensorSensorSubscribed = false;
    bool mSensorOtherSubscribed = false;
    bool mAcceptNonDynamicPairCollision = false;
    int mStaySubscriberCount = 0;
    int mSensorSensorSubscriberCount = 0;
    int mSensorOtherSubscriberCount = 0;
    ZkMaterialTable *mMaterialTable;
    ZkSymmetricTable<ZkResponsePair> mResponseTable;
    ZkSymmetricTable<ZkCollisionPairRequest> mRequestTable;
    LokPool *mContactPool = nullptr;
    int mContactBufferCount = 0;
    int mPairContainerCapacity = 0;
    LokcModelPairContainer *mPairContainer = nullptr;
    LokcSpace mSpace;
    LokdWorldID mWorld;
    ZkReal mCollisionSafeTime = 0;
    ZkArray<LokdContactID> mUserContacts;
    // The pair tests run ahead of the walk, and the filters' answers of the
    // plan per container index from the walk's first pair (-1 not asked).
    ZkBridgePairTests *mPairTests = nullptr;
    ZkArray<signed char> mFilterAnswers;
    // The first pass's verdict per pair from the walk's first: skipped
    // (leaving the space, both frozen), tested (no filter, bodies enabled,
    // tested ahead, no friction callback), asleep (the same with its bodies
    // disabled: not tested) or left to the stepping thread.
    // After the tests, a pair the workers answered is marked answered.
    enum { kPlanSkip = 0, kPlanTest = 1, kPlanAsleep = 2, kPlanSerial = 3, kPlanAnswered = 4 };
    // Added to kPlanTest and kPlanAsleep: the pair's dispatch calls only the
    // library's response (libraryResponse).
    enum { kPlanLibrary = 8 };
    // Pairs per unit of the first pass, and a thread per kPlanPairsPerThread
    // pairs at most (units smaller than a thread's share balance the threads
    // when some start late).
    enum { kPlanPairsPerUnit = 32, kPlanPairsPerThread = 256 };
    struct PlanUnit {
        ZkBridge *bridge;
        int first, begin, end; // the walk's first pair and the unit's pairs
        double dt;
    };
    ZkArray<signed char> mVerdicts;
    // planInOneWave's walk: its first pair, step (s) and sort (null: not one).
    int mOneWaveFirst = 0;
    double mOneWaveDt = 0;
    const CxSmallSort *mOneWaveSort = nullptr;
    // Whether the walk's tests ran ahead with the answered pairs marked in
    // mVerdicts (else the walk asks the pair tests).
    bool mAnswersMarked = false;
    ZkArray<PlanUnit> mPlanUnits;
    ZkArray<KaWorkUnit> mPlanWave;
    // libraryResponse's last ids and answer (ids -1: none yet).
    int mLibraryIds[2] = {-1, -1};
    bool mLibraryAnswer = false;
    bool mNotifySubscribers = true;
    // The walk: its depth (updatePairs may run inside a goodbye), the models
    // leaving the space when it ends, the models the bridge destroys then
    // with a reference on their shapes, and the chain of the bridges
    // walking (a subscriber may step another universe).
    int mWalkDepth = 0;
    ZkArray<LokcModel *> mLeaving;
    ZkArray<LokcModel *> mAdopted;
    ZkArray<const ZkGeometry *> mAdoptedShapes;
    bool mFinishing = false;
    ZkBridge *mOuterWalking = nullptr;
    static ZkBridge *sWalking;
};

} // namespace Zk

#endif
