/*
 * Edits the dynamics contacts of touching part-part pairs in which this cable's parts take part.
 * registerWith subscribes to both new and still-touching events, so the edits are applied on every
 * step of a lasting contact, not only the first. The copy operations, the destructor,
 * watch/unwatch and ListGuard keep each listed geometry subscribed to this object's own guard,
 * which prunes the list when a geometry is destroyed. notifyIntersect looks at each side of the
 * pair in turn. For a side that is a cable part, it wakes the part, disables contacts near the
 * start, requests subdivision and culls shallow contacts.
 */
#include "api/cables/zkcableintersectsub.h"

#include "api/cables/zkcable.h"
#include "api/cables/zkcableproperties.h"
#include "api/collision/zkcollisioncontact.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkdynamicscontactinput.h"
#include "api/collision/zkintersectresult.h"
#include "api/simulation/zkpart.h"

namespace Zk {

void ZkCableIntersectSub::registerWith(ZkUniverse *universe)
{
    if (!universe)
        return;
    universe->addIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart, kIntersectNewTouching,
                                     this, 0);
    universe->addIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart,
                                     kIntersectStillTouching, this, 0);
}

// Removes the same two subscriptions registerWith adds, with the same part-part response pair.
void ZkCableIntersectSub::unregisterFrom(ZkUniverse *universe)
{
    if (!universe)
        return;
    universe->removeIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart, kIntersectNewTouching,
                                        this);
    universe->removeIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart,
                                        kIntersectStillTouching, this);
}

// ---- the list of geometries culled near the start ----

ZkCableIntersectSub::ZkCableIntersectSub(const ZkCableIntersectSub &other)
    : ZkUniverse::IntersectSubscriber(other), mCable(other.mCable),
      mForceSubdivisionOnContact(other.mForceSubdivisionOnContact), mContactCullingOn(other.mContactCullingOn),
      mContactCullingIndex(other.mContactCullingIndex),
      mContactCullingMaxPenetration(other.mContactCullingMaxPenetration),
      mGeometriesCulledWithinLength(other.mGeometriesCulledWithinLength), mCullingLength(other.mCullingLength)
{
    // The copy holds the same geometry pointers, so its own guard must subscribe to each;
    // otherwise a deletion would prune only the source's list. mListGuard is not copied and keeps
    // pointing at this object.
    for (const ZkCollisionGeometry *g : mGeometriesCulledWithinLength)
        watch(g);
}

ZkCableIntersectSub &ZkCableIntersectSub::operator=(const ZkCableIntersectSub &other)
{
    if (this == &other)
        return *this;
    // The old list is unwatched before it is overwritten, so this guard stays subscribed only to
    // geometries the new list holds.
    for (const ZkCollisionGeometry *g : mGeometriesCulledWithinLength)
        unwatch(g);
    // mListGuard is not assigned, so its owner stays this object.
    ZkUniverse::IntersectSubscriber::operator=(other);
    mCable = other.mCable;
    mForceSubdivisionOnContact = other.mForceSubdivisionOnContact;
    mContactCullingOn = other.mContactCullingOn;
    mContactCullingIndex = other.mContactCullingIndex;
    mContactCullingMaxPenetration = other.mContactCullingMaxPenetration;
    mGeometriesCulledWithinLength = other.mGeometriesCulledWithinLength;
    mCullingLength = other.mCullingLength;
    for (const ZkCollisionGeometry *g : mGeometriesCulledWithinLength)
        watch(g);
    return *this;
}

ZkCableIntersectSub::~ZkCableIntersectSub()
{
    // Without this, a later deletion of a listed geometry would notify a guard inside freed
    // memory.
    for (const ZkCollisionGeometry *g : mGeometriesCulledWithinLength)
        unwatch(g);
}

void ZkCableIntersectSub::watch(const ZkCollisionGeometry *geometry)
{
    ZkBase *base = const_cast<ZkCollisionGeometry *>(geometry);
    // The isSubscribed check keeps a geometry that is listed twice from being subscribed twice.
    if (base && !base->isSubscribed(ZkBase::kDestroyed, &mListGuard))
        base->addSubscriber(ZkBase::kDestroyed, &mListGuard);
}

void ZkCableIntersectSub::unwatch(const ZkCollisionGeometry *geometry)
{
    if (ZkBase *base = const_cast<ZkCollisionGeometry *>(geometry))
        base->removeSubscriber(ZkBase::kDestroyed, &mListGuard);
}

void ZkCableIntersectSub::ListGuard::notify(ZkBase::Event event, ZkBase *object)
{
    if (event != ZkBase::kDestroyed)
        return;
    // Compacts the list in place and keeps the order of the rest. With [A, B, A, C] and A
    // destroyed, kept ends at 2 and the list becomes [B, C].
    ZkArray<const ZkCollisionGeometry *> &list = mOwner->mGeometriesCulledWithinLength;
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (static_cast<const ZkBase *>(list[i]) != object)
            list[kept++] = list[i];
    list.resize(kept);
}

