/*
 * Drives the generic triangle subscriber's visitNode, visitMaterial and acceptTriangle callbacks
 * to check its node, texture and bounding-box filters and material rules. The fixture installs a
 * node interface that names each node by the std::string its pointer holds, so paths can be built
 * from local strings. SetUp installs it and TearDown puts the earlier interface back. Each helper
 * first sets the material out-parameter to kUntouched, so a test can tell a material the
 * subscriber assigned from one it left alone. Copying, clearing and patterns that fail to compile
 * or run away are covered as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "api/collision/zkgenerictrianglesubscriber.h"
#include "api_collision/bridge_scene.h"

namespace test_trianglesubscriber {

namespace {

using namespace Zk;
using bridge_scene::Messages;

// Names nodes by the text they point to.
class NamingInterface : public ZkNodeInterface {
public:
    // Every node handed to this interface must point to a live std::string, as the nodes built in
    // visit do.
    std::string getName(ZkNode node) override { return *static_cast<std::string *>(node.getNode()); }
};

// Materials are only compared, never read: any distinct addresses do.
ZkMaterial *const kFirst = reinterpret_cast<ZkMaterial *>(0x10);
ZkMaterial *const kSecond = reinterpret_cast<ZkMaterial *>(0x20);
ZkMaterial *const kUntouched = reinterpret_cast<ZkMaterial *>(0x30);

class SubscriberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // getNodeInterfaceInternal returns an assignable reference; the old value is kept so
        // TearDown can restore it for later tests.
        previous = ZkGraphics::getNodeInterfaceInternal();
        ZkGraphics::getNodeInterfaceInternal() = &naming;
    }
    void TearDown() override { ZkGraphics::getNodeInterfaceInternal() = previous; }

    // visitNode on a path ending in a node of that name; the material the
    // subscriber leaves in the out-parameter (kUntouched when none).
    ZkTriangleSubscriber::eResult visit(ZkTriangleSubscriber &s, std::string name, ZkMaterial **material)
    {
        // The path holds addresses of these locals, so it is valid only for the visitNode call
        // below; name is taken by value so its address is a private copy.
        std::string root = "root";
        ZkArray<ZkNode> path;
        path.push_back(ZkNode(&root));
        path.push_back(ZkNode(&name));
        *material = kUntouched;
        return s.visitNode(path, material);
    }
    ZkTriangleSubscriber::eResult texture(ZkTriangleSubscriber &s, const std::string &name, ZkMaterial **material)
    {
        ZkTriangleSubscriber::MaterialProperties properties;
        properties.mTextureName = name;
        *material = kUntouched;
        return s.visitMaterial(properties, material);
    }
    bool triangle(ZkTriangleSubscriber &s, const ZkVector3 &a, const ZkVector3 &b, const ZkVector3 &c,
                  ZkMaterial **material)
    {
        *material = kUntouched;
        // A default TriangleAccessData: these tests only probe the three corners.
        return s.acceptTriangle(ZkTriangleSubscriber::TriangleAccessData(), a, b, c, material);
    }

    NamingInterface naming;
    ZkNodeInterface *previous = nullptr;
};

const ZkTriangleSubscriber::eResult kAccept = ZkTriangleSubscriber::kAccept;
const ZkTriangleSubscriber::eResult kReject = ZkTriangleSubscriber::kReject;

TEST_F(SubscriberTest, NodeRejectFilterMatchesTheWholeNameAndRulesSearchAnywhereFirstWins)
{
    ZkGenericTriangleSubscriber s;
    ZkMaterial *m = nullptr;
    // A reject filter of "wheel" rejects "wheel" but accepts "wheel2", so the filter must match
    // the whole name; a rejection leaves the material alone.
    s.setNodeRejectFilter("wheel");
    EXPECT_EQ(visit(s, "wheel", &m), kReject);
    EXPECT_EQ(visit(s, "wheel2", &m), kAccept);
    EXPECT_EQ(m, kUntouched);

    // "rocky" contains both "rock" and "ro" and gets kFirst because that rule came first;
    // "big_road" contains only "ro" and gets kSecond; "grass" matches neither.
    s.addNodeToMaterialRule("rock", kFirst);
    s.addNodeToMaterialRule("ro", kSecond);
    EXPECT_EQ(visit(s, "rocky", &m), kAccept);
    EXPECT_EQ(m, kFirst);
    EXPECT_EQ(visit(s, "big_road", &m), kAccept);
    EXPECT_EQ(m, kSecond);
    EXPECT_EQ(visit(s, "grass", &m), kAccept);
    EXPECT_EQ(m, kUntouched);

    // The base subscriber accepts everything and assigns nothing.
    struct Base : ZkTriangleSubscriber {
    } base;
    EXPECT_EQ(visit(base, "wheel", &m), kAccept);
    EXPECT_EQ(m, kUntouched);
    EXPECT_TRUE(triangle(base, ZkVector3(0, 0, 0), ZkVector3(1, 0, 0), ZkVector3(0, 1, 0), &m));
    // The base subscriber asks for level of detail -1; useMinimumLevelOfDetail below changes it to
    // 0.
    EXPECT_EQ(base.getDesiredLevelOfDetail(ZkNode(), ZkArray<ZkTriangleSubscriber::ChildLODNodeData>()), -1);
}

TEST_F(SubscriberTest, TextureFilterSearchesAnywhereAndKeepsOrRejects)
{
    ZkGenericTriangleSubscriber s;
    ZkMaterial *m = nullptr;
    // With false the filter rejects matching textures; with true it keeps only matching ones and
    // rejects the rest.
    s.setTextureFilter("grass", false);
    EXPECT_EQ(texture(s, "dark_grass_01", &m), kReject);
    EXPECT_EQ(texture(s, "rock_03", &m), kAccept);
    s.setTextureFilter("grass", true);
    EXPECT_EQ(texture(s, "dark_grass_01", &m), kAccept);
    EXPECT_EQ(texture(s, "rock_03", &m), kReject);

    // The end-anchored rule takes "dark_grass_01" before "grass" can; "dark_grass_1" fails it and
    // falls through to kSecond.
    s.addTextureToMaterialRule("_0[0-9]$", kFirst);
    s.addTextureToMaterialRule("grass", kSecond);
    EXPECT_EQ(texture(s, "dark_grass_01", &m), kAccept);
    EXPECT_EQ(m, kFirst);
    EXPECT_EQ(texture(s, "dark_grass_1", &m), kAccept);
    EXPECT_EQ(m, kSecond);
}

TEST_F(SubscriberTest, BoxFilterCountsCornersOnTheFaceAndBoxRulesTakeEitherBoundOrder)
{
    ZkGenericTriangleSubscriber s;
    ZkMaterial *m = nullptr;
    const ZkVector3 far1(10, 10, 10), far2(11, 10, 10);
    // The empty default box filters nothing.
    EXPECT_TRUE(triangle(s, far1, far2, ZkVector3(10, 11, 10), &m));
    EXPECT_EQ(m, kUntouched);

    const ZkBoundingBox box(ZkVector3(0, 0, 0), ZkVector3(1, 1, 1));
    // True keeps triangles with a corner in the box, bounds included: x = 1 counts, 1 + 1e-12 does
    // not. False rejects exactly those triangles.
    s.setBoundingBoxFilter(box, true);
    // One corner exactly on the face x = 1 touches the box.
    EXPECT_TRUE(triangle(s, ZkVector3(1, 0.5, 0.5), far1, far2, &m));
    EXPECT_FALSE(triangle(s, ZkVector3(1 + 1e-12, 0.5, 0.5), far1, far2, &m));
    s.setBoundingBoxFilter(box, false);
    EXPECT_FALSE(triangle(s, ZkVector3(1, 0.5, 0.5), far1, far2, &m));
    EXPECT_TRUE(triangle(s, far1, far2, ZkVector3(10, 11, 10), &m));

    // Bounds given max first on x; the first rule holding a corner wins.
    s.addBoundingBoxToMaterialRule(ZkBoundingBox(ZkVector3(12, 9, 9), ZkVector3(9, 12, 12)), kFirst);
    s.addBoundingBoxToMaterialRule(ZkBoundingBox(ZkVector3(9, 9, 9), ZkVector3(20, 20, 20)), kSecond);
    EXPECT_TRUE(triangle(s, far1, far2, ZkVector3(10, 11, 10), &m));
    EXPECT_EQ(m, kFirst);
    EXPECT_TRUE(triangle(s, ZkVector3(15, 15, 15), ZkVector3(16, 15, 15), ZkVector3(15, 16, 15), &m));
    EXPECT_EQ(m, kSecond);
}

TEST_F(SubscriberTest, ClearAndCopyGiveTheSettingsOfANewOrTheCopiedSubscriber)
{
    ZkGenericTriangleSubscriber s;
    s.setNodeRejectFilter("wheel");
    s.addNodeToMaterialRule("rock", kFirst);
    s.setTextureFilter("grass", false);
    s.addTextureToMaterialRule("sand", kSecond);
    s.setBoundingBoxFilter(ZkBoundingBox(ZkVector3(0, 0, 0), ZkVector3(1, 1, 1)), true);
    s.addBoundingBoxToMaterialRule(ZkBoundingBox(ZkVector3(0, 0, 0), ZkVector3(1, 1, 1)), kFirst);
    s.useMinimumLevelOfDetail();

    const ZkGenericTriangleSubscriber copy(s);
    ZkGenericTriangleSubscriber assigned;
    assigned = s;
    ZkGenericTriangleSubscriber fresh;
    ZkGenericTriangleSubscriber cleared(s);
    cleared.clear();

    const ZkVector3 in(0.5, 0.5, 0.5), out(5, 5, 5);
    const ZkArray<ZkTriangleSubscriber::ChildLODNodeData> children;
    // const_cast lets the const copy share this array; the probes call non-const methods.
    ZkGenericTriangleSubscriber *copies[] = {const_cast<ZkGenericTriangleSubscriber *>(&copy), &assigned};
    for (ZkGenericTriangleSubscriber *c : copies) {
        ZkMaterial *m = nullptr;
        EXPECT_EQ(visit(*c, "wheel", &m), kReject);
        EXPECT_EQ(visit(*c, "rocky", &m), kAccept);
        EXPECT_EQ(m, kFirst);
        EXPECT_EQ(texture(*c, "grass", &m), kReject);
        EXPECT_EQ(texture(*c, "sand", &m), kAccept);
        EXPECT_EQ(m, kSecond);
        // All three corners at (5, 5, 5) lie outside the unit box and are dropped; one corner at
        // 0.5 keeps the triangle, and the box rule assigns kFirst.
        EXPECT_FALSE(triangle(*c, out, out, out, &m));
        EXPECT_TRUE(triangle(*c, in, out, out, &m));
        EXPECT_EQ(m, kFirst);
        EXPECT_EQ(c->getDesiredLevelOfDetail(ZkNode(), children), 0);
    }
    // Cleared: every probe answers as a new subscriber does.
    for (ZkGenericTriangleSubscriber *c : {&fresh, &cleared}) {
        ZkMaterial *m = nullptr;
        EXPECT_EQ(visit(*c, "wheel", &m), kAccept);
        EXPECT_EQ(visit(*c, "rocky", &m), kAccept);
        EXPECT_EQ(m, kUntouched);
        EXPECT_EQ(texture(*c, "grass", &m), kAccept);
        EXPECT_EQ(texture(*c, "sand", &m), kAccept);
        EXPECT_EQ(m, kUntouched);
        EXPECT_TRUE(triangle(*c, out, out, out, &m));
        EXPECT_TRUE(triangle(*c, in, out, out, &m));
        EXPECT_EQ(m, kUntouched);
        EXPECT_EQ(c->getDesiredLevelOfDetail(ZkNode(), children), -1);
    }
}

// Patterns may come from a host's files: a syntax error or a match past the
// regex library's complexity limit warns once per pattern and counts as no
// match; the next rule still gets its turn.
TEST_F(SubscriberTest, BrokenAndRunawayPatternsWarnOnceAndMatchNothing)
{
    // The nested repetition, with a final 'b' that prevents any match, forces the matcher to try
    // very many ways of splitting the run of a's.
    const std::string runaway = "(a+)+$";
    const std::string fortyCharacters = std::string(39, 'a') + "b";
    struct Case {
        std::string pattern, subject;
    } cases[] = {{"(", "rocky"}, {runaway, fortyCharacters}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        Messages messages;
        ZkGenericTriangleSubscriber s;
        ZkMaterial *m = nullptr;
        s.setNodeRejectFilter(c.pattern);
        s.addNodeToMaterialRule(c.pattern, kFirst);
        // "." matches any non-empty name, so kSecond shows the broken rule counted as no match and
        // the next rule still ran.
        s.addNodeToMaterialRule(".", kSecond);
        // Three rounds, plus four uses of the pattern (reject filter, node rule and both texture
        // modes), must still yield exactly one warning.
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(visit(s, c.subject, &m), kAccept);
            EXPECT_EQ(m, kSecond);
        }
        s.setTextureFilter(c.pattern, true);
        // A pattern that matches nothing makes keep mode reject and reject mode accept.
        EXPECT_EQ(texture(s, c.subject, &m), kReject);
        s.setTextureFilter(c.pattern, false);
        EXPECT_EQ(texture(s, c.subject, &m), kAccept);
        ASSERT_EQ(messages.warnings.size(), 1u);
        // The single warning quotes the pattern in single quotes and names the subscriber class.
        EXPECT_NE(messages.warnings[0].find("'" + c.pattern + "'"), std::string::npos) << messages.warnings[0];
        EXPECT_NE(messages.warnings[0].find("ZkGenericTriangleSubscriber: "), std::string::npos);
        EXPECT_TRUE(messages.fatals.empty());
    }
}

} // namespace

} // namespace test_trianglesubscriber
