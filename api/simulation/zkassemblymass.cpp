// Mass, centre of mass and bounds of an assembly tree; freezing it and
// putting its parts in one solver group.

#include <cfloat>
#include <cmath>

#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassemblybase.h"
#include "api/simulation/zkentity.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

// The parts that carry mass in the queries: exactly ZkPart (a class derived
// from it keeps its own account) and moved by the dynamics. The control
// asked for counts, not the internal one, so a frozen part still weighs.
const ZkPart *weighingPart(const ZkEntity *e)
{
    if (!e->isOfExactClassType(ZkPart::getStaticClassType()) || e->getControl() != ZkEntity::kControlDynamic)
        return nullptr;
    return static_cast<const ZkPart *>(e);
}

void emptyBox(ZkReal min[3], ZkReal max[3])
{
    for (int k = 0; k < 3; ++k) {
        min[k] = DBL_MAX;
        max[k] = -DBL_MAX;
    }
}

void mergeBox(ZkReal min[3], ZkReal max[3], const ZkReal lo[3], const ZkReal hi[3])
{
    for (int k = 0; k < 3; ++k) {
        min[k] = std::fmin(min[k], lo[k]);
        max[k] = std::fmax(max[k], hi[k]);
    }
}

// Centre and corner distance of a box found, or radius 0 and false.
bool radiusOfBox(bool found, const ZkReal lo[3], const ZkReal hi[3], ZkReal center[3], ZkReal *radius, ZkReal min[3],
                 ZkReal max[3])
{
    if (!found) {
        if (radius)
            *radius = 0.0;
        return false;
    }
    ZkReal r2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        const ZkReal c = 0.5 * (lo[k] + hi[k]);
        if (center)
            center[k] = c;
        r2 += (hi[k] - c) * (hi[k] - c);
    }
    if (radius)
        *radius = std::sqrt(r2);
    if (min && max)
        for (int k = 0; k < 3; ++k) {
            min[k] = lo[k];
            max[k] = hi[k];
        }
    return true;
}

} // namespace

// ---- mass ----

ZkReal ZkAssemblyBase::getMassSelf() const
{
    ZkReal m = 0.0;
    for (size_t i = 0; i < mEntities.size(); ++i)
        if (const ZkPart *p = weighingPart(mEntities[i]))
            m += p->getMass();
    return m;
}

ZkReal ZkAssemblyBase::getMass() const
{
    ZkReal m = getMassSelf();
    for (size_t i = 0; i < mAssemblies.size(); ++i)
        m += mAssemblies[i]->getMass();
    return m;
}

ZkVector3 ZkAssemblyBase::getCOMPositionSelf(ZkReal *mass)
{
    // c = sum m_i p_i / sum m_i over the weighing parts.
    ZkVector3 c;
    ZkReal M = 0.0;
    for (size_t i = 0; i < mEntities.size(); ++i) {
        const ZkPart *p = weighingPart(mEntities[i]);
        if (!p)
            continue;
        const ZkReal m = p->getMass();
        ZkReal pos[3];
        p->getCOMPosition(pos);
        c += m * ZkVector3(pos);
        M += m;
    }
    if (M != 0.0)
        c *= 1.0 / M;
    if (mass)
        *mass = M;
    return c;
}

ZkVector3 ZkAssemblyBase::getCOMPosition(ZkReal *mass)
{
    // Back to the first moment, add each sub-tree's, divide once.
    ZkReal M = 0.0;
    ZkVector3 c = getCOMPositionSelf(&M);
    c *= M;
    for (size_t i = 0; i < mAssemblies.size(); ++i) {
        ZkReal Ms = 0.0;
        const ZkVector3 cs = mAssemblies[i]->getCOMPosition(&Ms);
        M += Ms;
        c += cs * Ms;
    }
    if (M != 0.0)
        c *= 1.0 / M;
    if (mass)
        *mass = M;
    return c;
}

// ---- bounds ----

bool ZkAssemblyBase::getBBoxSelf(ZkReal min[3], ZkReal max[3]) const
{
    emptyBox(min, max);
    bool any = false;
    for (size_t i = 0; i < mEntities.size(); ++i) {
        const ZkEntity *e = mEntities[i];
        if (e->getType() != ZkEntity::kPartType || e->getCollisionGeometryCount() < 1)
            continue;
        ZkReal lo[3], hi[3];
        if (!e->getBoundingBox(lo, hi))
            continue;
        mergeBox(min, max, lo, hi);
        any = true;
    }
    return any;
}

bool ZkAssemblyBase::getBBox(ZkReal min[3], ZkReal max[3]) const
{
    bool any = getBBoxSelf(min, max);
    for (size_t i = 0; i < mAssemblies.size(); ++i) {
        // An empty sub-tree answers +-DBL_MAX, which merges as nothing.
        ZkReal lo[3], hi[3];
        any = mAssemblies[i]->getBBox(lo, hi) || any;
        mergeBox(min, max, lo, hi);
    }
    return any;
}

bool ZkAssemblyBase::getBRadiusSelf(ZkReal center[3], ZkReal *radius, ZkReal min[3], ZkReal max[3]) const
{
    ZkReal lo[3], hi[3];
    const bool found = getBBoxSelf(lo, hi);
    return radiusOfBox(found, lo, hi, center, radius, min, max);
}

bool ZkAssemblyBase::getBRadius(ZkReal center[3], ZkReal *radius, ZkReal min[3], ZkReal max[3]) const
{
    ZkReal lo[3], hi[3];
    const bool found = getBBox(lo, hi);
    return radiusOfBox(found, lo, hi, center, radius, min, max);
}

// ---- freezing ----

void ZkAssemblyBase::freeze(bool frozen)
{
    for (size_t i = 0; i < mEntities.size(); ++i)
        mEntities[i]->freeze(frozen);
    for (size_t i = 0; i < mAssemblies.size(); ++i)
        mAssemblies[i]->freeze(frozen);
}

ZkAssemblyBase::EnumFreezeState ZkAssemblyBase::getFreezeState() const
{
    bool frozen = false, free = false;
    for (size_t i = 0; i < mEntities.size(); ++i) {
        (mEntities[i]->isFrozen() ? frozen : free) = true;
        if (frozen && free)
            return kFreezeMixed;
    }
    for (size_t i = 0; i < mAssemblies.size(); ++i) {
        switch (mAssemblies[i]->getFreezeState()) {
        case kFreezeMixed:
            return kFreezeMixed;
        case kFreezeAll:
            frozen = true;
            break;
        default:
            // An empty sub-tree answers 0 as well: it counts as unfrozen.
            free = true;
            break;
        }
        if (frozen && free)
            return kFreezeMixed;
    }
    return frozen ? kFreezeAll : kFreezeNone;
}

// ---- solver groups ----

void ZkAssemblyBase::applySolverGroup(int group)
{
    if (group < 0) {
#if defined(ZK_DEBUG)
        ZkFatalError(0, "ZkAssemblyBase::applySolverGroup: grouping index must be larger or equal to 0.\n");
#else
        ZkWarning(0, "ZkAssemblyBase::applySolverGroup: grouping index must be larger or equal to 0.\n");
#endif
        return;
    }
    for (size_t i = 0; i < mEntities.size(); ++i)
        if (mEntities[i]->getType() == ZkEntity::kPartType)
            static_cast<ZkPart *>(mEntities[i])->setSolverGroup(group);
    for (size_t i = 0; i < mAssemblies.size(); ++i)
        mAssemblies[i]->applySolverGroup(group);
}

} // namespace Zk