namespace {

// The contact index of side i (0 the pair's first geometry, 1 its second).
int sideIndex(const ZkCollisionContact &contact, int side)
{
    int i1 = 0, i2 = 0;
    contact.getIndices(&i1, &i2);
    return side == 0 ? i1 : i2;
}

} // namespace

void ZkCableIntersectSub::notifyIntersect(ZkUniverse::eIntersectEventType, ZkIntersectResult *result,
                                          ZkDynamicsResponseInput *input)
{
    // Pairs that are not touching, or a subscriber with no cable, leave the contacts untouched.
    if (!result || !mCable || !result->isPairTouching())
        return;
    ZkCableProperties *properties = mCable->getProperties();
    if (!properties)
        return;
    ZkCollisionGeometry *g[2] = {nullptr, nullptr};
    result->getCollisionGeometryPair(&g[0], &g[1]);
    if (!g[0] || !g[1])
        return;
    // Either entity may be null; the checks below skip a null side.
    ZkEntity *e[2] = {g[0]->getEntity(), g[1]->getEntity()};
    // The pair's dynamics contacts come in the order of its collision
    // contacts: the n-th of one list belongs to the n-th of the other.
    ZkDynamicsContactInput *contacts =
        input && input->isOfClassType(ZkDynamicsContactInput::getStaticClassType())
            ? static_cast<ZkDynamicsContactInput *>(input)
            : nullptr;
    const ZkSequentialID partsID = mCable->getPartsInternalID();

    for (int i = 0; i < 2; ++i) {
        // o is the other side of the pair: i = 0 gives o = 1.
        const int o = 1 - i;
        // A cable part: an entity of this cable whose geometry carries the
        // parts' id (the cable's assembly holds nothing else but parts).
        if (!e[i] || e[i]->getAssembly() != mCable || e[i]->getType() != ZkEntity::kPartType ||
            !(g[i]->getInternalID() == partsID))
            continue;
        ZkPart *part = static_cast<ZkPart *>(e[i]);

        // A resting (animated) part touched by a body under dynamics wakes.
        if (part->getControl() == ZkEntity::kControlAnimated && e[o] &&
            e[o]->getControl() == ZkEntity::kControlDynamic)
            part->setControl(ZkEntity::kControlDynamic);

        // Start zone: the listed geometries (a winch, a fairlead) do not
        // touch the first stretch of the main section.
        if (!mGeometriesCulledWithinLength.empty() && contacts) {
            int section = -1;
            const int index = mCable->getPartIndex(part, &section);
            // Only parts in section 0 whose length from part 0 is under mCullingLength qualify.
            // For example, with a 2 m culling length, a part 1.5 m from the start is culled
            // against a listed geometry.
            if (index >= 0 && section == 0 && mCable->getLengthAtPart(0, index) < mCullingLength) {
                bool listed = false;
                for (const ZkCollisionGeometry *c : mGeometriesCulledWithinLength)
                    listed = listed || c == g[o];
                // Every dynamics contact of the pair is disabled, not just the ones at this part.
                if (listed)
                    for (auto it = contacts->dynamicsContactBegin(); it != contacts->dynamicsContactEnd(); ++it)
                        (*it)->enableContact(false);
            }
        }

        // A touched segment asks for a part in its middle at the next
        // post-step; part 0 has no segment behind it.
        if (mForceSubdivisionOnContact && properties->isLODEnabled() && contacts) {
            int section = -1;
            const int index = mCable->getPartIndex(part, &section);
            if (index > 0) {
                auto it = contacts->dynamicsContactBegin();
                auto cc = result->collisionContactBegin();
                // Dynamics contacts and collision contacts are walked together, stopping at the
                // end of the shorter list.
                for (; it != contacts->dynamicsContactEnd() && cc != result->collisionContactEnd(); ++it, ++cc)
                    if ((*it)->isEnabled() && sideIndex(*cc, i) == 0) {
                        mCable->forceSubdivision(section, part, true);
                        break;
                    }
            }
        }

        // Shallow contacts at one contact index are dropped, except at the
        // cable's two end parts, which end the notification.
        if (mContactCullingOn) {
            const ZkCableProperties::CPData *record = ZkCableProperties::getData(part);
            // An end part returns from the whole notification, so the other side of the pair is
            // not looked at either.
            if (record && (record->endMarker == 1 || record->endMarker == 2))
                return;
            // Without dynamics contacts there is nothing to cull for this side, but the other side
            // is still checked.
            if (!contacts)
                continue;
            auto it = contacts->dynamicsContactBegin();
            auto cc = result->collisionContactBegin();
            // A contact is disabled when its index on this side equals mContactCullingIndex and
            // its penetration is under the limit. For example, with a limit of 0.001 m, a
            // penetration of 0.0004 m is dropped.
            for (; it != contacts->dynamicsContactEnd() && cc != result->collisionContactEnd(); ++it, ++cc)
                if ((*it)->isEnabled() && sideIndex(*cc, i) == mContactCullingIndex &&
                    (*cc).getPenetration() < mContactCullingMaxPenetration)
                    (*it)->enableContact(false);
        }
    }
}

} // namespace Zk
