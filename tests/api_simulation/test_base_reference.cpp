#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "api/simulation/zkbasereference.h"
#include "api/simulation/zknamepathinterface.h"
#include "entity_fixture.h"
#include "name_tree_fixture.h"

namespace test_base_reference {

using namespace Zk;
using entity_fixture::Capture;
using name_tree_fixture::NameTree;

// The alias gives these tests their own suite name while they keep NameTree's objects.
typedef NameTree BaseReferences;

// Each level below the frame adds a type token and a name: universe U, the root assembly, the car
// assembly, then the wheel part.
const char kWheelPath[] = "base:///ZkUniverse/U/ZkAssembly/rootMechanism/ZkAssembly/car/ZkPart/wheel";

TEST_F(BaseReferences, PathOfAnObjectNamesEachLevelBelowTheRoot)
{
    // Only the levels below the root are written, so tyre's path starts at its part when car is
    // the root, and axle's path starts at the root assembly when the universe is the root.
    EXPECT_EQ(ZkBaseReference(wheel, frame, true).getPath(), kWheelPath);
    EXPECT_EQ(ZkBaseReference(tyre, car, true).getPath(), "base:///ZkPart/wheel/ZkCollisionGeometry/tyre");
    EXPECT_EQ(ZkBaseReference(axle, universe, true).getPath(),
              "base:///ZkAssembly/rootMechanism/ZkAssembly/car/ZkHinge/axle");
    // A null object gives the null path whatever the root.
    EXPECT_EQ(ZkBaseReference(nullptr, frame, true).getPath(), "null");
    ZkArray<ZkBase *> chain;
    // An empty chain also gives the null path.
    EXPECT_EQ(ZkBaseReference(chain).getPath(), "null");
    chain.push_back(wheel);
    chain.push_back(car);
    // The chain is the object followed by its ancestors. Unlike the root of the object
    // constructor, the last entry appears in the path, so wheel then car gives two levels with car
    // first.
    EXPECT_EQ(ZkBaseReference(chain).getPath(), "base:///ZkAssembly/car/ZkPart/wheel");
    EXPECT_EQ(ZkBaseReference::kBasePrefix, "base://");
    EXPECT_EQ(ZkBaseReference::kPathSep, "/");
    EXPECT_EQ(ZkBaseReference::kBaseNullPath, "null");

    // The text constructor resolves the path right away, so getObject is already the wheel.
    ZkBaseReference reference(kWheelPath, nullptr);
    EXPECT_EQ(reference.getObject(), wheel);
    EXPECT_EQ(reference.getRoot(), nullptr);
}

TEST_F(BaseReferences, ResolvesOrRefusesPathsAsWritten)
{
    // Each case gives a text, the object parse must return and the warning it must raise; a null
    // warning means the case must be silent.
    struct Case {
        const char *path;
        ZkBase *expected;
        const char *warning; // null: silent
    } cases[] = {
        {"null", nullptr, nullptr},
        {"base://null", nullptr, nullptr},
        {"#######null", nullptr, nullptr},
        {"base:/", nullptr, "Path is too short... missing prefix?"},
        {"", nullptr, "Path is too short"},
        {"nul", nullptr, "Path is too short"},
        {"base://", frame, nullptr},
        {"base:///ZkUniverse", frame, nullptr},
        // The prefix is not checked, only skipped.
        {"xxxxxxx/ZkUniverse/U", universe, nullptr},
        // Runs of separators give no empty tokens; an odd last token is ignored.
        {"base:////ZkUniverse///U//", universe, nullptr},
        {"base:///ZkUniverse/U/ZkAssembly", universe, nullptr},
        {"base:///ZkUniverse/U/ZkMechanism/rootMechanism/ZkMechanism/car", car, nullptr},
        {kWheelPath, wheel, nullptr},
        {"base:///ZkUniverse/U/ZkAssembly/rootMechanism/ZkAssembly/car/ZkPart/nowhere", nullptr,
         "Could not locate object with path base:///ZkUniverse/U/ZkAssembly/rootMechanism/ZkAssembly/car/ZkPart/nowhere"},
        {"base:///ZkUniverse/%s%n%d/ZkPart/x", nullptr, "Could not locate object with path base:///ZkUniverse/%s%n%d"},
    };
    // The first seven characters are skipped whatever they are, so "#######null" reads as the null
    // path. The ZkMechanism case resolves to car, which shows that children are picked by name and
    // type tokens are not matched against the objects' types.
    for (const Case &c : cases) {
        // A fresh Capture for each case keeps one text's warnings out of the next one's checks.
        Capture capture;
        ZkBaseReference reference(c.path, nullptr);
        // byName starts true so that the silent cases prove parse clears it when no name fallback
        // was used.
        bool byName = true;
        // parse stores what it returns, so getObject must give the same object.
        EXPECT_EQ(reference.parse(nullptr, &byName), c.expected) << c.path;
        EXPECT_EQ(reference.getObject(), c.expected) << c.path;
        if (c.warning) {
            EXPECT_TRUE(capture.hasWarning(c.warning)) << c.path;
        } else {
            // The streamed text is only built when the check fails, that is when warnings is not
            // empty, so front() then has an element to show.
            EXPECT_TRUE(capture.warnings.empty()) << c.path << ": " << capture.warnings.front();
            EXPECT_FALSE(byName) << c.path;
        }
    }
    // A null text is the empty path.
    Capture capture;
    // The cast selects the text constructor.
    EXPECT_EQ(ZkBaseReference(static_cast<const char *>(nullptr), nullptr).getObject(), nullptr);
    EXPECT_TRUE(capture.hasWarning("Path is too short"));
}

TEST_F(BaseReferences, OnlyTheFirstStepFallsBackOnTheAssemblyName)
{
    // "car" is not a child of the frame, but an assembly of that name exists.
    ZkBaseReference first("base:///ZkAssembly/car/ZkPart/wheel", nullptr);
    // Starts false so that the result below shows parse setting the flag.
    bool byName = false;
    // With a null root the first step, car, is not a child of the frame, so it is looked up by
    // assembly name, and the remaining steps are walked below car.
    EXPECT_EQ(first.parse(nullptr, &byName), wheel);
    EXPECT_TRUE(byName);

    // The flag is set whatever the name map answers.
    Capture capture;
    ZkBaseReference missing("base:///ZkAssembly/truck", nullptr);
    // The fallback still fails when no assembly is named truck, and parse reports null with a
    // warning.
    EXPECT_EQ(missing.parse(nullptr, &byName), nullptr);
    // The flag only records that the fallback was tried.
    EXPECT_TRUE(byName);
    EXPECT_TRUE(capture.hasWarning("Could not locate object"));

    // At the second level "car" is no child of the universe: no fallback.
    ZkBaseReference deeper("base:///ZkUniverse/U/ZkAssembly/car", nullptr);
    // Here the failure comes after the first step, so no fallback is tried and the flag is
    // cleared.
    EXPECT_EQ(deeper.parse(nullptr, &byName), nullptr);
    EXPECT_FALSE(byName);

    // Relative to another root the same text resolves below that root.
    ZkBaseReference relative("base:///ZkPart/wheel", nullptr);
    // Passing a root to parse replaces the root, and the walk starts below car.
    EXPECT_EQ(relative.parse(car, &byName), wheel);
    EXPECT_FALSE(byName);
    EXPECT_EQ(relative.getRoot(), car);
}

TEST_F(BaseReferences, ObjectOutsideTheRootHasNoPath)
{
    // A second universe in the same frame is a valid root that does not hold the wheel.
    ZkUniverse *other = new ZkUniverse;
    frame->addUniverse(other);
    {
        Capture capture;
        // With the third argument false, a root that does not hold the object gives an empty path
        // and no warning. The object itself as root, or a null root, gives an empty path as well.
        EXPECT_EQ(ZkBaseReference(wheel, other, false).getPath(), "");
        EXPECT_EQ(ZkBaseReference(wheel, wheel, false).getPath(), "");
        EXPECT_EQ(ZkBaseReference(wheel, nullptr, false).getPath(), "");
        EXPECT_TRUE(capture.warnings.empty());
    }
    Capture capture;
    // With the third argument true the same failure warns and names the object, and the object is
    // still kept.
    ZkBaseReference reference(wheel, other, true);
    EXPECT_EQ(reference.getPath(), "");
    EXPECT_EQ(reference.getObject(), wheel);
    EXPECT_TRUE(capture.hasWarning("ZkBaseReference: No path found for wheel."));
}

TEST_F(BaseReferences, IntegrityAcceptsTwinNamesOfDifferentTypesOnly)
{
    // A null root passes.
    EXPECT_TRUE(ZkBaseReference::validateChildNameIntegrity(nullptr));
    ZkPart *armPart = new ZkPart;
    armPart->setName("arm");
    // A part and an assembly under car share the name "arm"; as the next check shows, twins of
    // different types are accepted.
    car->addEntity(armPart);
    ZkAssembly *armAssembly = new ZkAssembly;
    armAssembly->setName("arm");
    car->addAssembly(armAssembly);
    {
        Capture capture;
        EXPECT_TRUE(ZkBaseReference::validateChildNameIntegrity(frame));
        EXPECT_TRUE(capture.warnings.empty());
    }
    // The twin sits two levels down: the walk reaches it from the frame.
    ZkPart *secondArm = new ZkPart;
    // A second part named "arm" gives car two children of the same type and name.
    secondArm->setName("arm");
    car->addEntity(secondArm);
    Capture capture;
    // From the frame, the check walks down two levels to car and fails there; from car it fails
    // directly.
    EXPECT_FALSE(ZkBaseReference::validateChildNameIntegrity(frame));
    EXPECT_FALSE(ZkBaseReference::validateChildNameIntegrity(car));
    // Below armAssembly there are no twins, so the check passes.
    EXPECT_TRUE(ZkBaseReference::validateChildNameIntegrity(armAssembly));
    EXPECT_TRUE(capture.hasWarning(
        "ZkBaseReference::validateChildNameIntegrity: ZkBase named carhas more than one child named arm.\n"));
}

// Random trees of universes, assemblies, parts, geometries and hinges with
// unique names: every object's reference, from the frame and from its
// universe, resolves back to the object.
TEST_F(BaseReferences, EveryObjectOfRandomTreesRoundTrips)
{
    // A fixed seed gives the same trees on every run.
    std::mt19937 random(74);
    std::vector<ZkBase *> objects;
    std::vector<std::pair<ZkBase *, ZkUniverse *>> owned;
    int serial = 0;
    // The shared serial number makes every name unique across all universes, which the round trip
    // needs because children are found by name.
    auto name = [&](const char *kind) { return std::string(kind) + "_" + std::to_string(serial++); };
    for (int u = 0; u < 3; ++u) {
        ZkUniverse *world = new ZkUniverse(60, 300);
        world->setName(name("world").c_str());
        frame->addUniverse(world);
        objects.push_back(world);
        // The root assembly is added to the list so its own path is checked too.
        objects.push_back(world->getRootAssembly());
        std::vector<ZkAssembly *> assemblies{world->getRootAssembly()};
        for (int a = 0; a < 6; ++a) {
            ZkAssembly *assembly = new ZkAssembly;
            assembly->setName(name("asm").c_str());
            // Each new assembly hangs under a random earlier one, the root assembly included, so
            // the depth of the tree varies.
            assemblies[random() % assemblies.size()]->addAssembly(assembly);
            assemblies.push_back(assembly);
            objects.push_back(assembly);
        }
        std::vector<ZkPart *> parts;
        for (int p = 0; p < 10; ++p) {
            ZkPart *part = new ZkPart(1);
            part->setName(name("part").c_str());
            // Each part gets zero to two named geometries before it joins an assembly.
            for (unsigned g = random() % 3; g > 0; --g) {
                ZkCollisionGeometry *cg = part->addGeometry(new ZkBox(1, 1, 1), nullptr, nullptr, 1);
                cg->setName(name("cg").c_str());
                objects.push_back(cg);
            }
            assemblies[random() % assemblies.size()]->addEntity(part);
            parts.push_back(part);
            objects.push_back(part);
        }
        for (int c = 0; c < 5; ++c) {
            const ZkReal pivot[3] = {0, 0, 0}, axis[3] = {1, 0, 0};
            ZkHinge *hinge = new ZkHinge(parts[random() % parts.size()], nullptr, pivot, axis);
            hinge->setName(name("hinge").c_str());
            // A hinge goes into a random assembly, which need not be the one holding its part.
            assemblies[random() % assemblies.size()]->addConstraint(hinge);
            objects.push_back(hinge);
        }
    }
    // The Capture is opened after the build, so only warnings from the round trip count.
    Capture capture;
    for (ZkBase *object : objects) {
        ZkBaseReference fromFrame(object, frame, true);
        // The path is read back once with a null root, which starts at the frame, and once with
        // the frame as root.
        ZkBaseReference text(fromFrame.getPath().c_str(), nullptr);
        EXPECT_EQ(text.getObject(), object) << fromFrame.getPath();
        EXPECT_EQ(ZkBaseReference(fromFrame.getPath().c_str(), frame).getObject(), object);
    }
    EXPECT_TRUE(capture.warnings.empty());
    // Unique names mean no assembly has twin children, so the check passes.
    EXPECT_TRUE(ZkBaseReference::validateChildNameIntegrity(frame));
}

TEST_F(BaseReferences, OrderIsAStrictWeakOrdering)
{
    // Null is among the pointers, so null objects and null roots are compared too.
    ZkBase *pointers[] = {nullptr, frame, universe, car, wheel};
    // The texts are the null path, an empty text and two short paths that do not resolve.
    const char *paths[] = {"null", "", "base://a", "base://b"};
    std::vector<ZkBaseReference> references;
    // Every combination of the three members, through the public constructors.
    Capture quiet;
    for (ZkBase *root : pointers)
        for (ZkBase *object : pointers) {
            // Warning is off so that roots which do not hold the object stay silent. This gives 25
            // references.
            ZkBaseReference made(object, root, false); // object and root set, path as found
            references.push_back(made);
        }
    for (const char *path : paths)
        for (ZkBase *root : pointers) {
            ZkBaseReference made(path, nullptr);
            // The root is set after construction, and the object is whatever parse finds, null
            // included. This adds 20 references, for 45 in all.
            made.parse(root, nullptr); // root set, object resolved or null
            references.push_back(made);
        }
    const size_t n = references.size();
    auto less = [&](size_t a, size_t b) { return references[a] < references[b]; };
    auto equivalent = [&](size_t a, size_t b) { return !less(a, b) && !less(b, a); };
    for (size_t a = 0; a < n; ++a) {
        // Irreflexive: no reference is less than itself.
        EXPECT_FALSE(less(a, a));
        for (size_t b = 0; b < n; ++b) {
            // Asymmetric: two references are never each less than the other.
            EXPECT_FALSE(less(a, b) && less(b, a)) << a << " " << b;
            for (size_t c = 0; c < n; ++c) {
                // The checks run over all 45 cubed triples. Both "less" and "equivalent" must be
                // transitive, as std::sort and std::set require.
                EXPECT_FALSE(less(a, b) && less(b, c) && !less(a, c)) << a << " " << b << " " << c;
                EXPECT_FALSE(equivalent(a, b) && equivalent(b, c) && !equivalent(a, c)) << a << " " << b << " " << c;
            }
        }
    }
}

// Seeded random texts: each gives an object or null with a warning (the
// null paths alone are silent), and none upsets the sanitizers.
TEST_F(BaseReferences, RandomPathTextsResolveOrWarn)
{
    // A fixed seed makes the 3000 texts the same on every run.
    std::mt19937 random(20261215);
    // The tokens mix real path pieces, runs of separators, the null word, format-like text, raw
    // bytes, a space and a bare "base:".
    const char *tokens[] = {"/",        "//",     "ZkUniverse", "U",    "ZkAssembly", "rootMechanism",
                            "car",      "ZkPart", "wheel",      "null", "%s%n",       "ZkMechanism",
                            "\xff\x01", " ",      "base:",      "ZkCollisionGeometry", "tyre"};
    const size_t tokenCount = sizeof(tokens) / sizeof(tokens[0]);
    int resolved = 0;
    for (int i = 0; i < 3000; ++i) {
        // About three texts in four start with the prefix.
        std::string path = random() % 4 ? "base://" : "";
        // Each text has from 0 to 23 tokens.
        for (unsigned k = random() % 24; k > 0; --k)
            path += tokens[random() % tokenCount];
        Capture capture;
        bool byName = false;
        ZkBaseReference reference(path.c_str(), nullptr);
        // Half the texts are parsed from the frame and half from the universe.
        ZkBase *object = reference.parse(random() % 2 ? nullptr : universe, &byName);
        // The size check keeps substr from throwing on texts shorter than the seven skipped
        // characters. A text that is null after those characters is the only kind allowed to be
        // silent.
        const bool nullPath = path == "null" || (path.size() >= 7 && path.substr(7) == "null");
        if (object)
            ++resolved;
        EXPECT_TRUE(object || nullPath || !capture.warnings.empty()) << path;
    }
    // At least one text must resolve, so the generator does reach real objects.
    EXPECT_GT(resolved, 0);

    // Deep and long texts.
    std::string deep = "base://";
    // 20000 levels of the same two tokens must still end in null with a warning.
    for (int i = 0; i < 20000; ++i)
        deep += "/ZkAssembly/car";
    Capture capture;
    EXPECT_EQ(ZkBaseReference(deep.c_str(), nullptr).getObject(), nullptr);
    EXPECT_TRUE(capture.hasWarning("Could not locate object"));
    const std::string longName = "base:///ZkUniverse/" + std::string(100000, 'U');
    // One name of 100000 characters finds no child and gives null.
    EXPECT_EQ(ZkBaseReference(longName.c_str(), nullptr).getObject(), nullptr);
}

} // namespace test_base_reference
