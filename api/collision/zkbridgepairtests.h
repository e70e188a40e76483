#ifndef ZKBRIDGEPAIRTESTS_H
#define ZKBRIDGEPAIRTESTS_H

#include <atomic>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkmemory.h"
#include "kaglobals/include/kapool.h"
#include "kaglobals/include/kaworkers.h"
#include "kcd/src/frame/kcdinteractions.h"

namespace Zk {

// The pair tests of a bridge's walk, run ahead of it on the frame's worker
// threads. Before the walk delivers anything, the bridge lists the pairs it
// will test (every skip condition decided on the stepping thread); run()
// tests them all at once, each into contact storage of its own, and the walk
// then takes each result in pair order, as if it had just tested the pair.
//
// A pair's result depends only on the pair and the models as the walk found
// them, never on the thread that tested it or on the other pairs tested at
// the same time: the pair tests keep their work objects per thread
// (kcdthreadwork.h), composite tests take their scratch buffers from a pool
// of their thread's own, and settings a test grows keep their value until
// the tests are over (kcdpairpass.h). A step's results are therefore the
// same, bit for bit, for any thread count, the serial run included.
//
// Only built-in pair tests that call no host code and move no model run
// ahead (see mayTestAhead); the walk tests the others itself, on the
// stepping thread, when it reaches them. Storage grows with the largest
// step seen and is kept: once grown, a run allocates nothing.
//
// Responses ahead: a pair listed with `respond` may also have its response
// made on the worker right after its test, by the responder run() is given
// (the bridge's: the library's own response when it touches nothing but the
// pair's own dynamics contacts). The walk then only takes the pair's
// touching state (takeAnswered); a pair the responder declines is delivered
// as any other.
class ZkBridgePairTests {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Fewest pairs worth testing ahead; below, the walk tests every pair
    // itself (waking the workers would cost more than the tests).
    enum { kMinPairs = 48 };
    // Pairs per work unit: the units of a run are the list cut in runs of
    // this many consecutive pairs (in a wave of runAll on several threads,
    // this many on average; see Layout).
    enum { kPairsPerUnit = 8 };
    // Contacts a unit's first block holds.
    enum { kUnitContacts = 64 };
    // A thread per this many pairs at most: a worker woken for fewer costs
    // more than it saves.
    enum { kPairsPerThread = 32 };

    ZkBridgePairTests() = default;
    ~ZkBridgePairTests();

    // Whether the test of pair over a step of dt seconds may run on a worker
    // thread: both models of a built-in type whose test reads the models
    // and writes only the pair and the result (box, sphere, plane, cylinder,
    // cone, capsule, convex mesh, triangle mesh, height field, and composites
    // of these), a test function set, no path intersection over a positive
    // step (it moves the models while it tests), and for a composite neither
    // a hello callback nor intersect filters to consult (host code).
    static bool mayTestAhead(const LokcModelPair *pair, double dt);

    // Empties the list (storage kept).
    void clear();
    // Appends the pair found at `index` of the walk's container (indices in
    // ascending order); with respond, run() offers its result to the
    // responder. False when memory runs out: the walk tests it then.
    bool add(int index, LokcModelPair *pair, bool respond = false);
    int getCount() const { return static_cast<int>(mEntries.size()); }

    // The last run: pairs it tested ahead and threads that took part (for
    // tests and benchmarks); 0 and 0 before the first.
    int getLastRunPairCount() const { return mLastRunPairs; }
    int getLastRunThreadCount() const { return mLastRunThreads; }
    // Pairs of the last run whose response the responder made on the workers.
    int getLastRunAnsweredCount() const { return mLastRunAnswered; }

    // Makes the response of a pair listed with respond on the thread that
    // tested it: result holds its contacts (in that thread's scratch) and
    // capacity the buffer size it was tested with. Returns true when it
    // answered the pair (the walk delivers nothing for it then), false to
    // leave the pair to the walk. Called for pairs of one run at the same
    // time on several threads: it may change only what belongs to the pair.
    typedef bool (*Responder)(void *context, LokcModelPair *pair, LokcIntersectResult *result, int capacity);

