/*
 * Tests of the shared object base: class-type id vectors, default and combined names, name maps
 * for each class, notices at construction and destruction, reference counting, and visitor
 * defaults. Plain re-exports the serial counter and tracker controls, so the BaseTest fixture can
 * reset the serial counter and clear the tracker before each test. The fixture puts back the
 * constructor subscriber and the tracker after each test, so the global settings one test changes
 * do not reach the others. MessageCapture turns warnings into vector entries, so the tests compare
 * exact texts and counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/foundation/zkbase.h"
#include "api/foundation/zkrefcount.h"
#include "api/foundation/zkvisitor.h"
#include "messagecapture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_base {

using Zk::ZkArray;
using Zk::ZkBase;
using Zk::ZkBaseTracker;
using Zk::ZkNameMap;
using Zk::ZkRefCount;

namespace {

// A class without a name map, and the controls of the frame that the tests
// take over: the serial counter and the tracker.
class Plain : public ZkBase {
    // Id 300 with parent ZkBase, which gives the id vector {300, 257} checked in the ClassTypes
    // tests.
    ZK_DECLARE_CLASS_TYPE(Plain, 300, ZkBase)
public:
    const char *getClassName() const override { return "Plain"; }

    using ZkBase::resetZkBaseCounter;
    using ZkBase::setZkBaseTracker;
    using ZkBase::hasZkBaseTracker;
    using ZkBase::setZkName;
};

class Derived : public Plain {
    ZK_DECLARE_CLASS_TYPE(Derived, 301, Plain)
public:
    const char *getClassName() const override { return "Derived"; }
};

// A family found by name, as entities and constraints are.
class Joint : public ZkBase {
    ZK_DECLARE_CLASS_TYPE(Joint, 302, ZkBase)
public:
    // Clearing the name on destruction takes the object out of the map. The name-map test shows
    // that deleting the last named Joint also deletes the map.
    ~Joint() override { setNameBase(nullptr, &sNameMap); }
    const char *getClassName() const override { return "Joint"; }
    // Each rename goes through Joint's own map, so lookups never see objects of other classes.
    void setName(const char *name) override { setNameBase(name, &sNameMap); }
    static Joint *findFromName(const char *name) { return static_cast<Joint *>(ZkBase::findFromName(name, sNameMap)); }
    static ZkArray<ZkBase *> findAllFromName(const char *name) { return ZkBase::findAllFromName(name, sNameMap); }

    // Null until a Joint is first named, and null again once no named Joint is left. Its address
    // is passed so that ZkBase can create and delete the map.
    static ZkNameMap *sNameMap;
};
ZkNameMap *Joint::sNameMap = nullptr;

// Shared and named at once: its id vector follows both parents.
class SharedNamed : public ZkBase, public ZkRefCount {
    // The id vector lists the class, then ZkBase, then ZkRefCount: {303, 257, 258}.
    ZK_DECLARE_CLASS_TYPE(SharedNamed, 303, ZkBase, ZkRefCount)
public:
    ZK_DECLARE_MEMORY_OPERATORS // both parents declare them
    ~SharedNamed() override {}
    const char *getClassName() const override { return "SharedNamed"; }
};

// Declared before it was given an id.
class Unnumbered : public ZkBase {
    // The test below shows this id appears as -1 in the vector and causes a single warning.
    ZK_DECLARE_CLASS_TYPE(Unnumbered, Zk::ZkClassType::kUndefinedID, ZkBase)
public:
    const char *getClassName() const override { return "Unnumbered"; }
};

// Restores the constructor subscriber and the tracker the test changed, and
// starts serial numbers at 0.
class BaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setZkBaseTracker returns the previous tracker. It is kept here and the tracker is
        // cleared, so each test starts with no tracker.
        mSubscriber = ZkBase::getConstructorSubscriber();
        mHadTracker = Plain::hasZkBaseTracker();
        mTracker = Plain::setZkBaseTracker(nullptr);
        Plain::resetZkBaseCounter();
    }
    void TearDown() override
    {
        // Passing null when no tracker was set leaves hasZkBaseTracker() as it was before the
        // test.
        ZkBase::setConstructorSubscriber(mSubscriber);
        Plain::setZkBaseTracker(mHadTracker ? &mTracker : nullptr);
    }

private:
    ZkBase::Subscriber *mSubscriber = nullptr;
    ZkBaseTracker mTracker = {};
    bool mHadTracker = false;
};

TEST(ClassTypes, IdVectorsListTheClassThenItsParents)
{
    struct Case {
        const char *name;
        const ZkArray<int> &vector;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"ZkBase", ZkBase::getIDVector(), {257}},
        {"ZkRefCount", ZkRefCount::getIDVector(), {258}},
        {"Plain", Plain::getIDVector(), {300, 257}},
        {"Derived", Derived::getIDVector(), {301, 300, 257}},
        {"SharedNamed", SharedNamed::getIDVector(), {303, 257, 258}},
    };
    // Each vector lists the class, then its parents' vectors in declaration order, with no
    // repeats.
    for (const Case &c : cases)
        EXPECT_EQ(std::vector<int>(c.vector.begin(), c.vector.end()), c.expected) << c.name;
    EXPECT_EQ(ZkBase::getStaticClassType(), 257);
    EXPECT_EQ(ZkRefCount::getStaticClassType(), 258);
    // Built once: every request answers the same array.
    EXPECT_EQ(&Derived::getIDVector(), &Derived::getIDVector());
}

TEST(ClassTypes, ObjectsAnswerForTheirWholeAncestry)
{
    Derived derived;
    const ZkBase &asBase = derived;
    // isOfClassType accepts any id in the object's vector, and isOfExactClassType accepts only the
    // first one.
    for (int id : {301, 300, 257})
        EXPECT_TRUE(asBase.isOfClassType(id)) << id;
    EXPECT_FALSE(asBase.isOfClassType(302));
    EXPECT_TRUE(asBase.isOfExactClassType(301));
    EXPECT_FALSE(asBase.isOfExactClassType(300));
    EXPECT_FALSE(asBase.isOfExactClassType(257));

    SharedNamed shared;
    // Marks the stack object as built in place. The test at the end of this file shows such
    // objects are never deleted by unref and are not reported when they go.
    shared.buildInPlace();
    const ZkRefCount &asShared = shared;
    // Asked through its ZkRefCount side, the object still answers with the most derived class's
    // vector, ZkBase's id included.
    EXPECT_TRUE(asShared.isOfClassType(258));
    EXPECT_TRUE(asShared.isOfClassType(257));
    EXPECT_TRUE(asShared.isOfExactClassType(303));
}

TEST(ClassTypes, UndefinedIdIsReportedOnceWithTheDeclaredName)
{
    MessageCapture capture;
    // Asked twice, yet the capture expects one warning.
    EXPECT_EQ(Unnumbered::getStaticClassType(), Zk::ZkClassType::kUndefinedID);
    EXPECT_EQ(Unnumbered::getStaticClassType(), Zk::ZkClassType::kUndefinedID);
    ASSERT_EQ(capture.warnings.size(), 1u);
    EXPECT_EQ(capture.warnings[0], "Class ID undefined. Please define a valid class ID for class: Unnumbered\n");
    const ZkArray<int> &ids = Unnumbered::getIDVector();
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), (std::vector<int>{-1, 257}));
}

TEST_F(BaseTest, DefaultNamesCountFromTheReset)
{
    std::vector<Plain *> earlier;
    for (int i = 0; i < 12; ++i)
        earlier.push_back(new Plain);
    Plain *thirteenth = new Plain;
    EXPECT_FALSE(thirteenth->hasName());
    // The default name is the class name plus the serial counted since the reset. Twelve earlier
    // objects take 0 to 11, so this one is 12. hasName turns true only after getName has made the
    // name.
    EXPECT_STREQ(thirteenth->getName(), "default_Plain_12");
    EXPECT_TRUE(thirteenth->hasName());
    EXPECT_STREQ(earlier[0]->getName(), "default_Plain_0");

    // The name comes back after being cleared, with the same serial.
    thirteenth->setName(nullptr);
    EXPECT_FALSE(thirteenth->hasName());
    EXPECT_STREQ(thirteenth->getName(), "default_Plain_12");

    thirteenth->setName("wheel");
    EXPECT_STREQ(thirteenth->getName(), "wheel");
    thirteenth->setZkName(std::string("axle"));
    EXPECT_STREQ(thirteenth->getName(), "axle");

    delete thirteenth;
    for (Plain *p : earlier)
        delete p;
    // After a reset, a new object starts again at serial 0, even though serials up to 12 were
    // used.
    Plain::resetZkBaseCounter();
    Plain again;
    EXPECT_STREQ(again.getName(), "default_Plain_0");
}

TEST_F(BaseTest, ACopyIsANewObjectWithNoSubscribers)
{
    struct Counter : ZkBase::Subscriber {
        int calls = 0;
        void notify(ZkBase::Event, ZkBase *) override { ++calls; }
    } counter;
    Plain original;
    original.setName("original");
    original.addSubscriber(&counter);
    {
        Plain copy(original);
        // The original took serial 0, so the copy gets serial 1 and not the original's name. Copy
        // assignment also leaves the copy's own name in place.
        EXPECT_STREQ(copy.getName(), "default_Plain_1");
        EXPECT_FALSE(copy.isSubscribed(&counter));
        copy = original;
        EXPECT_STREQ(copy.getName(), "default_Plain_1");
    }
    // The copy had no subscribers, so its destruction tells the counter nothing.
    EXPECT_EQ(counter.calls, 0);
}

TEST_F(BaseTest, CombinedNamesAreCutToTheirParts)
{
    struct Case {
        std::string first;
        std::string second;
        int number;
        std::string expected;
    };
    const std::string a300(300, 'a'), b300(300, 'b');
    const Case cases[] = {
        {"default", "Plain", 4, "default_Plain_4"},
        {a300, "Plain", 5, std::string(197, 'a') + "_Plain_5"},
        // The second part ends at position 247, the number at 254.
        {"x", b300, 123456789, "x_" + std::string(246, 'b') + "_123456"},
        {"", "", 0, "__0"},
        // A negative number stands for the serial (0 here).
        {"part", "Plain", -1, "part_Plain_0"},
    };
    Plain object;
    for (const Case &c : cases) {
        object.setCombinedName(c.first.c_str(), c.second.c_str(), c.number);
        // The combined name is first, "_", second, "_", number, with each part cut. In the third
        // case, 2+246+1+6 gives 255 characters in all. In the second case, the first part alone is
        // cut to 197 characters.
        EXPECT_EQ(std::string(object.getName()), c.expected) << c.first.size() << " " << c.second.size();
    }
    object.setCombinedName(nullptr, nullptr, 7);
    // Null parts count as empty texts.
    EXPECT_STREQ(object.getName(), "__7");
}

TEST_F(BaseTest, NameMapFindsTheFirstNamedAndFollowsRenames)
{
    ASSERT_EQ(Joint::sNameMap, nullptr);
    EXPECT_EQ(Joint::findFromName("arm"), nullptr);
    EXPECT_EQ(Joint::findAllFromName("arm").size(), 0u);

    Joint *first = new Joint;
    Joint *second = new Joint;
    second->setName("arm");
    first->setName("arm");
    ASSERT_NE(Joint::sNameMap, nullptr);
    {
        MessageCapture capture;
        // second was named "arm" before first. The lookup returns the earlier registration and
        // warns that there are two.
        EXPECT_EQ(Joint::findFromName("arm"), second);
        ASSERT_EQ(capture.warnings.size(), 1u);
        EXPECT_EQ(capture.warnings[0], "ZkBase::findFromName found 2 object named 'arm'.\n");
        ZkArray<ZkBase *> all = Joint::findAllFromName("arm");
        ASSERT_EQ(all.size(), 2u);
        // findAllFromName lists the objects in the order they took the name.
        EXPECT_EQ(all[0], second);
        EXPECT_EQ(all[1], first);
    }

    // Leaving a name takes the object out of the map under it.
    second->setName("leg");
    {
        MessageCapture capture;
        EXPECT_EQ(Joint::findFromName("arm"), first);
        EXPECT_EQ(Joint::findFromName("leg"), second);
        EXPECT_TRUE(capture.warnings.empty());
    }
    // An empty name takes second out of the map. The map stays because first is still in it.
    second->setName("");
    EXPECT_EQ(Joint::findFromName("leg"), nullptr);
    EXPECT_NE(Joint::sNameMap, nullptr);

    // A default name is registered like any other.
    const std::string generated = second->getName();
    // Asking for the default name registers it, so a lookup by that generated text finds the
    // object.
    EXPECT_EQ(Joint::findFromName(generated.c_str()), second);
    second->setName(nullptr);

    // The last named object leaving deletes the map.
    first->setName(nullptr);
    EXPECT_EQ(Joint::sNameMap, nullptr);
    EXPECT_EQ(Joint::findFromName("arm"), nullptr);
    EXPECT_EQ(Joint::findFromName(nullptr), nullptr);

    first->setName("arm");
    // The destructor's clearing of the name removes the last entry, and the map goes with it.
    delete first;
    EXPECT_EQ(Joint::sNameMap, nullptr);
    delete second;
}

// Records, in order, what the tracker and the subscribers are told.
struct Journal {
    std::vector<std::string> entries;
    // Mirrors the tracker's list, so a subscriber can tell whether an object is still tracked when
    // it is notified.
    std::vector<ZkBase *> live;
};

struct JournalSubscriber : ZkBase::Subscriber {
    JournalSubscriber(Journal &j, const char *t) : journal(j), tag(t) {}
    void notify(ZkBase::Event event, ZkBase *object) override
    {
        bool tracked = false;
        for (ZkBase *p : journal.live)
            tracked = tracked || p == object;
        // The name is read at notify time. During construction it is still empty.
        journal.entries.push_back(std::string(tag) + (event == ZkBase::kConstructed ? " constructed" : " destroyed") +
                                  (tracked ? " tracked" : " untracked") + " '" + object->getName() + "'");
    }
    Journal &journal;
    const char *tag;
};

void trackerAdd(void *context, ZkBase *object)
{
    Journal *journal = static_cast<Journal *>(context);
    journal->live.push_back(object);
    journal->entries.push_back("add");
}

// Returns false when the object was never added. The search stops at the first match.
bool trackerRemove(void *context, ZkBase *object)
{
    Journal *journal = static_cast<Journal *>(context);
    for (auto it = journal->live.begin(); it != journal->live.end(); ++it) {
        if (*it == object) {
            journal->live.erase(it);
            journal->entries.push_back("remove");
            return true;
        }
    }
    return false;
}

TEST_F(BaseTest, TrackerRecordsBeforeTheConstructorSubscriberAndForgetsAfterTheDestroyedEvent)
{
    Journal journal;
    JournalSubscriber constructorSubscriber(journal, "constructor subscriber");
    JournalSubscriber ownForEvent0(journal, "event 0 subscriber");
    JournalSubscriber ownForAll(journal, "all-events subscriber");
    ZkBase::setConstructorSubscriber(&constructorSubscriber);
    EXPECT_EQ(ZkBase::getConstructorSubscriber(), &constructorSubscriber);

    // No frame: nothing is recorded and nobody is told.
    {
        Plain unseen;
        unseen.setName("unseen");
    }
    EXPECT_TRUE(journal.entries.empty());

    // Context, add callback, remove callback, in that order.
    const ZkBaseTracker tracker = {&journal, trackerAdd, trackerRemove};
    Plain::setZkBaseTracker(&tracker);
    EXPECT_TRUE(Plain::hasZkBaseTracker());
    {
        Plain seen;
        seen.addSubscriber(&ownForAll);
        seen.addSubscriber(ZkBase::kDestroyed, &ownForEvent0);
        seen.setName("seen");
        // The tracker saw the add at construction. The name set here is what the destroyed notices
        // report.
        EXPECT_EQ(journal.live.size(), 1u);
    }
    // While ZkBase's constructor runs the class is unknown: no default name yet.
    const std::vector<std::string> expected = {
        "add",
        "constructor subscriber constructed tracked ''",
        "event 0 subscriber destroyed tracked 'seen'",
        "all-events subscriber destroyed tracked 'seen'",
        "remove",
    };
    // The constructor subscriber hears only the construction. The subscriber for kDestroyed alone
    // is told before the one for all events, though it was added later. The remove comes after
    // every destroyed notice, so each notice still reports the object as tracked.
    EXPECT_EQ(journal.entries, expected);
    EXPECT_TRUE(journal.live.empty());

    // An unnamed object being destroyed answers the empty name.
    journal.entries.clear();
    ZkBase::setConstructorSubscriber(nullptr);
    {
        Plain unnamed;
        unnamed.addSubscriber(&ownForAll);
    }
    EXPECT_EQ(journal.entries,
              (std::vector<std::string>{"add", "all-events subscriber destroyed tracked ''", "remove"}));

    Plain::setZkBaseTracker(nullptr);
    EXPECT_FALSE(Plain::hasZkBaseTracker());
}

// Tells, when destroyed, whether its destructor ran.
class Shared : public ZkRefCount {
public:
    // Null means the destructor tells nobody.
    explicit Shared(bool *destroyed = nullptr) : mDestroyed(destroyed) {}
    ~Shared() override
    {
        if (mDestroyed)
            *mDestroyed = true;
    }

private:
    bool *mDestroyed;
};

TEST(RefCount, UnrefBelowOneDeletes)
{
    MessageCapture capture;
    for (int start : {0, 1}) {
        bool destroyed = false;
        Shared *shared = new Shared(&destroyed);
        for (int i = 0; i < start; ++i)
            shared->ref();
        // With start 0, unref takes the count to -1, and the object is deleted with the two
        // warnings checked below. With start 1 the count reaches 0 and the deletion is silent.
        EXPECT_EQ(shared->referenceCount(), start);
        shared->unref();
        EXPECT_TRUE(destroyed) << "count " << start;
    }
    // Releasing a reference nobody took leaves the count at -1 when the
    // object goes, which the destructor reports.
    ASSERT_EQ(capture.warnings.size(), 2u);
    EXPECT_EQ(capture.warnings[0], "ZkRefCount: deleting still referenced object (refcount = -1)\n");
    capture.warnings.clear();

    bool destroyed = false;
    Shared *held = new Shared(&destroyed);
    held->ref();
    held->ref();
    held->unref();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(held->referenceCount(), 1);
    // Takes the count to 0 without deleting. The later ref and unref then delete through the
    // normal path, with no warning.
    held->unref_nodelete();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(held->referenceCount(), 0);
    held->ref();
    held->unref();
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(capture.warnings.empty());
}

TEST(RefCount, InPlaceObjectsAreNeverDeletedAndNeverReported)
{
    MessageCapture capture;
    {
        Shared onStack;
        onStack.buildInPlace();
        EXPECT_EQ(onStack.referenceCount(), ZkRefCount::kInPlaceMarker);
        // Neither unref deletes the stack object. The destructor reports nothing at scope exit
        // even though the count is not zero.
        onStack.ref();
        onStack.unref();
        onStack.unref_nodelete();
        onStack.ref();
        EXPECT_EQ(onStack.referenceCount(), 0x3fffffff);
    }
    EXPECT_TRUE(capture.warnings.empty());
}

TEST(RefCount, DeletingAReferencedObjectWarnsTwice)
{
    MessageCapture capture;
    Shared *shared = new Shared;
    shared->ref();
    shared->ref();
    delete shared;
    ASSERT_EQ(capture.warnings.size(), 2u);
    // The count and then a second line. Both come from one delete.
    EXPECT_EQ(capture.warnings[0], "ZkRefCount: deleting still referenced object (refcount = 2)\n");
    EXPECT_EQ(capture.warnings[1], "ZkRefCount: memory corruption is possible.\n");
}

TEST(RefCount, CountIsNeverCopied)
{
    Shared a;
    a.ref();
    a.ref();
    Shared b(a);
    // A copy starts with its own count, and copy assignment keeps the target's count. The
    // unref_nodelete calls bring both counts to 0 before the stack objects go, so neither
    // destructor warns.
    EXPECT_EQ(b.referenceCount(), 0);
    b.ref();
    b = a;
    EXPECT_EQ(b.referenceCount(), 1);
    EXPECT_EQ(a.referenceCount(), 2);
    a.unref_nodelete();
    a.unref_nodelete();
    b.unref_nodelete();
}

TEST(Visitor, EveryCallbackContinuesByDefault)
{
    struct Counting : Zk::ZkVisitor {
        int entities = 0;
        ReturnCode acceptEntity(Zk::ZkEntity *) override { return ++entities == 2 ? kStop : kContinue; }
    } visitor;
    // Calls go through the base reference. The override is reached by virtual dispatch, and the
    // other callbacks show their default result.
    Zk::ZkVisitor &v = visitor;
    EXPECT_EQ(v.beginUniverse(nullptr), Zk::ZkVisitor::kContinue);
    EXPECT_EQ(v.endUniverse(nullptr), Zk::ZkVisitor::kContinue);
    EXPECT_EQ(v.beginAssembly(nullptr), Zk::ZkVisitor::kContinue);
    EXPECT_EQ(v.endAssembly(nullptr), Zk::ZkVisitor::kContinue);
    EXPECT_EQ(v.acceptConstraint(nullptr), Zk::ZkVisitor::kContinue);
    EXPECT_EQ(v.acceptGraphicAsset(nullptr), Zk::ZkVisitor::kContinue);
    EXPECT_EQ(v.acceptEntity(nullptr), Zk::ZkVisitor::kContinue);
    // The second call returns kStop because the override counts its calls.
    EXPECT_EQ(v.acceptEntity(nullptr), Zk::ZkVisitor::kStop);
    // kSkip has the fixed value 1.
    EXPECT_EQ(static_cast<int>(Zk::ZkVisitor::kSkip), 1);
}

} // namespace

} // namespace test_base
