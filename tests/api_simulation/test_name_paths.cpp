/*
 * Checks how name-path interfaces map objects of the NameTree fixture (frame, universe, car,
 * wheel, hub, tyre, axle) to singleton interfaces. Both ZkNamePathBaseInterface::find and
 * ZkNamePathRegistry::find are checked, for subclasses and for null. The found interface gives
 * parents, ordered children, children found by class and name, and the chain from an object up to
 * an ancestor. RegistryProbe opens the registry's protected calls so that duplicate registrations
 * and failed unregistrations can be counted.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "api/controllers/zknamepathcontrollerinterface.h"
#include "api/simulation/zknamepathinterface.h"
#include "entity_fixture.h"
#include "name_tree_fixture.h"

namespace test_name_paths {

using namespace Zk;
using entity_fixture::Capture;
using name_tree_fixture::HostPart;
using name_tree_fixture::NameTree;
using name_tree_fixture::OtherAssembly;

// Opens the registry's protected calls to the tests.
struct RegistryProbe : ZkNamePathRegistry {
    using ZkNamePathRegistry::getMap;
    using ZkNamePathRegistry::registerInterface;
    using ZkNamePathRegistry::unregisterInterface;
};

// These two functions form a registration triple with typeid(ZkFrame). acceptsNothing rejects
// every object.
ZkNamePathBaseInterface &frameGetter() { return ZkNamePathFrameInterface::instance(); }
bool acceptsNothing(ZkBase *) { return false; }

// The alias gives the tests the NamePaths name while reusing the NameTree fixture.
typedef NameTree NamePaths;

TEST_F(NamePaths, FindServesEachClassItsInterface)
{
    OtherAssembly *other = new OtherAssembly;
    HostPart *host = new HostPart(2);
    car->addEntity(host);
    car->addAssembly(other);
    ZkCollisionSensor *sensor = new ZkCollisionSensor;
    car->addEntity(sensor);

    // A host class's type information reaches the library: typeid and
    // dynamic_cast see the derived class through a ZkBase pointer.
    ZkBase *asBase = host;
    // The checks below need these: find is only right if the library sees a host subclass as it
    // is.
    EXPECT_TRUE(typeid(*asBase) == typeid(HostPart));
    EXPECT_EQ(dynamic_cast<ZkPart *>(asBase), host);

    // Each part, including the host subclass, is served by the collision-sensor interface, and an
    // assembly subclass by the assembly interface. Null gets the unknown interface.
    struct Case {
        const char *what;
        ZkBase *object;
        ZkNamePathBaseInterface *expected;
    } cases[] = {
        {"frame", frame, &ZkNamePathFrameInterface::instance()},
        {"universe", universe, &ZkNamePathUniverseInterface::instance()},
        {"assembly", car, &ZkNamePathAssemblyInterface::instance()},
        {"root assembly", universe->getRootAssembly(), &ZkNamePathAssemblyInterface::instance()},
        {"assembly base subclass", other, &ZkNamePathAssemblyInterface::instance()},
        {"sensor", sensor, &ZkNamePathCollisionSensorInterface::instance()},
        {"part", wheel, &ZkNamePathCollisionSensorInterface::instance()},
        {"host part", host, &ZkNamePathCollisionSensorInterface::instance()},
        {"geometry", tyre, &ZkNamePathCollisionGeometryInterface::instance()},
        {"hinge", axle, &ZkNamePathConstraintInterface::instance()},
        {"embedded controller", car->getControllerInterface(), &ZkNamePathControllerInterface::instance()},
        {"null", nullptr, &ZkNameBaseBaseUnknownInterface::instance()},
    };
    for (const Case &c : cases) {
        // Both lookups must return the same singleton.
        EXPECT_EQ(&ZkNamePathBaseInterface::find(c.object), c.expected) << c.what;
        EXPECT_EQ(&ZkNamePathRegistry::find(c.object), c.expected) << c.what;
    }
}

TEST_F(NamePaths, ParentsAndChildrenFollowTheTree)
{
    ZkAssembly *root = universe->getRootAssembly();
    ZkAssembly *inner = new ZkAssembly;
    inner->setName("inner");
    car->addAssembly(inner);

    // The chain runs up to the frame, which has no parent.
    struct Case {
        ZkBase *object;
        ZkBase *parent;
    } cases[] = {{universe, frame}, {root, universe}, {car, root}, {inner, car},
                 {wheel, car},      {tyre, wheel},    {axle, car}, {frame, nullptr}};
    for (const Case &c : cases)
        EXPECT_EQ(ZkNamePathBaseInterface::find(c.object).getParent(c.object), c.parent) << c.object->getName();

    // Entities, constraints, sub-assemblies, then the embedded controller.
    ZkArray<ZkBase *> children;
    // wheel and hub are entities, axle is a constraint and inner is a sub-assembly.
    ZkNamePathBaseInterface::find(car).getChildren(car, children);
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(children[0], wheel);
    EXPECT_EQ(children[1], hub);
    EXPECT_EQ(children[2], axle);
    EXPECT_EQ(children[3], inner);
    EXPECT_EQ(children[4], car->getControllerInterface());

    // An interface asked about an object of another class knows nothing of it.
    children.clear();
    // Both ask an interface about an object of a class it does not serve.
    ZkNamePathFrameInterface::instance().getChildren(car, children);
    EXPECT_TRUE(children.empty());
    EXPECT_EQ(ZkNamePathConstraintInterface::instance().getParent(wheel), nullptr);
}

TEST_F(NamePaths, FindChildByNamesPrefersTheExactClass)
{
    // findChild takes the parent, a class name and a child name.
    ZkAssembly *root = universe->getRootAssembly();
    ZkNamePathBaseInterface &assemblies = ZkNamePathBaseInterface::find(root);
    // A former class name finds the assembly of the class that replaced it.
    EXPECT_EQ(assemblies.findChild(root, "ZkMechanism", "car"), car);

    // The part "arm" is listed before the assembly "arm" (entities first).
    ZkPart *armPart = new ZkPart;
    armPart->setName("arm");
    car->addEntity(armPart);
    ZkAssembly *armAssembly = new ZkAssembly;
    armAssembly->setName("arm");
    car->addAssembly(armAssembly);
    // An exact class wins, ZkMechanism counts as ZkAssembly, and an unknown class falls back to
    // the first match listed. Names must match exactly: "Arm" and "" find nothing.
    EXPECT_EQ(assemblies.findChild(car, "ZkAssembly", "arm"), armAssembly);
    EXPECT_EQ(assemblies.findChild(car, "ZkMechanism", "arm"), armAssembly);
    EXPECT_EQ(assemblies.findChild(car, "ZkPart", "arm"), armPart);
    EXPECT_EQ(assemblies.findChild(car, "ZkSomethingElse", "arm"), armPart);
    EXPECT_EQ(assemblies.findChild(car, "ZkPart", "Arm"), nullptr);
    EXPECT_EQ(assemblies.findChild(car, "ZkPart", ""), nullptr);
}

TEST_F(NamePaths, ChainToAPartRunsUpToTheChildOfTheParent)
{
    // The path runs from the target up to the child of the starting object, so frame itself is not
    // in it.
    ZkArray<ZkBase *> path;
    ASSERT_TRUE(ZkNamePathBaseInterface::find(frame).findChild(path, frame, wheel));
    ASSERT_EQ(path.size(), 4u);
    EXPECT_EQ(path[0], wheel);
    EXPECT_EQ(path[1], car);
    EXPECT_EQ(path[2], universe->getRootAssembly());
    EXPECT_EQ(path[3], universe);

    // Not below: false, path unchanged.
    ZkPart *loose = new ZkPart;
    // A target not below the start, a null start and a null target all return false and leave the
    // path's 4 entries as they are.
    EXPECT_FALSE(ZkNamePathBaseInterface::find(car).findChild(path, car, loose));
    EXPECT_FALSE(ZkNamePathBaseInterface::find(car).findChild(path, nullptr, wheel));
    EXPECT_FALSE(ZkNamePathBaseInterface::find(car).findChild(path, car, nullptr));
    EXPECT_EQ(path.size(), 4u);
    delete loose;
}

TEST_F(NamePaths, RegistryKeepsDuplicatesAndRefusesUnknownTriples)
{
    ZkArray<ZkNamePathRegistry::Entry> &map = RegistryProbe::getMap();
    const size_t before = map.size();
    EXPECT_EQ(before, 8u);   // and the controllers' entry
    // The same triple is accepted twice and stored as two entries. Each unregister call below
    // removes one of them.
    EXPECT_TRUE(RegistryProbe::registerInterface(typeid(ZkFrame), &frameGetter, &acceptsNothing));
    EXPECT_TRUE(RegistryProbe::registerInterface(typeid(ZkFrame), &frameGetter, &acceptsNothing));
    EXPECT_EQ(map.size(), before + 2);
    EXPECT_TRUE(RegistryProbe::unregisterInterface(typeid(ZkFrame), &frameGetter, &acceptsNothing));
    EXPECT_TRUE(RegistryProbe::unregisterInterface(typeid(ZkFrame), &frameGetter, &acceptsNothing));
    EXPECT_EQ(map.size(), before);

    Capture capture;
    // Neither an unknown type nor the already removed triple is found. Each failure warns once and
    // leaves the map unchanged.
    EXPECT_FALSE(RegistryProbe::unregisterInterface(typeid(int), &frameGetter, &acceptsNothing));
    EXPECT_FALSE(RegistryProbe::unregisterInterface(typeid(ZkFrame), &frameGetter, &acceptsNothing));
    ASSERT_EQ(capture.warnings.size(), 2u);
    EXPECT_TRUE(capture.hasWarning("Could not find registered factory for type "));
    EXPECT_EQ(map.size(), before);
    // After the extra entries are gone, find still returns the frame interface.
    EXPECT_EQ(&ZkNamePathBaseInterface::find(frame), &ZkNamePathFrameInterface::instance());
}

} // namespace test_name_paths