    // Tests every listed pair over a step of dt seconds into buffers of
    // `capacity` contacts, on at most threads threads (the caller's
    // included; 1 or 0: on the caller) and a thread per kPairsPerThread
    // pairs, and returns when all are done. A
    // composite test that fills its scratch buffer sets flags of
    // `scratchPool` to 1, as with the walk's own pool. False, nothing
    // tested, when storage could not be made (memory; reported). Each pair
    // the responder answers is also marked: answeredMarks[index - marksBase]
    // = answeredMark, when answeredMarks is given.
    bool run(double dt, int capacity, unsigned threads, LokPool *scratchPool, Responder responder = nullptr,
             void *responderContext = nullptr, signed char *answeredMarks = nullptr, int marksBase = 0,
             signed char answeredMark = 1);

    // Decides on the worker thread whether the pair at `index` of the walk's
    // container is tested ahead: kNotAhead, kAhead, or kAheadRespond (its
    // result offered to the responder too). Called once per pair, for pairs
    // of one run at the same time on several threads: it may write only what
    // belongs to the pair.
    enum { kNotAhead = 0, kAhead = 1, kAheadRespond = 2 };
    typedef int (*Classifier)(void *context, int index, LokcModelPair *pair);

    // run() over every pair of pairs[begin, end) without a list made first:
    // each unit asks `classify` (with the responder's context) of its pairs
    // and tests those it lists, in the same wave. The list then holds every
    // pair of the range (those not tested are not taken). False, nothing
    // asked or tested, when storage could not be made.
    // `prefetch`, when given, is called with the pair after the one being
    // tested, to load ahead what the classifier reads beyond the models and
    // their references (addresses only; it must not read what a unit writes).
    typedef void (*Prefetcher)(const LokcModelPair *pair);
    bool runAll(LokcModelPair *const *pairs, int begin, int end, Classifier classify, double dt, int capacity,
                unsigned threads, LokPool *scratchPool, Responder responder, void *responderContext,
                signed char *answeredMarks, int marksBase, signed char answeredMark, Prefetcher prefetch = nullptr);
    // Whether the last run classified its pairs itself (runAll).
    bool getLastRunClassified() const { return mLastRunClassified; }

    // Warming the next run's lines. A pair's test and response read and write
    // lines that other processors wrote last (the solver's threads write the
    // pair's dynamics contacts and the bodies, the bounds the models), and a
    // unit waits for each of them. The next step's walk lists nearly the
    // same pairs in nearly the same places, and the frame's workers run the
    // same blocks of a wave from wave to wave (zkthreadpoolworkers.h). So
    // runAll keeps, by place in its list, the addresses of what each pair
    // used, and warmUnits gives units that load them, each block's on the
    // worker that will likely test that block next: run while the stepping
    // thread sorts, they move the lines to that worker's cache before the
    // tests need them. Only addresses are kept and only loads ahead are made
    // (no record is read through them), so a stale address costs a useless
    // load and nothing else; what a run computes does not depend on them.
    //
    // The bodies a pair's owners have (or null), for what is kept.
    typedef void (*OwnerBodies)(const LokcModelPair *pair, const void **body1, const void **body2);
    void setOwnerBodies(OwnerBodies owners) { mOwnerBodies = owners; }
    // Forgets what the last run kept (warmUnits then gives none).
    void forgetWarmLines() { mWarmCount = 0; }
    // Up to maxUnits units (kaworkers.h) that load what the last runAll's
    // blocks used, one per block but the first (the stepping thread's, which
    // is busy meanwhile); each ends early once *stop is true and at once when
    // run on worker 0. Returns how many it wrote (0: nothing kept, or one
    // thread).
    int warmUnits(KaWorkUnit *units, int maxUnits, const std::atomic<bool> *stop);

    // The result of the pair at `index` when run() tested it: copied into
    // result with its contacts into buffer (which holds at least the
    // capacity of that run), the result's capacity and scratch pool set to
    // bufferCapacity and pool, and *testedCapacity to the capacity it was
    // tested with. False when the pair was not tested ahead (or its contacts
    // could not be kept); the walk tests it itself. Indices must ascend
    // between clear() and the end of the walk.
    bool take(int index, const LokcModelPair *pair, LokcIntersectResult *result, LokcContact *buffer,
              int bufferCapacity, LokPool *pool, int *testedCapacity);
    // Whether the responder answered the pair at `index` in a run given no
    // answered marks (with marks, the marks tell): then *touch and
    // *timeOfImpact (s) get the result's and the pair is done with. False
    // otherwise, and the pair stays to take().
    bool takeAnswered(int index, const LokcModelPair *pair, int *touch, double *timeOfImpact);

private:
    ZkBridgePairTests(const ZkBridgePairTests &) = delete;
    ZkBridgePairTests &operator=(const ZkBridgePairTests &) = delete;

