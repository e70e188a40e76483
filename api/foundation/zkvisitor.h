#ifndef ZKVISITOR_H
#define ZKVISITOR_H

namespace Zk {

class ZkUniverse;
class ZkAssemblyBase;
class ZkEntity;
class ZkConstraint;
class ZkGraphicAsset;

// A walk over a universe's tree of assemblies. Each callback answers how the
// walk goes on; every default answers kContinue.
//
// A non-zero answer of beginUniverse or beginAssembly is returned at once:
// that universe's or assembly's content and its end call are skipped. Inside
// an assembly the entities, then the constraints, then the graphic assets,
// then the sub-assemblies are visited; each list's walk ends at the first
// kStop, which is then returned without calling endAssembly (endUniverse for
// the root). Otherwise the walk returns what endAssembly (endUniverse)
// answers. kSkip from an accept call stops nothing.
class ZkVisitor {
public:
    enum ReturnCode { kContinue = 0, kSkip = 1, kStop = 2 };

    virtual ~ZkVisitor() = 0;
    virtual ReturnCode beginUniverse(ZkUniverse *universe);
    virtual ReturnCode endUniverse(ZkUniverse *universe);
    virtual ReturnCode beginAssembly(ZkAssemblyBase *assembly);
    virtual ReturnCode endAssembly(ZkAssemblyBase *assembly);
    virtual ReturnCode acceptEntity(ZkEntity *entity);
    virtual ReturnCode acceptConstraint(ZkConstraint *constraint);
    virtual ReturnCode acceptGraphicAsset(ZkGraphicAsset *asset);
};

} // namespace Zk

#endif
