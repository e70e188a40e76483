/*
 * Keeps the geometries and the density-ordered fluid states a universe updates each step, and
 * offers each geometry the fluids in list order until one reports contact. addFluidState and
 * reorderFluidState keep the densest first, and an owning updater detaches and deletes its states
 * when destroyed. It also holds the composite force function, which forwards to enabled children.
 * Two helpers install the default force functions on a part's geometries or, through a visitor, on
 * every part of a universe.
 */
#include "api/fluids/zkfluidinteractionuniverseupdate.h"

#include <algorithm>

#include "api/collision/zkcompositecollisiongeometry.h"
#include "api/fluids/zkfluidstate.h"
#include "api/foundation/zkvisitor.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

template <typename T> bool listed(const ZkArray<T *> &list, const T *item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Removes only the first match; false when the item is absent.
template <typename T> bool unlist(ZkArray<T *> &list, const T *item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

} // namespace

ZkFluidInteractionUniverseUpdate::ZkFluidInteractionUniverseUpdate(const ZkFluidInteractionUniverseUpdate &other)
    : ZkUniverse::UpdateSubscriber(), mGeometries(other.mGeometries), mStates(other.mStates), mOwnsStates(false)
{
}

ZkFluidInteractionUniverseUpdate &
ZkFluidInteractionUniverseUpdate::operator=(const ZkFluidInteractionUniverseUpdate &other)
{
    if (this == &other)
        return *this;
    // States the source also lists stay alive, because they are still in use there; after
    // assignment the target owns none.
    if (mOwnsStates)
        for (ZkFluidState *s : mStates)
            if (!listed(other.mStates, s)) {
                // The state is detached first so its destructor does not call back into a universe
                // to remove itself.
                s->setUniverse(nullptr);
                delete s;
            }
    mGeometries = other.mGeometries;
    mStates = other.mStates;
    mOwnsStates = false;
    return *this;
}

ZkFluidInteractionUniverseUpdate::~ZkFluidInteractionUniverseUpdate()
{
    // Unlisted first: a state leaving its universe would otherwise look for
    // itself in this list while it is being emptied.
    ZkArray<ZkFluidState *> states;
    states.swap(mStates);
    if (mOwnsStates)
        for (ZkFluidState *s : states) {
            s->setUniverse(nullptr);
            delete s;
        }
}

void ZkFluidInteractionUniverseUpdate::addCollisionGeometry(ZkCollisionGeometry *geometry)
{
    if (geometry && !listed(mGeometries, geometry))
        mGeometries.push_back(geometry);
}

bool ZkFluidInteractionUniverseUpdate::removeCollisionGeometry(ZkCollisionGeometry *geometry)
{
    return unlist(mGeometries, geometry);
}

bool ZkFluidInteractionUniverseUpdate::containsCollisionGeometry(const ZkCollisionGeometry *geometry) const
{
    return listed(mGeometries, geometry);
}

bool ZkFluidInteractionUniverseUpdate::addFluidState(ZkFluidState *state)
{
    if (!state)
        return false;
    if (listed(mStates, state))
        return true;
    const double d = state->getDefaultDensity();
    // Finds the first state whose density is not greater than d. With 1000 and 1.2 listed, a new
    // 800 goes between them and a new 1.2 goes before the old one.
    auto at = std::find_if(mStates.begin(), mStates.end(),
                           [d](const ZkFluidState *s) { return !(s->getDefaultDensity() > d); });
    const size_t before = mStates.size();
    mStates.insert(at, state);
    // A failed insert leaves the size unchanged, which reports false.
    return mStates.size() != before;
}

bool ZkFluidInteractionUniverseUpdate::removeFluidState(ZkFluidState *state) { return unlist(mStates, state); }

void ZkFluidInteractionUniverseUpdate::reorderFluidState()
{
    // The sort is stable, so states of equal density keep their relative order.
    std::stable_sort(mStates.begin(), mStates.end(), [](const ZkFluidState *a, const ZkFluidState *b) {
        return a->getDefaultDensity() > b->getDefaultDensity();
    });
}

ZkFluidState *ZkFluidInteractionUniverseUpdate::getFluidState(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < mStates.size() ? mStates[static_cast<size_t>(i)] : nullptr;
}

void ZkFluidInteractionUniverseUpdate::update(ZkUniverse *)
{
    if (mStates.empty())
        return;
    // Stopping at the first fluid that reports contact keeps lighter fluids later in the list from
    // acting on a geometry a denser one already touched. The null check in addCollisionGeometry
    // keeps null out of mGeometries.
    for (size_t g = 0; g < mGeometries.size(); ++g)
        for (size_t f = 0; f < mStates.size(); ++f)
            if (mGeometries[g]->addFluidInteractionForce(mStates[f]))
                break;
}

bool ZkAddCompositeFluidInteractionForce(ZkCollisionGeometry *composite, const ZkFluidState *fluid)
{
    if (!composite || !composite->isOfClassType(ZkCompositeCollisionGeometry::getStaticClassType()))
        return false;
    ZkCompositeCollisionGeometry *c = static_cast<ZkCompositeCollisionGeometry *>(composite);
    bool touched = false;
    const int n = c->getCollisionGeometryCount();
    // Every enabled child is offered the fluid, even after one reports contact, so all wet
    // children add their forces.
    for (int i = 0; i < n; ++i) {
        ZkCollisionGeometry *child = c->getCollisionGeometry(i);
        if (child && child->getFluidInteractionEnabled() && child->addFluidInteractionForce(fluid))
            touched = true;
    }
    return touched;
}

void ZkSetDefaultFluidInteractionForceFn(ZkPart *part)
{
    if (!part)
        return;
    const int n = part->getCollisionGeometryCount();
    for (int i = 0; i < n; ++i)
        if (ZkCollisionGeometry *g = part->getCollisionGeometry(i))
            g->setDefaultFluidInteractionForceFn();
}

namespace {

// Gives every part the walk reaches its default force functions.
class SetDefaultFluidVisitor : public ZkVisitor {
public:
    ReturnCode acceptEntity(ZkEntity *entity) override
    {
        if (entity && entity->getType() == ZkEntity::kPartType)
            ZkSetDefaultFluidInteractionForceFn(static_cast<ZkPart *>(entity));
        // kContinue lets the walk go on past each entity, whether it is a part or not.
        return kContinue;
    }
};

} // namespace

void ZkSetDefaultFluidInteractionForceFn(ZkUniverse *universe)
{
    if (!universe)
        return;
    SetDefaultFluidVisitor visitor;
    universe->visit(&visitor);
}

} // namespace Zk
