#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/simulation/zkassembly.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "constraint_fixture.h"
#include "kdt/src/kdtconstraint.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_trees {

using namespace Zk;
using constraint_fixture::Capture;
using constraint_fixture::FrameTest;
using constraint_fixture::TestJoint;

namespace {

typedef std::vector<std::string> Lines;

// "<event>:<name>" for each collection event of a universe.
class EventLog : public ZkEntityConstraintCollection<ZkUniverse>::Subscriber {
public:
    typedef ZkEntityConstraintCollectionBase::Event Event;
    void notify(ZkUniverse *, Event e, ZkAssemblyBase *a) override { add(e, a); }
    void notify(ZkUniverse *, Event e, ZkConstraint *c) override { add(e, c); }
    void notify(ZkUniverse *, Event e, ZkEntity *x) override { add(e, x); }
    Lines lines;

private:
    void add(Event e, ZkBase *object) { lines.push_back(std::to_string(static_cast<int>(e)) + ":" + object->getName()); }
};

// Objects that write their destruction into a shared log.
class LoggedJoint : public TestJoint {
public:
    LoggedJoint(const char *name, Lines *deaths) : mDeaths(deaths) { setName(name); }
    ~LoggedJoint() override { mDeaths->push_back(std::string("constraint ") + getName()); }

private:
    Lines *mDeaths;
};

class LoggedPart : public ZkPart {
public:
    LoggedPart(const char *name, Lines *deaths) : ZkPart(1.0), mDeaths(deaths) { setName(name); }
    ~LoggedPart() override
    {
        if (mDeaths)
            mDeaths->push_back(std::string("part ") + getName());
    }

private:
    Lines *mDeaths;
};

class NamedAssembly : public ZkAssembly {
public:
    explicit NamedAssembly(const char *name) { setName(name); }
};

// Counts the constraints it is given and disables one of them on the way.
class DisablingVisitor : public ZkVisitor {
public:
    ReturnCode acceptConstraint(ZkConstraint *c) override
    {
        seen.push_back(c->getName());
        if (victim)
            victim->enable(false);
        victim = nullptr;
        return kContinue;
    }
    ZkConstraint *victim = nullptr;
    Lines seen;
};

bool running(ZkConstraint *c) { return KdtConstraintIsEnabled(c->getLokConstraint()) != 0; }

} // namespace

struct TreeTest : FrameTest {
    void SetUp() override
    {
        FrameTest::SetUp();
        universe = new ZkUniverse();
        ZkFrame::instance()->addUniverse(universe);
    }
    ZkUniverse *universe = nullptr;
};

// A tree arriving is announced parent first, in walk order; leaving, child
// first; its constraint's record follows it into and out of the world.
TEST_F(TreeTest, ConnectorAnnouncesConstraintsWithTheirTree)
{
    Lines deaths;
    NamedAssembly *top = new NamedAssembly("top");
    NamedAssembly *sub = new NamedAssembly("sub");
    LoggedPart *e1 = new LoggedPart("e1", nullptr), *e2 = new LoggedPart("e2", nullptr);
    LoggedPart *e3 = new LoggedPart("e3", nullptr);
    LoggedJoint *c = new LoggedJoint("c", &deaths);
    top->addEntity(e1);
    top->addEntity(e2);
    top->addConstraint(c);
    c->setParts(e1, e2);
    sub->addEntity(e3);
    top->addAssembly(sub);
    EXPECT_EQ(c->getAssembly(), top);
    EXPECT_TRUE(top->contains(c));
    EXPECT_FALSE(sub->contains(c));
    EXPECT_EQ(top->findConstraintFromName("c"), c);

    EventLog log;
    universe->addSubscriber(&log);
    universe->addAssembly(top);
    EXPECT_EQ(log.lines, (Lines{"7:top", "0:e1", "0:e2", "3:c", "7:sub", "0:e3"}));
    EXPECT_EQ(c->getUniverse(), universe);
    EXPECT_TRUE(running(c));
    EXPECT_TRUE(universe->getRootAssembly()->contains(c));

    log.lines.clear();
    universe->removeAssembly(top);
    EXPECT_EQ(log.lines, (Lines{"2:e1", "2:e2", "4:c", "2:e3", "8:sub", "8:top"}));
    EXPECT_EQ(c->getUniverse(), nullptr);
    EXPECT_EQ(KdtConstraintGetWorld(c->getLokConstraint()), nullptr);
    universe->removeSubscriber(&log);
    delete top;
    EXPECT_EQ(deaths, (Lines{"constraint c"}));
}

