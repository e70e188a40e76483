/*
 * Tests how ZkControllerGraph orders and updates controllers at each frame step. RecordingListener
 * keeps the last order the graph reports and a log of its hook calls. The tests check several
 * rules: an ordinary connection puts its source before its sink while a feedback one does not; a
 * loop without feedback leaves its members out with one warning per build; and createConnection
 * refuses the connection that would close such a loop. They also check that a build copies a
 * composite's exposed values down, that a stopped listener suppresses everything, and that the
 * order stands until reset. The rest cover the debug dump, random graphs against brute force, and
 * controllers destroyed during an update.
 */
#include "composite_support.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <map>
#include <random>

#include "api/controllers/zkconnection.h"
#include "api/controllers/zkcontrollergraphlistener.h"

using namespace Zk;

namespace test_graphorder {

using GraphOrder = UniverseControllerTest;

// Records every listener call; isStopped answers `stopped`.
struct RecordingListener : ZkControllerGraphListener {
    void orderComputed(const ZkArray<ZkControllerBase *> &o) override
    {
        // Copies the order into the listener, so later checks do not depend on the graph's array.
        order.assign(o.begin(), o.end());
        calls.push_back("order");
    }
    // The graph asks this before a step; the test flips stopped to suppress one.
    bool isStopped() override { return stopped; }
    void updateFinished() override { calls.push_back("finished"); }
    // Never skips, so every ordered controller that needs it is updated.
    bool skipController(ZkControllerBase *) override { return false; }
    void controllerUpdated(ZkControllerBase *) override { calls.push_back("updated"); }
    std::vector<ZkControllerBase *> order;
    std::vector<std::string> calls;
    bool stopped = false;
};

TEST_F(GraphOrder, AnOrdinaryConnectionOrdersItsEndsAndFeedbackDoesNot)
{
    struct Case {
        bool feedback;
        // The expected log: the composite's name first, then its two children.
        std::vector<std::string> updates;
    };
    for (const Case &c : {Case{false, {"sub", "A", "B"}}, Case{true, {"sub", "B", "A"}}}) {
        std::vector<std::string> updates;
        TestComposite *sub = new TestComposite("sub");
        sub->setName("sub");
        // B is added before A, so an A-before-B log can only come from the connection.
        PortController *b = new PortController("B", &updates);
        PortController *a = new PortController("A", &updates);
        sub->addController(b);
        sub->addController(a);
        root->addController(sub);
        sub->createConnection(a->getOutput(ZkID("Out")), b->getInput(ZkID("In")), c.feedback);
        root->setDirty(false);
        // The composite's update does nothing; its place is seen through a
        // listener-free log of the children and the order itself.
        ZkFrame::instance()->step();
        // The composite itself logs nothing, so the expected names are compared without their
        // first entry.
        EXPECT_EQ(updates, std::vector<std::string>(c.updates.begin() + 1, c.updates.end())) << c.feedback;
        // The graph's order is root, sub, then the two children. With feedback they stay in the
        // order they were added, B then A.
        const ZkArray<ZkControllerBase *> &order = ZkControllerGraph::currentInstance()->getOrder();
        ASSERT_EQ(order.size(), 4u);
        EXPECT_EQ(order[0], root);
        EXPECT_EQ(order[1], sub);
        EXPECT_STREQ(order[2]->getName(), c.updates[1].c_str());
        EXPECT_STREQ(order[3]->getName(), c.updates[2].c_str());
        // sub and its children go away, so the next case starts from an empty root.
        root->removeController(sub);
        delete sub;
    }
}

// createConnection refuses the connection that closes a loop; one taken over
// through addConnection is found by the graph, which leaves the loop's
// members out and says so once after each build, not at every step.
TEST_F(GraphOrder, ATwoCycleWithoutFeedbackStopsOnlyItsMembersAndWarnsOncePerBuild)
{
    formatted_capture::MessageCapture capture;
    std::vector<std::string> updates;
    PortController *a = new PortController("A", &updates);
    PortController *b = new PortController("B", &updates);
    PortController *c = new PortController("C", &updates);
    for (PortController *p : {a, b, c})
        root->addController(p);
    root->createConnection(a->getOutput(ZkID("Out")), b->getInput(ZkID("In")), false);
    // addConnection takes a connection built by ZkConnectionFactory::create without the loop
    // check, closing the cycle A to B to A.
    ASSERT_TRUE(root->addConnection(ZkConnectionFactory::create(b->getOutput(ZkID("Out")), a->getInput(ZkID("In")),
                                                                false)));
    for (int step = 0; step < 3; ++step) {
        // C is marked dirty at every step, so its update shows that the graph keeps running while
        // A and B do not.
        c->setDirty(true);
        ZkFrame::instance()->step();
    }
    EXPECT_EQ(updates, (std::vector<std::string>{"C", "C", "C"}));
    // Three steps gave one warning, because the order is built only once.
    ASSERT_EQ(capture.warnings.size(), 1u);
    EXPECT_EQ(capture.warnings[0], "ZkControllerGraph: There seems to be a problem, maybe an undesirable loop, in "
                                   "the controller graph. Not all ZkControllers will be updated.\n");
    // reset drops the built order, so the next step builds again and warns again.
    ZkControllerGraph::currentInstance()->reset();
    ZkFrame::instance()->step();
    EXPECT_EQ(capture.warnings.size(), 2u);
}

// A connection that would close a loop of ordinary connections, through
// other controllers, a composite's ownership or from a controller to itself,
// is refused once, at the connection, with the ports named; a feedback
// connection along the same way is taken.
TEST_F(GraphOrder, CreateConnectionRefusesTheConnectionThatClosesALoop)
{
    PortController *a = new PortController("A");
    PortController *b = new PortController("B");
    PortController *c = new PortController("C");
    TestComposite *sub = new TestComposite("sub");
    PortController *inner = new PortController("inner");
    // The casts give the initializer list a single element type.
    for (ZkControllerBase *p : {static_cast<ZkControllerBase *>(a), static_cast<ZkControllerBase *>(b),
                                static_cast<ZkControllerBase *>(c), static_cast<ZkControllerBase *>(sub)})
        root->addController(p);
    sub->addController(inner);
    ASSERT_NE(root->createConnection(a->getOutput(ZkID("Out")), b->getInput(ZkID("In")), false), nullptr);
    ASSERT_NE(root->createConnection(b->getOutput(ZkID("Out")), c->getInput(ZkID("In")), false), nullptr);
    // c's Finished output into sub's Enable input puts sub, and through ownership inner, after c.
    ASSERT_NE(root->createConnection(c->getOutput(ZkID("Finished")), sub->getInput(ZkID("Enable")), false), nullptr);
    struct Case {
        ZkControllerBase *from, *to;
        const char *out, *in;
    };
    // Each case would close a loop of ordinary connections if it were made.
    const Case loops[] = {
        {c, a, "Out", "In"},          // a -> b -> c -> a
        {inner, a, "Out", "In"},      // a -> b -> c -> sub, which owns inner
        {b, b, "Out", "In"},          // itself
    };
    for (const Case &l : loops) {
        formatted_capture::MessageCapture capture;
        const int before = root->getConnectionCount();
        // A refusal returns nullptr and adds nothing to the composite.
        EXPECT_EQ(root->createConnection(l.from->getOutput(ZkID(l.out)), l.to->getInput(ZkID(l.in)), false), nullptr)
            << l.from->getName();
        EXPECT_EQ(root->getConnectionCount(), before);
        ASSERT_EQ(capture.warnings.size(), 1u) << l.from->getName();
        EXPECT_NE(capture.warnings[0].find("closes a loop of connections that are not feedback"), std::string::npos)
            << capture.warnings[0];
        // The warning names the source port by its Outputs path.
        EXPECT_NE(capture.warnings[0].find(".Outputs." + std::string(l.out)), std::string::npos) << capture.warnings[0];
        // The same connection as feedback is taken, so three feedback links run back along the
        // loops.
        EXPECT_NE(root->createConnection(l.from->getOutput(ZkID(l.out)), l.to->getInput(ZkID(l.in)), true), nullptr);
    }
    formatted_capture::MessageCapture capture;
    ZkFrame::instance()->step();
    // Feedback links close no loop for the graph, so the step gives no loop warning.
    EXPECT_TRUE(capture.warnings.empty());
}

TEST_F(GraphOrder, BuildingCopiesExposedValuesDownWithoutDirtying)
{
    TestComposite *sub = new TestComposite("sub");
    PortController *a = new PortController("A");
    sub->addController(a);
    root->addController(sub);
    // sub exposes a's In as input x and a's Gain as parameter g.
    sub->addInput(ZkID("x"), a->getInput(ZkID("In")), false);
    sub->addParameter(ZkID("g"), a->getParameter(ZkID("Gain")), false);
    static_cast<ZkData::Field<int> &>(sub->getInputContainer()[ZkID("x")]).setValue(3);
    static_cast<ZkData::Field<int> &>(sub->getParameterContainer()[ZkID("g")]).setValue(4);
    // a's own values differ from the composite's, so a later 3 and 4 can only come from sub.
    a->in.setValue(7);
    a->gain.setValue(8);
    ZkFrame::instance()->step();   // builds and updates everything once
    for (ZkControllerBase *c : {static_cast<ZkControllerBase *>(root), static_cast<ZkControllerBase *>(sub),
                                static_cast<ZkControllerBase *>(a)})
        c->setDirty(false);
    // The values are set back after the first step, so only the second build can bring 3 and 4
    // again.
    a->in.setValue(7);
    a->gain.setValue(8);
    // a is cleaned after its values are set, so its flag before the build is false.
    a->setDirty(false);
    // No controller is dirty, so the step can only build. The checks below show that the build
    // copied the values without marking anything dirty.
    ZkControllerGraph::currentInstance()->reset();
    ZkFrame::instance()->step();
    EXPECT_EQ(a->in.getValue(), 3);
    EXPECT_EQ(a->gain.getValue(), 4);
    EXPECT_FALSE(a->getDirty());
    EXPECT_FALSE(sub->getDirty());
}

TEST_F(GraphOrder, AStoppedListenerSuppressesEveryHookAndTheUpdate)
{
    std::vector<std::string> updates;
    root->addController(new PortController("A", &updates));
    RecordingListener listener;
    ZkControllerGraph::currentInstance()->setListener(&listener);
    // Stopped before the step, so the graph computes no order, calls no hook and updates nothing.
    listener.stopped = true;
    ZkFrame::instance()->step();
    EXPECT_TRUE(updates.empty());
    EXPECT_TRUE(listener.calls.empty());
    listener.stopped = false;
    ZkFrame::instance()->step();
    EXPECT_EQ(updates, std::vector<std::string>{"A"});
    // Once running, the hooks open with the order and close with the finish notice.
    EXPECT_EQ(listener.calls.front(), "order");
    EXPECT_EQ(listener.calls.back(), "finished");
    // Cleared so the graph keeps no pointer to this local listener.
    ZkControllerGraph::currentInstance()->setListener(nullptr);
}

TEST_F(GraphOrder, NoRebuildWithoutAStructuralChange)
{
    std::vector<std::string> updates;
    PortController *b = new PortController("B", &updates);
    PortController *a = new PortController("A", &updates);
    root->addController(b);
    root->addController(a);
    // B was added before A, so only this link puts A first.
    ZkConnection *link = root->createConnection(a->getOutput(ZkID("Out")), b->getInput(ZkID("In")), false);
    ZkFrame::instance()->step();
    ZkControllerGraph *graph = ZkControllerGraph::currentInstance();
    EXPECT_TRUE(graph->isBuilt());
    // Turning the link into feedback marks nothing: the stored order holds.
    link->setFeedback(true);
    ZkFrame::instance()->step();
    // Index 0 is root, so A comes first among the children.
    EXPECT_EQ(graph->getOrder()[1], a);
    // After reset the rebuild sees the link as feedback, and B comes first again by the order of
    // adding.
    graph->reset();
    ZkFrame::instance()->step();
    EXPECT_EQ(graph->getOrder()[1], b);
}

#ifdef ZK_DEBUG
// The debug configuration's dump: the order with each controller's
// successors, then the controllers left out, once per switch.
TEST_F(GraphOrder, DumpSwitchWritesTheOrderAndTheMissingOnce)
{
    formatted_capture::MessageCapture capture;
    PortController *a = new PortController("A");
    PortController *b = new PortController("B");
    PortController *c = new PortController("C");
    for (PortController *p : {a, b, c})
        root->addController(p);
    root->createConnection(a->getOutput(ZkID("Out")), b->getInput(ZkID("In")), false);
    // The loop is taken over whole: createConnection would refuse it.
    root->addConnection(ZkConnectionFactory::create(b->getOutput(ZkID("Out")), a->getInput(ZkID("In")), false));
    // A file from an earlier run is removed, so the read sees only this step's dump.
    std::remove("ZkControllerGraph.txt");
    // The step writes the dump and clears the switch, so the dump happens once per setting.
    ZkControllerGraph::sDumpControllerGraph = true;
    ZkFrame::instance()->step();
    EXPECT_FALSE(ZkControllerGraph::sDumpControllerGraph);

    std::ifstream in("ZkControllerGraph.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::remove("ZkControllerGraph.txt");
    // Writes a controller the way the dump writes it: its address, then its name in brackets.
    auto text = [](ZkControllerBase *x) {
        std::ostringstream out;
        out << static_cast<const void *>(x) << "(" << x->getName() << ")";
        return out.str();
    };
    ASSERT_EQ(lines.size(), 4u);
    // Each ordered controller comes with its successors. C has none, and A and B are left out by
    // their loop.
    EXPECT_EQ(lines[0], text(root) + " --> " + text(a) + " " + text(b) + " " + text(c));
    EXPECT_EQ(lines[1], text(c));
    // Each left-out controller is listed with the successor through which it waits.
    const std::string missingA = "MISSING: " + text(a) + " --> " + text(b);
    const std::string missingB = "MISSING: " + text(b) + " --> " + text(a);
    // The missing ones come by address.
    EXPECT_TRUE((lines[2] == missingA && lines[3] == missingB) || (lines[2] == missingB && lines[3] == missingA));
    // The member with the lower address comes first.
    EXPECT_EQ(a < b, lines[2] == missingA);
}
#endif

// Random trees of composites with random links, checked by brute force: every
// controller is ordered once, each after its owner and after the source of
// every non-feedback link into it. Non-feedback links run from a lower to a
// higher creation index, so the scene has no cycle; feedback links run
// anywhere.
TEST_F(GraphOrder, RandomGraphsRespectEveryOrderingEdge)
{
#ifdef ZK_DEBUG
    // The debug configuration runs without the largest size.
    const int sizes[] = {2, 17, 60};
#else
    const int sizes[] = {2, 17, 60, 200};
#endif
    // A fixed seed gives the same graphs on every run.
    std::mt19937 random(77);
    RecordingListener listener;
    ZkControllerGraph::currentInstance()->setListener(&listener);
    for (int size : sizes) {
        std::vector<ZkControllerBase *> all;
        std::vector<TestComposite *> composites;
        TestComposite *top = new TestComposite("top");
        root->addController(top);
        composites.push_back(top);
        all.push_back(top);
        for (int i = 1; i < size; ++i) {
            // The parent is drawn from composites made earlier, so the scene is a tree in which
            // every owner was created before its children.
            TestComposite *parent = composites[random() % composites.size()];
            ZkControllerBase *c;
            // One new controller in four is a composite that can take children of its own.
            if (random() % 4 == 0) {
                TestComposite *inner = new TestComposite("inner");
                composites.push_back(inner);
                c = inner;
            } else {
                c = new PortController("leaf");
            }
            parent->addController(c);
            all.push_back(c);
        }
        std::vector<std::pair<ZkControllerBase *, ZkControllerBase *>> edges;
        // 2 * size tries. A non-feedback self-link is dropped and the ends of the others are
        // swapped so from < to. Ownership also runs from lower to higher index, so no ordering
        // edge can close a cycle.
        for (int k = 0; k < 2 * size; ++k) {
            int from = random() % size, to = random() % size;
            const bool feedback = random() % 3 == 0;
            if (!feedback && from == to)
                continue;
            if (!feedback && from > to)
                std::swap(from, to);
            // The connection's owner is a random composite, not necessarily related to either end.
            TestComposite *owner = composites[random() % composites.size()];
            // Every controller, composites included, is linked through its Done output and Reset
            // input.
            owner->createConnection(all[from]->getOutput(ZkID("Done")), all[to]->getInput(ZkID("Reset")), feedback);
            if (!feedback)
                edges.push_back({all[from], all[to]});
        }
        ZkFrame::instance()->step();

        std::map<ZkControllerBase *, size_t> at;
        for (size_t i = 0; i < listener.order.size(); ++i)
            EXPECT_TRUE(at.emplace(listener.order[i], i).second) << "twice in the order";
        // One entry for each of the size controllers, plus the root composite.
        EXPECT_EQ(listener.order.size(), static_cast<size_t>(size) + 1) << size;   // and the root composite
        for (ZkControllerBase *c : all) {
            ASSERT_TRUE(at.count(c)) << size;
            // Every controller's owner is a composite, which must be ordered before it.
            ZkControllerBase *owner = dynamic_cast<ZkControllerBase *>(c->getOwner());
            ASSERT_NE(owner, nullptr);
            EXPECT_LT(at[owner], at[c]) << size;
        }
        for (const auto &e : edges)
            EXPECT_LT(at[e.first], at[e.second]) << size;
        // Deleting top removes the whole tree before the next size is built.
        root->removeController(top);
        delete top;
    }
    ZkControllerGraph::currentInstance()->setListener(nullptr);
}

// A controller whose update destroys others of the same graph: the walk under
// way passes over the destroyed ones, before or after it in the order, and
// updates the rest once; the next step orders the survivors anew.
TEST_F(GraphOrder, AnUpdateThatDestroysControllersOfTheGraphSkipsThem)
{
    struct Killer : PortController {
        using PortController::PortController;
        // Updates itself first, then deletes its victims while the walk is still in progress.
        void update() override
        {
            PortController::update();
            for (PortController *v : victims)
                delete v;
            victims.clear();
        }
        std::vector<PortController *> victims;
    };
    std::vector<std::string> updates;
    int deaths = 0;
    // early and late report their deletion through deaths.
    PortController *early = new PortController("early", &updates, &deaths);
    Killer *killer = new Killer("killer", &updates);
    PortController *late = new PortController("late", &updates, &deaths);
    PortController *last = new PortController("last", &updates);
    for (PortController *p : {early, static_cast<PortController *>(killer), late, last})
        root->addController(p);
    RecordingListener listener;
    ZkControllerGraph::currentInstance()->setListener(&listener);
    ZkFrame::instance()->step();
    // The order is root, early, killer, late, last, as they were added.
    ASSERT_EQ(listener.order.size(), 5u);
    ASSERT_EQ(listener.order[1], early);
    ASSERT_EQ(listener.order[3], late);

    updates.clear();
    listener.calls.clear();
    // early comes before killer and has already been updated this step; late comes after.
    killer->victims = {early, late};
    for (PortController *p : {early, static_cast<PortController *>(killer), late, last})
        p->setDirty(true);
    ZkFrame::instance()->step();
    EXPECT_EQ(deaths, 2);
    // early updated before it was deleted, late never did, and last still updated.
    EXPECT_EQ(updates, (std::vector<std::string>{"early", "killer", "last"}));
    // root, early, killer and last were updated; late never was.
    EXPECT_EQ(std::count(listener.calls.begin(), listener.calls.end(), "updated"), 4);
    const ZkArray<ZkControllerBase *> &order = ZkControllerGraph::currentInstance()->getOrder();
    // After the step, the graph's order no longer holds the deleted late.
    EXPECT_EQ(std::find(order.begin(), order.end(), late), order.end());

    updates.clear();
    killer->setDirty(true);
    last->setDirty(true);
    ZkFrame::instance()->step();
    EXPECT_EQ(updates, (std::vector<std::string>{"killer", "last"}));
    // The next step orders only root, killer and last.
    EXPECT_EQ(listener.order.size(), 3u);
    ZkControllerGraph::currentInstance()->setListener(nullptr);
}

} // namespace test_graphorder
