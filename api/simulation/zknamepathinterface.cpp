/*
 * Implements the per-class name-path interfaces. Each override first casts the object to its class
 * at run time; an object of any other class gets no parent and no children. Otherwise the parent
 * or children are read from the object's own accessors. The child search by target walks the whole
 * tree across classes: at each level it asks the registry (find) for the interface of each child.
 * Each concrete interface is a function-local static, built on the first call of its instance().
 */
#include "api/simulation/zknamepathinterface.h"

#include "api/collision/zkcollisiongeometry.h"
#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkbase.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkassemblybase.h"
#include "api/simulation/zkcollisionsensor.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkuniverse.h"

namespace Zk {

ZkBase *ZkNamePathBaseInterface::getParent(ZkBase *) { return nullptr; }

void ZkNamePathBaseInterface::getChildren(ZkBase *, ZkArray<ZkBase *> &) {}

ZkNamePathBaseInterface &ZkNamePathBaseInterface::find(ZkBase *object) { return ZkNamePathRegistry::find(object); }

bool ZkNamePathBaseInterface::getValidOldClassName(const std::string &pathClass, const std::string &objectClass)
{
    if (pathClass == "ZkTrackedVehicleBase")
        return objectClass == "ZkTrackedVehicleFlexible" || objectClass == "ZkTrackedVehicleRigid";
    if (pathClass == "ZkAssemblyBase")
        return objectClass == "ZkWheeledVehicle" || objectClass == "ZkVehicleBase";
    if (pathClass == "ZkMechanism")
        return objectClass == "ZkAssembly";
    return false;
}

ZkBase *ZkNamePathBaseInterface::findChild(ZkBase *parent, const std::string &className, const std::string &name)
{
    ZkArray<ZkBase *> children;
    // getChildren is virtual, so the candidates come from the interface this is called on. It must
    // be the parent's own interface (as find(parent) gives); the base or unknown interface lists
    // nothing, and the answer is null.
    getChildren(parent, children);
    // Three passes of decreasing strictness: the class as written, a class
    // that replaced a former name, any class.
    for (ZkBase *child : children)
        if (child && name == child->getName() && className == child->getClassName())
            return child;
    // Only reached when no child matches both names. For example, a path step ("ZkMechanism",
    // "arm") finds a ZkAssembly named "arm" here.
    for (ZkBase *child : children)
        if (child && name == child->getName() && getValidOldClassName(className, child->getClassName()))
            return child;
    // Name alone decides here, so when siblings share a name, the earlier passes give the exact or
    // former class priority over plain list order.
    for (ZkBase *child : children)
        if (child && name == child->getName())
            return child;
    return nullptr;
}

bool ZkNamePathBaseInterface::findChild(ZkArray<ZkBase *> &path, ZkBase *parent, ZkBase *target)
{
    if (!parent || !target)
        return false;
    ZkArray<ZkBase *> children;
    getChildren(parent, children);
    // Direct children are all checked before any descent, so a target that is a child of parent is
    // found without recursing.
    for (ZkBase *child : children) {
        if (child == target) {
            path.push_back(target);
            return true;
        }
    }
    for (ZkBase *child : children) {
        // Recursion uses the child's own interface, because this one only knows its own class. The
        // child is pushed after the deeper chain, so the path runs deepest first. Example: frame,
        // universe U, root assembly A, entity E gives path [E, A, U]. Nothing is pushed on
        // failure.
        if (child && find(child).findChild(path, child, target)) {
            path.push_back(child);
            return true;
        }
    }
    return false;
}

ZkNameBaseBaseUnknownInterface &ZkNameBaseBaseUnknownInterface::instance()
{
    static ZkNameBaseBaseUnknownInterface sInstance;
    return sInstance;
}

// ---- frame ----

ZkBase *ZkNamePathFrameInterface::getParent(ZkBase *) { return nullptr; }

void ZkNamePathFrameInterface::getChildren(ZkBase *object, ZkArray<ZkBase *> &children)
{
    ZkFrame *frame = dynamic_cast<ZkFrame *>(object);
    if (!frame)
        return;
    // Universes are taken by index from 0 to count - 1; a count of 0 or less adds none.
    const int count = frame->getUniverseCount();
    for (int i = 0; i < count; ++i)
        children.push_back(frame->getUniverse(i));
}

ZkNamePathFrameInterface &ZkNamePathFrameInterface::instance()
{
    static ZkNamePathFrameInterface sInstance;
    return sInstance;
}

// ---- universe ----

ZkBase *ZkNamePathUniverseInterface::getParent(ZkBase *object)
{
    if (!dynamic_cast<ZkUniverse *>(object))
        return nullptr;
    return ZkFrame::instance();
}

void ZkNamePathUniverseInterface::getChildren(ZkBase *object, ZkArray<ZkBase *> &children)
{
    ZkUniverse *universe = dynamic_cast<ZkUniverse *>(object);
    if (!universe)
        return;
    // Without a root assembly the universe has no children at all, even in compatibility mode.
    ZkAssembly *root = universe->getRootAssembly();
    if (!root)
        return;
    children.push_back(root);
    // In this mode the root's sub-assemblies are also listed directly under the universe. They
    // then appear at two places in the tree, so a name step below the universe can match them.
    if (universe->getNoRootMechanismsCompatibilityMode()) {
        const unsigned count = root->getAssemblyCountBase();
        for (unsigned i = 0; i < count; ++i)
            children.push_back(root->ZkAssemblyBase::getAssembly(i));
    }
}

ZkNamePathUniverseInterface &ZkNamePathUniverseInterface::instance()
{
    static ZkNamePathUniverseInterface sInstance;
    return sInstance;
}

// ---- assembly ----

ZkBase *ZkNamePathAssemblyInterface::getParent(ZkBase *object)
{
    ZkAssemblyBase *assembly = dynamic_cast<ZkAssemblyBase *>(object);
    if (!assembly)
        return nullptr;
    // A nested assembly answers its parent assembly; only a top-level one answers its universe.
    if (assembly->getParent())
        return assembly->getParent();
    return assembly->getUniverse();
}

void ZkNamePathAssemblyInterface::getChildren(ZkBase *object, ZkArray<ZkBase *> &children)
{
    ZkAssemblyBase *assembly = dynamic_cast<ZkAssemblyBase *>(object);
    if (!assembly)
        return;
    const unsigned entities = assembly->getEntityCountBase();
    for (unsigned i = 0; i < entities; ++i)
        children.push_back(assembly->getEntityBase(i));
    const unsigned constraints = assembly->getConstraintCountBase();
    for (unsigned i = 0; i < constraints; ++i)
        children.push_back(assembly->getConstraintBase(i));
    const unsigned assemblies = assembly->getAssemblyCountBase();
    for (unsigned i = 0; i < assemblies; ++i)
        children.push_back(assembly->getAssembly(i));
    // The controller is appended whatever it is, even null; findChild skips null children.
    children.push_back(assembly->getControllerInterface());
}

ZkNamePathAssemblyInterface &ZkNamePathAssemblyInterface::instance()
{
    static ZkNamePathAssemblyInterface sInstance;
    return sInstance;
}

// ---- collision sensor ----

ZkBase *ZkNamePathCollisionSensorInterface::getParent(ZkBase *object)
{
    ZkCollisionSensor *sensor = dynamic_cast<ZkCollisionSensor *>(object);
    return sensor ? sensor->getAssembly() : nullptr;
}

void ZkNamePathCollisionSensorInterface::getChildren(ZkBase *object, ZkArray<ZkBase *> &children)
{
    ZkCollisionSensor *sensor = dynamic_cast<ZkCollisionSensor *>(object);
    if (!sensor)
        return;
    const int count = sensor->getCollisionGeometryCount();
    for (int i = 0; i < count; ++i)
        children.push_back(sensor->getCollisionGeometry(i));
}

ZkNamePathCollisionSensorInterface &ZkNamePathCollisionSensorInterface::instance()
{
    static ZkNamePathCollisionSensorInterface sInstance;
    return sInstance;
}

// ---- collision geometry ----

ZkBase *ZkNamePathCollisionGeometryInterface::getParent(ZkBase *object)
{
    ZkCollisionGeometry *geometry = dynamic_cast<ZkCollisionGeometry *>(object);
    return geometry ? geometry->getEntity() : nullptr;
}

ZkNamePathCollisionGeometryInterface &ZkNamePathCollisionGeometryInterface::instance()
{
    static ZkNamePathCollisionGeometryInterface sInstance;
    return sInstance;
}

// ---- constraint ----

ZkBase *ZkNamePathConstraintInterface::getParent(ZkBase *object)
{
    ZkConstraint *constraint = dynamic_cast<ZkConstraint *>(object);
    return constraint ? constraint->getAssembly() : nullptr;
}

ZkNamePathConstraintInterface &ZkNamePathConstraintInterface::instance()
{
    static ZkNamePathConstraintInterface sInstance;
    return sInstance;
}

} // namespace Zk
