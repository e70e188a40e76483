/*
 * Checks the controller graph stepper: all its phase priorities are equal, the first controller
 * brings up a frame and registers one graph on it, and the graph goes away with the frame or when
 * deleted. ExposedGraph makes the protected priority getters public. graphSteppers counts the
 * frame's steppers of the graph's exact class number.
 */
#include <gtest/gtest.h>

#include "controller_support.h"

namespace test_controllergraph {

namespace {

using Zk::ZkControllerGraph;
using Zk::ZkFrame;

// Reads the phase priorities of a graph of its own (the singleton's
// constructor is the same).
class ExposedGraph : public ZkControllerGraph {
public:
    using ZkStepperBase::getPriorityAdvance;
    using ZkStepperBase::getPriorityPostStep;
    using ZkStepperBase::getPriorityPreStep;
    using ZkStepperBase::getPriorityUpdateCollision;
    using ZkStepperBase::getPriorityUpdateForces;
};

// Counts exact class matches only, so a stepper of a class derived from it would not be counted.
int graphSteppers(ZkFrame *frame)
{
    int count = 0;
    for (int i = 0; i < frame->getStepperCount(); ++i)
        count += frame->getStepper(i)->isOfExactClassType(385) ? 1 : 0;
    return count;
}

using ControllerGraph = ControllerTest;

TEST_F(ControllerGraph, RunsBeforeTheUniversesInEveryPhase)
{
    // A graph made directly is neither built nor connected, and it does not become the current
    // instance.
    ExposedGraph graph;
    EXPECT_EQ(graph.getPriorityPreStep(), 3);
    EXPECT_EQ(graph.getPriorityUpdateCollision(), 3);
    EXPECT_EQ(graph.getPriorityUpdateForces(), 3);
    EXPECT_EQ(graph.getPriorityAdvance(), 3);
    EXPECT_EQ(graph.getPriorityPostStep(), 3);
    EXPECT_FALSE(graph.isBuilt());
    EXPECT_FALSE(graph.isConnected());
    EXPECT_STREQ(graph.getClassName(), "ZkControllerGraph");
    EXPECT_TRUE(graph.isOfClassType(261));
    // Not the singleton.
    EXPECT_EQ(ZkControllerGraph::currentInstance(), nullptr);
}

TEST_F(ControllerGraph, FirstControllerRegistersOneGraphAndASecondAddsNone)
{
    LoggingController first;
    ZkFrame *frame = ZkFrame::currentInstance();
    ZkControllerGraph *graph = ZkControllerGraph::currentInstance();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(graph, nullptr);
    // instance() returns the graph that already exists rather than making a second one.
    EXPECT_EQ(ZkControllerGraph::instance(), graph);
    EXPECT_TRUE(frame->hasStepper(graph));
    EXPECT_TRUE(graph->isConnected());
    EXPECT_FALSE(graph->isBuilt());

    LoggingController second;
    EXPECT_EQ(ZkControllerGraph::currentInstance(), graph);
    // The second controller registers no further graph: the frame still holds exactly one.
    EXPECT_EQ(graphSteppers(frame), 1);

    // Off the frame and back; a step with the graph registered is harmless.
    graph->disconnectFromFrame();
    EXPECT_FALSE(frame->hasStepper(graph));
    EXPECT_FALSE(graph->isConnected());
    graph->connectToFrame();
    EXPECT_TRUE(frame->hasStepper(graph));
    frame->step();
}

TEST_F(ControllerGraph, DiesWithTheFrameAndTheNextControllerRegistersANewOne)
{
    // Made on the heap so that it can be deleted after the frame is gone.
    auto *survivor = new LoggingController();
    ASSERT_NE(ZkControllerGraph::currentInstance(), nullptr);
    // Releasing the frame takes the registered graph with it.
    ZkFrame::release();
    EXPECT_EQ(ZkControllerGraph::currentInstance(), nullptr);
    // The host's controller outlives the frame; deleting it creates nothing.
    delete survivor;
    EXPECT_EQ(ZkControllerGraph::currentInstance(), nullptr);
    EXPECT_EQ(ZkFrame::currentInstance(), nullptr);

    // A new controller brings up a new frame and a new graph registered on it.
    LoggingController next;
    ZkFrame *frame = ZkFrame::currentInstance();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(ZkControllerGraph::currentInstance(), nullptr);
    EXPECT_TRUE(frame->hasStepper(ZkControllerGraph::currentInstance()));
    EXPECT_EQ(graphSteppers(frame), 1);
}

TEST_F(ControllerGraph, DeletingTheRegisteredGraphTakesItOffTheFrame)
{
    LoggingController c;
    ZkFrame *frame = ZkFrame::currentInstance();
    // Deleting the graph through its pointer clears the current instance and takes it off the
    // frame; the step after runs without it.
    delete ZkControllerGraph::currentInstance();
    EXPECT_EQ(ZkControllerGraph::currentInstance(), nullptr);
    EXPECT_EQ(graphSteppers(frame), 0);
    frame->step();
}

} // namespace

} // namespace test_controllergraph
