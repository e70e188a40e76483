#ifndef ZKASSEMBLYPAIRINTERSECT_H
#define ZKASSEMBLYPAIRINTERSECT_H

#include "api/foundation/zkarray.h"

namespace Zk {

class ZkAssemblyBase;
class ZkEntity;
class ZkUniverse;

// Enables or disables collision between the collision sensors of two
// assemblies' trees, or within one tree. Internal to the library: the
// universe connector's assembly-pair toggles use it.
//
// The trees are collected as ranges of the assemblies' entity lists:
// - a and b the same assembly (mode 2): every pair inside its tree, each
//   entity also with itself (the entity toggles ignore that one);
// - disjoint trees (mode 3): every entity of a's tree with every one of b's;
// - b inside a's tree (mode 0) or a inside b's tree (mode 1): the inner tree
//   goes to the second list and is left out of the outer one; both kinds of
//   pair are switched: inside the inner tree, and outer with inner.
class AssemblyPairIntersect {
public:
    AssemblyPairIntersect();

    // Nothing when either is null, a is in no universe or the two are in
    // different universes.
    void apply(ZkAssemblyBase *a, ZkAssemblyBase *b, bool disable);

    int getMode() const { return mMode; }

private:
    typedef std::pair<ZkEntity *const *, ZkEntity *const *> Range;

    // Appends the ranges of tree's entities; the tree `skip` is left out and
    // reported through the answer.
    static bool collect(ZkAssemblyBase *tree, const ZkAssemblyBase *skip, ZkArray<Range> &ranges);
    void applyWithin(bool disable) const;
    void applyAcross(bool disable) const;

    int mMode;
    ZkUniverse *mUniverse;
    ZkArray<Range> mFirst;
    ZkArray<Range> mSecond;
};

} // namespace Zk

#endif
