#include <gtest/gtest.h>

#include <string>

#include "api/simulation/zknode.h"
#include "api_foundation/messagecapture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_node {

namespace {

using Zk::ZkNode;
using Zk::ZkNodeInterface;

// A host adapter that names nodes by the text they point to.
class NamingInterface : public ZkNodeInterface {
public:
    std::string getName(ZkNode node) override { return *static_cast<std::string *>(node.getNode()); }
};

// Restores the registered node interface after each test.
struct NodeTest : ::testing::Test {
    void TearDown() override { Zk::ZkGraphics::getNodeInterfaceInternal() = previous; }
    ZkNodeInterface *previous = Zk::ZkGraphics::getNodeInterfaceInternal();
    MessageCapture messages;
};

TEST_F(NodeTest, HandlesAreEqualWhenTheyReferToTheSameNode)
{
    std::string a = "a";
    std::string b = "b";
    const ZkNode nodeA(&a);
    const ZkNode copy(nodeA);
    EXPECT_FALSE(ZkNode() != ZkNode::NONE);
    EXPECT_FALSE(ZkNode(nullptr) != ZkNode::NONE);
    EXPECT_FALSE(copy != nodeA);
    EXPECT_TRUE(nodeA != ZkNode(&b));
    EXPECT_TRUE(nodeA != ZkNode::NONE);
    EXPECT_EQ(copy.getNode(), &a);
}

TEST_F(NodeTest, NameComesFromTheInstalledInterface)
{
    std::string name = "wheel node";
    const ZkNode node(&name);

    // The default interface warns and has no access to the name; the null
    // handle never asks it.
    EXPECT_EQ(ZkNode::NONE.getName(), "InvalidNode");
    EXPECT_TRUE(messages.warnings.empty());
    EXPECT_EQ(node.getName(), "NoAccessToName");
    ASSERT_EQ(messages.warnings.size(), 1u);
    EXPECT_EQ(messages.warnings[0],
              "ZkNodeInterface: default implementation of getName() is used. You may want to create and register a "
              "concrete class with ZK_GRAPHICS_REGISTER_NODE_INTERFACE for your own implentation.\n");

    NamingInterface host;
    Zk::ZkGraphics::getNodeInterfaceInternal() = &host;
    EXPECT_EQ(&Zk::ZkGraphics::getNodeInterface(), &host);
    EXPECT_EQ(node.getName(), "wheel node");
    EXPECT_EQ(ZkNode::NONE.getName(), "InvalidNode");

    // Registering null falls back to the default interface instead of failing.
    Zk::ZkGraphics::getNodeInterfaceInternal() = nullptr;
    EXPECT_EQ(node.getName(), "NoAccessToName");
    EXPECT_EQ(messages.warnings.size(), 2u);
}

} // namespace

} // namespace test_node
