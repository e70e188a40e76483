#ifndef ZKNAMEPATHINTERFACE_H
#define ZKNAMEPATHINTERFACE_H

#include <string>

#include "api/foundation/zkarray.h"
#include "api/simulation/zkregistryof.h"

namespace Zk {

class ZkBase;

// The naming tree of the class layer: the frame holds universes, a universe
// its root assembly, an assembly its entities, constraints, sub-assemblies
// and embedded controller, a collision sensor its collision geometries. The
// tree is not stored: for each class a stateless name-path interface tells an
// object's parent and children, and the registry (ZkNamePathRegistry) maps an
// object to the interface of its class. Name paths (ZkBaseReference) walk
// this tree by (class name, object name) pairs.
//
// Each interface first checks the object's class at run time: an object of
// another class has no parent and no children. Each concrete interface
// exists once, created on the first call of its instance() and destroyed
// when the library unloads.
class ZkNamePathBaseInterface {
public:
    ZkNamePathBaseInterface() {}
    // Copying an interface copies nothing: interfaces hold no state.
    ZkNamePathBaseInterface(const ZkNamePathBaseInterface &) {}
    ZkNamePathBaseInterface &operator=(const ZkNamePathBaseInterface &) { return *this; }
    virtual ~ZkNamePathBaseInterface() {}

    // The object's parent in the naming tree; null by default.
    virtual ZkBase *getParent(ZkBase *object);
    // Appends the object's children to children, in tree order; nothing by
    // default.
    virtual void getChildren(ZkBase *object, ZkArray<ZkBase *> &children);

    // The interface serving object (the registry's find; the unknown-class
    // interface for null).
    static ZkNamePathBaseInterface &find(ZkBase *object);

    // A child of parent by class name and object name (exact, case-sensitive
    // comparisons), over this interface's getChildren in order, null children
    // skipped: the first child with that name and that class name; else the
    // first with that name whose class succeeds the given former class name
    // ("ZkMechanism" for "ZkAssembly", ...); else the first with that name,
    // whatever its class; else null.
    ZkBase *findChild(ZkBase *parent, const std::string &className, const std::string &name);

    // Whether target lies below parent. On success appends the chain from
    // target up to the child of parent (deepest first; parent itself not
    // included) to path: target itself when it is a child of parent, else the
    // first child, depth first, below which each child's own interface finds
    // it. On failure path is unchanged and the answer is false. Null parent
    // or target: false.
    bool findChild(ZkArray<ZkBase *> &path, ZkBase *parent, ZkBase *target);

private:
    // Whether a path written with the former class name pathClass accepts an
    // object of class objectClass ("ZkMechanism" accepts "ZkAssembly",
    // "ZkAssemblyBase" the wheeled vehicles, "ZkTrackedVehicleBase" both
    // tracked vehicles); any other pair is refused.
    static bool getValidOldClassName(const std::string &pathClass, const std::string &objectClass);
};

// Fallback for null objects and unregistered classes: no parent, no children.
class ZkNameBaseBaseUnknownInterface : public ZkNamePathBaseInterface {
public:
    static ZkNameBaseBaseUnknownInterface &instance();
};

// ZkFrame: no parent; children: every universe of the frame, in frame order.
class ZkNamePathFrameInterface : public ZkNamePathBaseInterface {
public:
    ZkBase *getParent(ZkBase *object) override;
    void getChildren(ZkBase *object, ZkArray<ZkBase *> &children) override;
    static ZkNamePathFrameInterface &instance();
};

// ZkUniverse: parent the frame (ZkFrame::instance(), which creates it when
// there is none); children: the root assembly, then, in the no-root
// compatibility mode, each sub-assembly of the root assembly.
class ZkNamePathUniverseInterface : public ZkNamePathBaseInterface {
public:
    ZkBase *getParent(ZkBase *object) override;
    void getChildren(ZkBase *object, ZkArray<ZkBase *> &children) override;
    static ZkNamePathUniverseInterface &instance();
};

// ZkAssemblyBase (so ZkAssembly and every other assembly class): parent the
// parent assembly, else the universe (null outside one); children: entities,
// constraints, sub-assemblies, each in insertion order, then the embedded
// composite controller.
class ZkNamePathAssemblyInterface : public ZkNamePathBaseInterface {
public:
    ZkBase *getParent(ZkBase *object) override;
    void getChildren(ZkBase *object, ZkArray<ZkBase *> &children) override;
    static ZkNamePathAssemblyInterface &instance();
};

// ZkCollisionSensor (and every part): parent the sensor's assembly;
// children: its collision geometries by index.
class ZkNamePathCollisionSensorInterface : public ZkNamePathBaseInterface {
public:
    ZkBase *getParent(ZkBase *object) override;
    void getChildren(ZkBase *object, ZkArray<ZkBase *> &children) override;
    static ZkNamePathCollisionSensorInterface &instance();
};

// ZkCollisionGeometry: parent the geometry's entity; no children.
class ZkNamePathCollisionGeometryInterface : public ZkNamePathBaseInterface {
public:
    ZkBase *getParent(ZkBase *object) override;
    static ZkNamePathCollisionGeometryInterface &instance();
};

// ZkConstraint (every joint): parent the constraint's assembly; no children.
class ZkNamePathConstraintInterface : public ZkNamePathBaseInterface {
public:
    ZkBase *getParent(ZkBase *object) override;
    static ZkNamePathConstraintInterface &instance();
};

// The registry of name-path interfaces. At library load one registrar
// registers, in this order: frame, universe, assembly (ZkAssembly),
// collision sensor, collision geometry, assembly base (ZkAssemblyBase, served
// by the assembly interface), constraint; unloading unregisters them. The
// controllers' entry belongs first in that list and comes with the
// controller base class.
typedef ZkRegistryOf<ZkNamePathBaseInterface, ZkNameBaseBaseUnknownInterface> ZkNamePathRegistry;

extern template class ZkRegistryOf<ZkNamePathBaseInterface, ZkNameBaseBaseUnknownInterface>;

} // namespace Zk

#endif