    struct Entry {
        int index;                  // in the walk's container
        LokcModelPair *pair;
        bool kept;                  // tested, contacts kept
        bool respond;               // offered to the responder
        bool answered;              // its response made by the responder
        int offset;                 // of its contacts in its unit's storage
    };
    // Consecutive entries tested by one thread, with the contacts they keep.
    struct Unit {
        ZkBridgePairTests *owner;
        int begin, end;
        LokcContact *contacts;      // ZkMemory block, kept between runs
        int count, capacity;
        int answered;               // pairs the responder answered
        int tested;                 // pairs tested (runAll)
    };

    static void runUnit(void *argument, unsigned workerIndex);
    // A unit of runAll that cannot test: its pairs listed as not tested.
    void leaveUnit(const Unit &unit);
    // The pair of list position i (in runAll the container's, as the list is
    // written by the units).
    LokcModelPair *pairAt(int i) const
    {
        return mSource ? mSource[mSourceBegin + i] : mEntries[static_cast<size_t>(i)].pair;
    }
    // run() and runAll(): the units over n list entries, then the wave.
    bool runWave(int n, double dt, int capacity, unsigned threads, LokPool *scratchPool, Responder responder,
                 void *responderContext, signed char *answeredMarks, int marksBase, signed char answeredMark);
    // Pools of scratch buffers, one per thread index, of `capacity` contacts.
    bool preparePools(unsigned threads, int capacity);
    void destroyPools();

    ZkArray<Entry> mEntries;
    // The entries' results (contacts pointer cleared; of a pair answered
    // ahead only its touch and time of impact), by entry; grown, never
    // shrunk, so that a run writes them without clearing them first.
    ZkArray<LokcIntersectResult> mResults;
    ZkArray<Unit> mUnits;
    ZkArray<KaWorkUnit> mWave;
    ZkArray<LokPool *> mPools;
    int mPoolCapacity = 0;
    double mDt = 0;
    int mCapacity = 0;
    int mTaken = 0;
    int mLastRunPairs = 0;
    int mLastRunThreads = 0;
    int mLastRunAnswered = 0;
    Responder mResponder = nullptr;
    void *mResponderContext = nullptr;
    signed char *mMarks = nullptr;
    int mMarksBase = 0;
    signed char mMark = 1;
    // runAll's container and classifier (null in run()).
    LokcModelPair *const *mSource = nullptr;
    int mSourceBegin = 0;
    Classifier mClassify = nullptr;
    Prefetcher mPrefetch = nullptr;
    bool mLastRunClassified = false;
    // After runAll: the container index of the first entry (entries follow
    // the container one by one); -1 otherwise.
    int mDenseBegin = -1;
    // Threads seen in a run: bit i for thread index i (below 64).
    std::atomic<unsigned long long> mThreadsSeen{0};

    // What a pair of runAll used, by its place in the list: the pair, its
    // models, their transforms, the pair's owner data (the head of its
    // dynamics contacts for the bridge) and the owners' bodies (64 bytes).
    struct WarmLine {
        const void *pair, *model1, *model2, *transform1, *transform2, *owner, *body1, *body2;
    };
    struct WarmUnit {
        const ZkBridgePairTests *owner;
        int begin, end;
        const std::atomic<bool> *stop;
    };
    static void runWarmUnit(void *argument, unsigned workerIndex);
    void keepWarmLine(int i, const LokcModelPair *pair);
    // How a wave's list is cut into units: kPairsPerUnit pairs each, or,
    // for a wave of runAll on several threads, blockUnits units in each of
    // the threads' blocks, the first block's firstPairs pairs at half the
    // others' share.
    struct Layout {
        int pairs = 0;
        int unitCount = 0;
        int blockUnits = 0; // 0: units of kPairsPerUnit
        int firstPairs = 0;
        // The first pair of unit u (u = unitCount: the end).
        int unitBegin(int u) const;
    };
    static Layout layoutFor(int n, unsigned threads);
    size_t mUnitCount = 0; // units of the last run
    ZkArray<WarmLine> mWarm;
    int mWarmCount = 0;    // entries of mWarm the last runAll wrote
    Layout mWarmLayout;    // the units of that run
    ZkArray<WarmUnit> mWarmUnits;
    OwnerBodies mOwnerBodies = nullptr;
};

} // namespace Zk

#endif