TEST_F(TreeTest, AssembliesDeleteTheirConstraintsBeforeTheirEntities)
{
    Lines deaths;
    NamedAssembly *a = new NamedAssembly("a");
    LoggedPart *p = new LoggedPart("p", &deaths);
    LoggedJoint *c1 = new LoggedJoint("c1", &deaths), *c2 = new LoggedJoint("c2", &deaths);
    a->addEntity(p);
    a->addConstraint(c1);
    a->addConstraint(c2);
    c1->setPart(0, p);
    c2->setPart(0, p);
    universe->addAssembly(a);
    delete a;
    EXPECT_EQ(deaths, (Lines{"constraint c2", "constraint c1", "part p"}));
    EXPECT_EQ(universe->getRootAssembly()->getAssemblyCount(), 0);
}

TEST_F(TreeTest, ConstraintMembershipEventsAndMisuse)
{
    EventLog log;
    universe->addSubscriber(&log);
    Lines deaths;
    LoggedJoint *c = new LoggedJoint("c", &deaths);
    TestJoint stranger;
    stranger.setName("stranger");
    EXPECT_TRUE(universe->addConstraint(c));
    EXPECT_TRUE(universe->getRootAssembly()->addConstraint(c)); // already a member
    universe->removeConstraint(&stranger);    // not there: event 4 all the same
    universe->removeConstraint(c);
    EXPECT_EQ(log.lines, (Lines{"3:c", "4:stranger", "4:c"}));

    NamedAssembly other("other");
    other.addConstraint(c);
    {
        Capture capture;
        EXPECT_FALSE(universe->addConstraint(c)); // another assembly's member
        EXPECT_TRUE(capture.hasReport("constraint 'c' already belongs to assembly 'other'"));
        EXPECT_FALSE(universe->getRootAssembly()->addConstraint(nullptr));
    }
    EXPECT_EQ(c->getAssembly(), &other);
    other.clearConstraints();
    EXPECT_EQ(other.getConstraintCount(), 0);
    universe->removeSubscriber(&log);
}

// The walks over running constraints go on when the visitor disables the
// constraint it is given or the next one.
TEST_F(TreeTest, EnabledConstraintWalksSurviveDisabling)
{
    ZkPart *p = new ZkPart(1.0);
    universe->addEntity(p);
    TestJoint *c[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = new TestJoint;
        c[i]->setName(("c" + std::to_string(i)).c_str());
        c[i]->setPart(0, p);
        universe->addConstraint(c[i]);
    }
    int count = 0;
    for (auto it = universe->enabledConstraintsBegin(); it != universe->enabledConstraintsEnd(); ++it)
        ++count;
    EXPECT_EQ(count, 3);

    DisablingVisitor visitor;
    ZkConstraint *first = *universe->enabledConstraintsBegin();
    visitor.victim = first; // itself
    Capture capture;
    EXPECT_EQ(universe->visitEnabledConstraints(&visitor), ZkVisitor::kContinue);
    EXPECT_EQ(visitor.seen.size(), 3u);
    EXPECT_TRUE(capture.warnings.empty());
    first->enable(true);

    // Disabling the one after the current one: it is skipped.
    auto it = universe->enabledConstraintsBegin();
    auto after = it;
    ZkConstraint *second = *++after;
    second->enable(false);
    ++it;
    EXPECT_NE(*it, second);
    EXPECT_TRUE(running(*it));

    // An iterator made from a constraint that does not run is the end.
    EXPECT_EQ(ZkUniverse::EnabledConstraintsIterator(second), universe->enabledConstraintsEnd());
    EXPECT_EQ(*ZkUniverse::EnabledConstraintsIterator(c[2]), c[2]);
}

} // namespace test_trees
