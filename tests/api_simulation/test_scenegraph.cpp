/*
 * Exercises node handles, the node stack, the scene-graph interface's transform arithmetic and a
 * graphic asset's handling of its nodes. SceneGraphTest installs a CountingInterface in place of
 * the node interface for each test. That interface treats every handle's pointer as a HostNode and
 * records its reference count, name and hide flags there, so each test reads the effect of a call
 * straight off a local HostNode. The tests without the fixture use handles over plain ints, and
 * they reach only the default interface or none at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/simulation/zkgraphicasset.h"
#include "api/simulation/zknode.h"
#include "api/simulation/zknodestack.h"
#include "api/simulation/zkscenegraphinterface.h"
#include "api_foundation/messagecapture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_scenegraph {

namespace {

using Zk::ZkNode;
using Zk::ZkNodeInterface;

// A host node: a name, a reference count and what was last done to it.
struct HostNode {
    std::string name;
    // Changed only through the counting interface's ref and unref; the asset test reads it to
    // check how many references an asset holds on a node.
    int refs = 0;
    bool hidden = false;
    bool castShadow = false;
    bool receiveShadow = false;
    // Counts every hide call, however many flags it changes.
    int hideCalls = 0;
};

// Casts the handle's opaque pointer back to a HostNode, so it is correct only for handles built
// over a HostNode's address. For this reason the fixture tests build their handles from HostNode
// objects.
HostNode &host(ZkNode n) { return *static_cast<HostNode *>(n.getNode()); }

class CountingInterface : public ZkNodeInterface {
public:
    // Returns the new count. The UnrefToZero test shows that a handle whose unref reaches 0
    // becomes NONE.
    int ref(ZkNode n) override { return ++host(n).refs; }
    int unref(ZkNode n) override { return --host(n).refs; }
    std::string getName(ZkNode n) override { return host(n).name; }
    void setName(ZkNode n, const std::string &name) override { host(n).name = name; }
    // Visibility and both shadow flags arrive in one call, so after every asset change the test
    // can check all three together.
    void hide(ZkNode n, bool hidden, bool cast, bool receive) override
    {
        host(n).hidden = hidden;
        host(n).castShadow = cast;
        host(n).receiveShadow = receive;
        ++host(n).hideCalls;
    }
};

class TestAsset : public Zk::ZkGraphicAsset {
public:
    using ZkGraphicAsset::ZkGraphicAsset;
    const char *getClassName() const override { return "TestAsset"; }
    // Returning NONE means the asset never makes a node of its own; every node in the asset test
    // is supplied through setNode or setAttachmentNode.
    ZkNode createNode() override { return ZkNode::NONE; }
};

// Installs the counting interface and restores the previous one.
struct SceneGraphTest : ::testing::Test {
    // The accessor returns the interface pointer by reference, so assigning to it swaps the
    // interface for every node call until TearDown puts the saved one back.
    void SetUp() override { Zk::ZkGraphics::getNodeInterfaceInternal() = &counting; }
    void TearDown() override { Zk::ZkGraphics::getNodeInterfaceInternal() = previous; }
    // Member initializers run when the fixture is constructed, before SetUp, so this captures the
    // interface in place before the counting one replaces it.
    ZkNodeInterface *previous = Zk::ZkGraphics::getNodeInterfaceInternal();
    CountingInterface counting;
    // Collects messages for the whole test; the asset test expects it to hold no warnings at the
    // end.
    MessageCapture messages;
};

TEST(NodeDefaults, NullHandleAnswersNeutrallyAndTheDefaultInterfaceWarnsByName)
{
    // Only the calls on the non-null handle below produce warnings. The first block must leave
    // this empty.
    MessageCapture messages;
    ZkNode none;
    EXPECT_EQ(none.getClassName(), "InvalidNode");
    EXPECT_EQ(none.getNumChildren(), 0);
    EXPECT_TRUE(none.isHidden());
    EXPECT_TRUE(none.isSwitchNodeON());
    EXPECT_EQ(none.getBoundingSphere().getRadius(), -1.0);
    EXPECT_FALSE(none.getBoundingBox().isValid());
    EXPECT_TRUE(none.getTransform().isIdentity(0));
    EXPECT_EQ(none.getNodeType(), 0);
    EXPECT_EQ(none.unref(), 0);
    EXPECT_TRUE(messages.warnings.empty());

    // A non-null handle reaches the default interface: each call warns with
    // its own name, ref and unref stay silent and report one reference.
    int object = 0;
    // No fixture is installed here, so the calls go to the default interface, which never reads
    // through the int pointer as a HostNode.
    ZkNode node(&object);
    EXPECT_EQ(node.ref(), 1);
    EXPECT_EQ(node.unref(), 1);
    // Because unref reported 1 rather than 0, the handle keeps its pointer. Compare
    // UnrefToZeroNullsTheHandle, where 0 clears it.
    EXPECT_EQ(node.getNode(), &object);   // one reference left: the handle stays
    EXPECT_TRUE(messages.warnings.empty());
    // getAbsoluteTransform answers identity without a warning, unlike the three calls that follow.
    EXPECT_TRUE(node.getAbsoluteTransform().isIdentity(0));
    EXPECT_TRUE(messages.warnings.empty());
    EXPECT_TRUE(node.isHidden());
    EXPECT_EQ(node.getChild(3), ZkNode::NONE);
    node.insertScaleNode(Zk::ZkVector3(1, 2, 3));
    // Three warnings come from isHidden, getChild and insertScaleNode. The third carries the name
    // setScaleOnChild, so insertScaleNode reaches the interface through that call.
    ASSERT_EQ(messages.warnings.size(), 3u);
    EXPECT_NE(messages.warnings[0].find("default implementation of isHidden()"), std::string::npos);
    EXPECT_NE(messages.warnings[1].find("default implementation of getChild()"), std::string::npos);
    EXPECT_NE(messages.warnings[2].find("default implementation of setScaleOnChild()"), std::string::npos);
}

TEST(NodeDefaults, TypeNamesAreALocalTable)
{
    // Indices 0 and 5 expect empty names and bracket the four named types; the loop checks both
    // edges of the table.
    const char *names[] = {"", "Transform", "Group", "Effect", "Node", ""};
    for (int t = 0; t <= 5; ++t)
        EXPECT_EQ(ZkNode::getNodeTypeName(static_cast<ZkNode::ZkNodeType>(t)), names[t]) << t;
}

TEST_F(SceneGraphTest, UnrefToZeroNullsTheHandle)
{
    HostNode n;
    ZkNode node(&n);
    // Two refs bring the count to 2, so the first unref leaves 1 and the handle intact, and only
    // the second reaches 0 and clears it.
    node.ref();
    node.ref();
    EXPECT_EQ(node.unref(), 1);
    EXPECT_EQ(node.getNode(), &n);
    EXPECT_EQ(node.unref(), 0);
    EXPECT_EQ(node, ZkNode::NONE);
}

TEST(NodeStack, TopIsTheLastElementOrTheRootAndResetKeepsTheRootOfANonEmptyStack)
{
    int r = 0, a = 0, b = 0;
    const ZkNode root(&r), na(&a), nb(&b);
    Zk::ZkNodeStack stack(root);
    EXPECT_EQ(stack.getTop(), root);
    // With nothing pushed, get_begin gives NONE while getTop falls back to the root.
    EXPECT_EQ(stack.get_begin(), ZkNode::NONE);
    EXPECT_TRUE(stack.is_empty());

    stack.pushStack(na);
    stack.pushStack(nb);
    EXPECT_EQ(stack.getTop(), nb);
    EXPECT_EQ(stack.get(0), na);
    // Indices 2 and -1 lie outside the two pushed elements; both yield NONE instead of failing.
    EXPECT_EQ(stack.get(2), ZkNode::NONE);
    EXPECT_EQ(stack.get(-1), ZkNode::NONE);
    EXPECT_EQ(stack.get_begin(), na);
    EXPECT_EQ(stack.get_last(), nb);
    // get_end stands one past the last element, so it is NONE, never nb.
    EXPECT_EQ(stack.get_end(), ZkNode::NONE);
    EXPECT_EQ(stack.get_size(), 2);

    stack.reset();   // not empty: the root survives
    EXPECT_TRUE(stack.is_empty());
    EXPECT_EQ(stack.getTop(), root);
    stack.popStack();   // nothing to pop
    stack.reset();      // empty: the root goes
    EXPECT_EQ(stack.getTop(), ZkNode::NONE);
}

// A scene graph that knows one node's world frame: its parent is translated
// by (2, 4, 0) in a frame scaled by (2, 2, 1).
class OneNodeGraph : public Zk::TrivialSceneGraphInterface {
public:
    // Fills tm and parentTm with identity, then puts the parent's translation (2, 4, 0) into row 3
    // and reports scale (2, 2, 1). Translation lives in the last row, as in the tm of the test
    // below.
    bool getNodeAbsoluteTransform(ZkNode, double tm[4][4], double scale[3], double parentTm[4][4]) override
    {
        Zk::ZkTransform id;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                tm[r][c] = parentTm[r][c] = id[r][c];
        parentTm[3][0] = 2;
        parentTm[3][1] = 4;
        scale[0] = scale[1] = 2;
        scale[2] = 1;
        return true;
    }
    bool setNodeLocalTransform(ZkNode, const double tm[4][4]) override
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                local[r][c] = tm[r][c];
        return true;
    }
    // Zeroed so that a transform never written shows up as a mismatch with the expected matrix.
    double local[4][4] = {};
};

TEST(SceneGraphInterface, SetNodeTransformTakesTheScaledParentOut)
{
    int object = 0;
    ZkNode node(&object);
    double tm[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {5, 7, 3, 1}};

    // The trivial interface answers without a scene graph: setNodeTransform fails, buildTraversal
    // gives 1, registration reports success, and no entity is found for the node.
    Zk::ZkSceneGraphInterface *trivial = Zk::ZkGraphics::createSceneGraphInterface();
    ASSERT_NE(trivial, nullptr);
    EXPECT_FALSE(trivial->setNodeTransform(node, tm));
    EXPECT_EQ(trivial->buildTraversal(), 1);
    EXPECT_TRUE(trivial->registerEntityNode(node, nullptr));
    EXPECT_EQ(trivial->getEntityFromNode(node), nullptr);
    delete trivial;

    // Parent translation (2, 4, 0) / scale (2, 2, 1) = (1, 2, 0), identity
    // rotation: the local transform is tm moved by (-1, -2, 0).
    OneNodeGraph graph;
    EXPECT_TRUE(graph.setNodeTransform(node, tm));
    // The rotation rows pass through unchanged, and the last row is (5 - 1, 7 - 2, 3 - 0, 1).
    const double expected[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {4, 5, 3, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_DOUBLE_EQ(graph.local[r][c], expected[r][c]) << r << c;
}

TEST_F(SceneGraphTest, AssetNamesItsNodeAndAppliesVisibility)
{
    HostNode n, attach;
    TestAsset *asset = new TestAsset("lamp");
    asset->ref();
    EXPECT_TRUE(asset->isOfClassType(390));
    EXPECT_FALSE(asset->isOfClassType(257));
    // Creating the asset put exactly one entry in the shared ID vector, so no other asset may be
    // alive when this runs.
    EXPECT_EQ(Zk::ZkGraphicAsset::getIDVector().size(), 1u);

    // Visibility and cast shadow are set before any node exists; setNode must apply both.
    asset->setVisible(false);   // no node: only stored
    EXPECT_FALSE(asset->isVisible());
    asset->enableCastShadow(false);
    // One setNode call takes one reference, copies the asset's name onto the node and pushes the
    // stored flags in a single hide call: hidden, no cast shadow, receive shadow still on.
    asset->setNode(ZkNode(&n));
    EXPECT_EQ(n.refs, 1);
    EXPECT_EQ(n.name, "lamp");
    EXPECT_TRUE(n.hidden);
    EXPECT_FALSE(n.castShadow);
    EXPECT_TRUE(n.receiveShadow);

    asset->setVisible(true);
    EXPECT_FALSE(n.hidden);
    asset->enableReceiveShadow(false);   // stored; the node follows later
    EXPECT_TRUE(n.receiveShadow);
    // Hiding again sends every stored flag, so the receive-shadow change made at 217 reaches the
    // node now.
    asset->setVisible(false);
    EXPECT_TRUE(n.hidden);
    EXPECT_FALSE(n.receiveShadow);

    asset->setName("lamp 2");
    EXPECT_EQ(n.name, "lamp 2");
    asset->setNode(ZkNode(&n));   // the same node again keeps one reference
    EXPECT_EQ(n.refs, 1);

    asset->setAttachmentNode(ZkNode(&attach));
    // The copy takes the name, visibility and attachment node but not the main node. Its reference
    // on the attachment brings attach.refs to 2.
    TestAsset *copy = new TestAsset(*asset);
    copy->ref();
    EXPECT_STREQ(copy->getName(), "lamp 2");
    EXPECT_FALSE(copy->hasNode());
    EXPECT_EQ(copy->getAttachmentNode().getNode(), &attach);
    EXPECT_EQ(attach.refs, 2);
    EXPECT_FALSE(copy->isVisible());

    // Dropping the copy's last reference releases only its attachment reference; n is untouched.
    copy->unref();
    EXPECT_EQ(attach.refs, 1);
    asset->unref();   // the last reference deletes it and releases both nodes
    EXPECT_EQ(attach.refs, 0);
    EXPECT_EQ(n.refs, 0);
    EXPECT_TRUE(messages.warnings.empty());
}

} // namespace

} // namespace test_scenegraph
