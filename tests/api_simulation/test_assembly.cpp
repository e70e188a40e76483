/*
 * Tests the assembly tree: membership rules for entities and sub-assemblies, visitor answers, name
 * searches, root lookup, deletion order and step propagation to update subscribers. Each test
 * derives from FrameTest, so it starts and ends without a frame. Where a call is refused, a
 * Capture records the fatal error or warning, and because its handler returns, the test then
 * checks that nothing changed. Refusing to re-parent an entity is reported as a fatal error in
 * debug builds and as a warning otherwise.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/simulation/zkassembly.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkuniverse.h"
#include "assembly_fixture.h"
#include "entity_fixture.h"
#include "frame_test_util.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_assembly {

using namespace Zk;
using assembly_fixture::EventLog;
using assembly_fixture::NamedAssembly;
using assembly_fixture::NamedEntity;
using entity_fixture::Capture;

namespace {

typedef std::vector<std::string> Lines;

// Logs every visitor call and answers what the table says for the named
// object's begin call.
class LoggingVisitor : public ZkVisitor {
public:
    ReturnCode beginAssembly(ZkAssemblyBase *a) override { return log("begin ", a->getName()); }
    ReturnCode endAssembly(ZkAssemblyBase *a) override { return log("end ", a->getName()); }
    ReturnCode acceptEntity(ZkEntity *e) override { return log("entity ", e->getName()); }

    std::string answerFor; // "<kind> <name>" that answers `answer`
    ReturnCode answer = kContinue;
    Lines lines;

private:
    // For example, kind "begin " and name "a" give "begin a". Only that exact line returns
    // `answer`, and every other call continues; an empty answerFor never matches because each line
    // carries a kind prefix.
    ReturnCode log(const char *kind, const char *name)
    {
        const std::string line = std::string(kind) + name;
        lines.push_back(line);
        return line == answerFor ? answer : kContinue;
    }
};

// Appends "pre <tag>" or "post <tag>" to a shared log, so one list shows the order of calls across
// the tree.
class RecordingUpdateSubscriber : public ZkAssemblyBase::UpdateSubscriber {
public:
    RecordingUpdateSubscriber(std::string tag, Lines *log) : mTag(std::move(tag)), mLog(log) {}
    void preUpdate(double) override { mLog->push_back("pre " + mTag); }
    void postUpdate(double) override { mLog->push_back("post " + mTag); }

private:
    std::string mTag;
    Lines *mLog;
};

} // namespace

struct AssemblyTest : FrameTest {};

TEST_F(AssemblyTest, AnEntityBelongsToOneAssemblyOnce)
{
    // Installed before the calls so the refusal message is collected instead of reaching the
    // default handlers.
    Capture capture;
    ZkAssembly *first = new ZkAssembly();
    ZkAssembly *second = new ZkAssembly();
    NamedEntity *e = new NamedEntity("e");

    EXPECT_TRUE(first->addEntity(e));
    // A second add to the assembly that already holds e succeeds without listing it twice, so the
    // count stays 1.
    EXPECT_TRUE(first->addEntity(e));
    EXPECT_EQ(first->getEntityCount(), 1);

    // Another assembly's member stays where it is and the caller hears so.
    EXPECT_FALSE(second->addEntity(e));
    EXPECT_EQ(e->getAssembly(), first);
    EXPECT_EQ(second->getEntityCount(), 0);
#if defined(ZK_DEBUG)
    // Debug builds route this refusal through the fatal handler and release builds through the
    // warning handler; Capture keeps either.
    EXPECT_TRUE(capture.hasFatal("entity 'e' already belongs to assembly"));
#else
    EXPECT_TRUE(capture.hasWarning("entity 'e' already belongs to assembly"));
#endif
    // Removing from an assembly that does not own e fails and leaves it with first.
    EXPECT_FALSE(second->removeEntity(e));
    EXPECT_TRUE(first->contains(e));
    EXPECT_FALSE(second->contains(e));

    delete second;
    delete first; // deletes e
}

TEST_F(AssemblyTest, NullMembersAreRefused)
{
    Capture capture;
    ZkAssembly a;
    EXPECT_FALSE(a.addEntity(nullptr));
    // Only the null add is checked for a message; the other null or out-of-range calls just return
    // null, false or leave the count at 0.
    EXPECT_TRUE(capture.hasFatal("ZkAssemblyBase::addEntity: Can't add a NULL entity."));
    EXPECT_FALSE(a.removeEntity(nullptr));
    a.addAssembly(nullptr);
    EXPECT_EQ(a.getAssemblyCount(), 0);
    EXPECT_FALSE(a.contains(static_cast<const ZkEntity *>(nullptr)));
    EXPECT_EQ(a.getEntity(-1), nullptr);
    // Indices are valid from 0 to count minus one, so both -1 and the count give null.
    EXPECT_EQ(a.getEntity(a.getEntityCount()), nullptr);
    EXPECT_EQ(a.getAssembly(-1), nullptr);
    EXPECT_EQ(a.getGraphicAsset(0), nullptr);
}

TEST_F(AssemblyTest, RemovingAnEntityTellsBeforeAndAfter)
{
    ZkAssembly a;
    EventLog log;
    // log is declared after a and so is destroyed first; it is unsubscribed below, so that a never
    // notifies a dead subscriber.
    a.addSubscriber(&log);
    NamedEntity *e = new NamedEntity("e");
    a.addEntity(e);
    EXPECT_TRUE(a.removeEntity(e));
    // e has already left, so the second removal fails and adds no notification.
    EXPECT_FALSE(a.removeEntity(e));
    // Exactly three notifications, all about e: one for the add and two for the single successful
    // removal.
    EXPECT_EQ(log.lines, (Lines{"0:e", "1:e", "2:e"}));
    EXPECT_EQ(e->getAssembly(), nullptr);
    a.removeSubscriber(&log);
    // After removal a no longer owns e, so the test deletes it.
    delete e;
}

TEST_F(AssemblyTest, OnlyDetachedTopLevelAssembliesAreAttached)
{
    Capture capture;
    ZkAssembly top;
    NamedAssembly *child = new NamedAssembly("child");
    top.addAssembly(child);
    ASSERT_EQ(top.getAssemblyCount(), 1);

    // A child of the same parent, a child of another parent, an assembly
    // that holds the parent, and the parent itself: refused, nothing added.
    ZkAssembly other;
    // Four refused calls (duplicate, another parent, a cycle through child, self) each report one
    // fatal error, hence the count of 4 below.
    top.addAssembly(child);
    other.addAssembly(child);
    child->addAssembly(&top);
    top.addAssembly(&top);
    EXPECT_EQ(top.getAssemblyCount(), 1);
    EXPECT_EQ(other.getAssemblyCount(), 0);
    EXPECT_EQ(child->getAssemblyCount(), 0);
    EXPECT_EQ(child->getParent(), &top);
    EXPECT_TRUE(capture.hasFatal("Assembly 'child' already child of an assembly."));
    EXPECT_EQ(capture.fatals.size(), 4u);

    // An assembly in a universe (a universe's root) is refused too.
    ZkUniverse *u = new ZkUniverse();
    other.addAssembly(u->getRootAssembly());
    EXPECT_TRUE(capture.hasFatal("Assembly 'rootMechanism' already in a universe."));
    EXPECT_EQ(other.getAssemblyCount(), 0);
    delete u;
}

TEST_F(AssemblyTest, VisitAnswersContinueSkipAndStop)
{
    NamedAssembly top("top");
    NamedAssembly *a = new NamedAssembly("a");
    NamedAssembly *b = new NamedAssembly("b");
    top.addEntity(new NamedEntity("t1"));
    top.addAssembly(a);
    top.addAssembly(b);
    a->addEntity(new NamedEntity("a1"));
    b->addEntity(new NamedEntity("b1"));

    struct Case {
        std::string answerFor;
        ZkVisitor::ReturnCode answer;
        ZkVisitor::ReturnCode result;
        Lines lines;
    };
    const Case cases[] = {
        {"", ZkVisitor::kContinue, ZkVisitor::kContinue,
         {"begin top", "entity t1", "begin a", "entity a1", "end a", "begin b", "entity b1", "end b", "end top"}},
        // 1 at a's begin skips a's content and end, not its sibling.
        {"begin a", ZkVisitor::kSkip, ZkVisitor::kContinue,
         {"begin top", "entity t1", "begin a", "begin b", "entity b1", "end b", "end top"}},
        // 1 from an accept call stops nothing.
        {"entity t1", ZkVisitor::kSkip, ZkVisitor::kContinue,
         {"begin top", "entity t1", "begin a", "entity a1", "end a", "begin b", "entity b1", "end b", "end top"}},
        // 2 ends the whole walk without end calls.
        {"entity a1", ZkVisitor::kStop, ZkVisitor::kStop, {"begin top", "entity t1", "begin a", "entity a1"}},
        {"end top", ZkVisitor::kStop, ZkVisitor::kStop,
         {"begin top", "entity t1", "begin a", "entity a1", "end a", "begin b", "entity b1", "end b", "end top"}},
    };
    // A fresh visitor for each case keeps lines from piling up across cases.
    for (const Case &c : cases) {
        LoggingVisitor v;
        v.answerFor = c.answerFor;
        v.answer = c.answer;
        // The overall result is kStop only when a call answered kStop; kSkip never escapes the
        // walk.
        EXPECT_EQ(top.visit(&v), c.result) << c.answerFor;
        EXPECT_EQ(v.lines, c.lines) << c.answerFor;
    }
}

TEST_F(AssemblyTest, NameSearchesFindTheNearestFirst)
{
    ZkAssembly top;
    NamedAssembly *a = new NamedAssembly("a");
    NamedAssembly *deep = new NamedAssembly("x");
    NamedAssembly *b = new NamedAssembly("b");
    NamedAssembly *near = new NamedAssembly("x");
    top.addAssembly(a);
    a->addAssembly(deep);
    top.addAssembly(b);
    top.addAssembly(near);
    b->addEntity(new NamedEntity("e"));

    // near sits one level below top and deep two levels below, so near is found first even though
    // a was added before it.
    EXPECT_EQ(top.findSubAssemblyFromName("x"), near);
    EXPECT_EQ(a->findSubAssemblyFromName("x"), deep);
    EXPECT_EQ(top.findSubAssemblyFromName("none"), nullptr);
    EXPECT_EQ(top.findEntityFromName("e"), b->getEntity(0));
    EXPECT_EQ(top.findEntityFromName(nullptr), nullptr);
    // The static search is not rooted at top; it still finds b by its name.
    EXPECT_EQ(ZkAssemblyBase::findFromName("b"), b);
}

TEST_F(AssemblyTest, RootAssemblyIsTheOneJustBelowTheTop)
{
    ZkAssembly top;
    ZkAssembly *a = new ZkAssembly();
    ZkAssembly *b = new ZkAssembly();
    ZkAssembly *c = new ZkAssembly();
    top.addAssembly(a);
    a->addAssembly(b);
    b->addAssembly(c);
    // c, b and a all answer a, the ancestor just below the topmost one, while top answers itself.
    EXPECT_EQ(c->getRootAssembly(), a);
    EXPECT_EQ(b->getRootAssembly(), a);
    EXPECT_EQ(a->getRootAssembly(), a);
    EXPECT_EQ(top.getRootAssembly(), &top);
}

TEST_F(AssemblyTest, DeletionDetachesThenDeletesEachListFromItsLast)
{
    Lines deaths;
    EventLog parentLog;
    ZkAssembly parent;
    NamedAssembly *a = new NamedAssembly("a", &deaths);
    parent.addAssembly(a);
    parent.addSubscriber(&parentLog);
    a->addEntity(new NamedEntity("e1", &deaths));
    a->addEntity(new NamedEntity("e2", &deaths));
    a->addAssembly(new NamedAssembly("s1", &deaths));
    a->addAssembly(new NamedAssembly("s2", &deaths));

    delete a;
    // a's own line comes first, then its entities from last to first, then its sub-assemblies from
    // last to first.
    EXPECT_EQ(deaths, (Lines{"assembly a", "entity e2", "entity e1", "assembly s2", "assembly s1"}));
    EXPECT_EQ(parent.getAssemblyCount(), 0);
    // parent loses a when it is deleted and hears of it through one notification.
    EXPECT_EQ(parentLog.lines, (Lines{"8:a"}));
    // Unsubscribed before parentLog, declared earlier, outlives parent's destruction.
    parent.removeSubscriber(&parentLog);
}

TEST_F(AssemblyTest, StepCallsReachEntitiesAndSubscribersInTreeOrder)
{
    Lines log;
    ZkAssembly top;
    ZkAssembly *child = new ZkAssembly();
    top.addAssembly(child);
    RecordingUpdateSubscriber *late = new RecordingUpdateSubscriber("top-late", &log);
    RecordingUpdateSubscriber *early = new RecordingUpdateSubscriber("top-early", &log);
    RecordingUpdateSubscriber *inner = new RecordingUpdateSubscriber("child", &log);
    top.addUpdateSubscriber(late, false);
    // The true flag puts early ahead of late, which was added first without it.
    top.addUpdateSubscriber(early, true);
    top.addUpdateSubscriber(early, false); // already listed: ignored
    child->addUpdateSubscriber(inner, false);
    EXPECT_EQ(top.getUpdateSubscriberCount(), 2);
    // The ignored duplicate add took no extra reference.
    EXPECT_EQ(early->referenceCount(), 1);

    top.preStep();
    top.step();
    top.postStep();
    // The child's subscriber runs before the top's in both phases, and step() itself reaches no
    // subscriber.
    EXPECT_EQ(log, (Lines{"pre child", "pre top-early", "pre top-late", "post child", "post top-early",
                          "post top-late"}));

    top.removeUpdateSubscriber(late); // releases (deletes) it
    EXPECT_EQ(top.getUpdateSubscriberCount(), 1);
    // Only one subscriber is left, so index 1 is now out of range.
    EXPECT_EQ(top.getUpdateSubscriber(1), nullptr);
}

TEST_F(AssemblyTest, NameReachesTheController)
{
    ZkAssembly a;
    a.setName("arm");
    // The assembly's name shows through its controller interface, which reports the assembly as
    // its owner.
    EXPECT_STREQ(a.getControllerInterface()->getName(), "arm");
    EXPECT_EQ(a.getControllerInterface()->getOwner(), &a);
    // 265 matches only through the class hierarchy, while 386 is the exact type.
    EXPECT_TRUE(a.isOfClassType(265));
    EXPECT_TRUE(a.isOfExactClassType(386));
    EXPECT_FALSE(a.isOfExactClassType(265));
}

} // namespace test_assembly
