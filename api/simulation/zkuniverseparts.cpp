// The universe's operations on its parts: the host's dynamics contacts, the
// fast-moving switch and the walks over the dynamic parts.

#include <cmath>

#include "api/collision/zkbridge.h"
#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkdynamicscontact.h"
#include "api/collision/zkmaterialtable.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtworld.h"

namespace Zk {

// ---- User dynamics contacts ----

namespace {

// A part counts only when it exists, is controlled by dynamics and belongs to this universe, so a
// dynamic part of another universe never counts, whatever its control.
bool countsForUserContact(const ZkPart *part, const ZkUniverse *universe)
{
    return part && part->isControlledByDynamics() && part->getUniverse() == universe;
}

// True only when all three components are finite; one NaN or infinity in any axis rejects the
// vector.
bool universePartsFiniteVector(const ZkVector3 &v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

// Checks run in this order: both parts null (assertion), neither part qualifying (warning), a
// non-finite position, normal or penetration (warning), then no bridge (silent); each one returns
// null. Example: part1 dynamic in this universe and part2 from another universe give body2 null,
// so the contact is between body1 and the fixed world.
ZkDynamicsContact *ZkUniverse::createUserDynamicsContact(ZkPart *part1, ZkPart *part2, ZkContactMaterial *material,
                                                         const ZkVector3 &position, const ZkVector3 &normal,
                                                         ZkReal penetration)
{
    // Only two null parts are refused here; a single null part is allowed and stands for the fixed
    // world below.
    if (!part1 && !part2) {
        ZkAssert(false, "ZkUniverse::createUserDynamicsContact: at least one input parts must be added\n");
        return nullptr;
    }
    // Example: a dynamic part of another universe paired with a static part of this one fails
    // here, since neither passes countsForUserContact.
    if (!countsForUserContact(part1, this) && !countsForUserContact(part2, this)) {
        ZkWarning(0, "ZkUniverse::createUserDynamicsContact: need at least one dynamic, non-frozen part for the "
                     "contact to be valid.\n");
        return nullptr;
    }
    // Rejected before the bridge is reached, so a created contact never carries a non-finite
    // value.
    if (!universePartsFiniteVector(position) || !universePartsFiniteVector(normal) || !std::isfinite(penetration)) {
        ZkWarning(0, "ZkUniverse::createUserDynamicsContact: position, normal or penetration is not finite.\n");
        return nullptr;
    }
    // With no bridge the call returns null quietly, with no warning or assertion.
    if (!mBridge)
        return nullptr;
    // A null material falls back to the frame's material table entry (0, 0); when the frame or its
    // table is absent the material stays null and is passed on as it is.
    if (!material) {
        ZkFrame *frame = ZkFrame::instance();
        ZkMaterialTable *table = frame ? frame->getMaterialTable() : nullptr;
        material = table ? table->getContactMaterial(0, 0) : nullptr;
    }
    // A part that is not dynamic takes part through its (kinematic) body; a
    // part outside this universe stands as the fixed world, so that the
    // contact never links bodies of two worlds.
    LokdBody *body1 = part1 && part1->getUniverse() == this ? part1->getLokdBody() : nullptr;
    LokdBody *body2 = part2 && part2->getUniverse() == this ? part2->getLokdBody() : nullptr;
    ZkDynamicsContact *contact = mBridge->createUserDynamicsContact(body1, body2, material, position.data(),
                                                                    normal.data(), penetration);
    // A null result from the bridge triggers the assertion but is still returned to the caller.
    ZkAssert(contact != nullptr, "ZkUniverse::createUserDynamicsContact : contact could not be created\n");
    return contact;
}

// A null contact asserts and returns; otherwise deletion goes to the bridge, and nothing happens
// when the universe has no bridge.
void ZkUniverse::deleteUserDynamicsContact(ZkDynamicsContact *contact)
{
    if (!contact) {
        ZkAssert(false, "ZkUniverse::deleteUserDynamicsContact: need a valid contact.\n");
        return;
    }
    if (mBridge)
        mBridge->deleteUserDynamicsContact(contact);
}

// Forwards to the bridge; with no bridge it does nothing.
void ZkUniverse::deleteAllUserDynamicsContacts()
{
    if (mBridge)
        mBridge->deleteAllUserDynamicsContacts();
}

// ---- Fast moving ----

namespace {

// Sets the fast-moving flag from mFast on each visited collision sensor whose control is dynamic,
// leaves other entities as they are, and always answers kContinue so the walk is never cut short.
class FastMovingVisitor : public ZkVisitor {
public:
    explicit FastMovingVisitor(bool fast) : mFast(fast) {}
    ReturnCode acceptEntity(ZkEntity *entity) override
    {
        if (entity->isOfClassType(ZkCollisionSensor::getStaticClassType()) &&
            entity->getControl() == ZkEntity::kControlDynamic)
            static_cast<ZkCollisionSensor *>(entity)->setFastMoving(mFast);
        return kContinue;
    }

private:
    bool mFast;
};

} // namespace

// A sensor that is not dynamic keeps its previous fast-moving setting.
void ZkUniverse::setForceFastMoving(bool fast)
{
    FastMovingVisitor visitor(fast);
    visit(&visitor);
}

// ---- Dynamic parts ----

namespace {

// The part is read back from the body's userData with a static cast; a null body gives a null
// part.
ZkPart *universePartsPartOf(LokdBody *body) { return body ? static_cast<ZkPart *>(body->userData) : nullptr; }

// The next enabled body from the current one (see the header).
LokdBody *nextEnabledBody(LokdBody *current, LokdBody *remembered, const char *warning)
{
    // While the current body is still enabled, its live successor is taken.
    if (current && KdtBodyIsEnabled(current))
        return current->enabledNext;
    // The current body was disabled meanwhile: the successor remembered before the step is used,
    // provided it is still enabled.
    if (remembered && KdtBodyIsEnabled(remembered))
        return remembered;
    // Both are gone, so the walk cannot go on: the warning is printed and null ends it.
    ZkWarning(0, "%s", warning);
    return nullptr;
}

const char kIteratorWarning[] = "ZkUniverse::DynamicPartIterator: part should not be disabled or removed from the "
                                "universe while iterating them. Visit is aborted\n";
const char kVisitWarning[] = "ZkUniverse::visitDynamicEntities: part should not be disabled or removed from the "
                             "universe while visiting them. Visit is aborted\n";

} // namespace

// The iterator is placed on the part only when the part is in a universe, controlled by dynamics
// and has an enabled body; otherwise it is not placed on the part.
ZkUniverse::DynamicPartIterator::DynamicPartIterator(ZkPart *part)
{
    if (part && part->getUniverse() && part->isControlledByDynamics() && part->getLokdBody() &&
        KdtBodyIsEnabled(part->getLokdBody())) {
        mBody = part->getLokdBody();
        // The successor is remembered now so that ++ can still advance if the current body is
        // disabled before then.
        mNext = mBody->enabledNext;
    }
}

// Gives the part of the current body, or null once the walk has ended.
ZkPart *ZkUniverse::DynamicPartIterator::operator*() const { return universePartsPartOf(mBody); }

ZkUniverse::DynamicPartIterator &ZkUniverse::DynamicPartIterator::operator++()
{
    // An iterator with no body stays where it is.
    if (!mBody)
        return *this;
    mBody = nextEnabledBody(mBody, mNext, kIteratorWarning);
    // The next successor is captured at once for the following step; at the end both members are
    // null.
    mNext = mBody ? mBody->enabledNext : nullptr;
    return *this;
}

// Returns a copy taken before the step.
ZkUniverse::DynamicPartIterator ZkUniverse::DynamicPartIterator::operator++(int)
{
    DynamicPartIterator previous = *this;
    ++*this;
    return previous;
}

// The walk starts at the world's first enabled body; with no world the iterator starts from a null
// part.
ZkUniverse::DynamicPartIterator ZkUniverse::dynamicPartBegin() const
{
    return DynamicPartIterator(mWorld ? universePartsPartOf(mWorld->enabledBodies) : nullptr);
}

// A null visitor gives kContinue without any call. kStop from beginUniverse or from any
// acceptEntity returns at once, skipping endUniverse; any other code from beginUniverse skips the
// walk but still calls endUniverse.
ZkVisitor::ReturnCode ZkUniverse::visitDynamicEntities(ZkVisitor *visitor)
{
    if (!visitor)
        return ZkVisitor::kContinue;
    ZkVisitor::ReturnCode r = visitor->beginUniverse(this);
    if (r == ZkVisitor::kContinue && mWorld) {
        LokdBody *body = mWorld->enabledBodies;
        while (body) {
            // The successor is read before the visitor runs, so a visitor that disables the
            // current body still leaves a way forward.
            LokdBody *next = body->enabledNext;
            // A body without a part (one being removed) is passed over.
            if (ZkPart *part = universePartsPartOf(body)) {
                r = visitor->acceptEntity(part);
                if (r == ZkVisitor::kStop)
                    return r;
            }
            // The last body ends the walk here, without the warning nextEnabledBody would give if
            // the visitor had disabled it.
            if (!next)
                break;
            // Takes the live successor of a still-enabled body, else falls back on next; when both
            // are disabled it warns and the walk ends on a null body.
            body = nextEnabledBody(body, next, kVisitWarning);
        }
    }
    if (r == ZkVisitor::kStop)
        return r;
    return visitor->endUniverse(this);
}

} // namespace Zk
