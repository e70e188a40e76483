/*
 * Implements a dynamics contact whose object pointer is the toolkit's contact handle itself: each
 * method turns this back into the handle with getContactID and forwards to the toolkit's contact
 * or constraint functions. Parts are read from the user data of the contact's bodies, either the
 * constraint's current bodies or the record's pairBody array. The object holds no state, so every
 * read and write reaches the toolkit record directly. The class-id vector is built once and shared
 * by all contacts.
 */
#include "api/collision/zkdynamicscontact.h"

#include "api/foundation/zkbase.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"

namespace Zk {

namespace {

// The part is the body's user data; a null body gives null.
ZkPart *dynamicsContactPartOf(LokdBody *body)
{
    return body ? static_cast<ZkPart *>(KdtBodyGetUserData(body)) : nullptr;
}

} // namespace

const ZkArray<int> &ZkDynamicsContact::getIDVector()
{
    // A function-local static, built on the first call from this class's id followed by ZkBase's
    // ids, then reused.
    static const ZkArray<int> sIDVector = ZkClassType::buildIDVectorOf<ZkBase>(getStaticClassType());
    return sIDVector;
}

// True for any id in that vector, not only 349.
bool ZkDynamicsContact::isOfClassType(int classType) const { return ZkClassType::contains(getIDVector(), classType); }

void ZkDynamicsContact::getPartPair(ZkPart **part1, ZkPart **part2) const
{
    // Uses the constraint's current bodies 0 and 1. A null output pointer is skipped.
    LokdContactID c = getContactID();
    if (part1)
        *part1 = dynamicsContactPartOf(KdtConstraintGetBody(c, 0));
    if (part2)
        *part2 = dynamicsContactPartOf(KdtConstraintGetBody(c, 1));
}

void ZkDynamicsContact::getOriginalPartPair(ZkPart **part1, ZkPart **part2) const
{
    // A handle that is not a contact gives null here, and then both requested parts are null.
    LokdContact *c = KdtContactFromConstraint(getContactID());
    if (part1)
        *part1 = c ? dynamicsContactPartOf(c->pairBody[0]) : nullptr;
    if (part2)
        *part2 = c ? dynamicsContactPartOf(c->pairBody[1]) : nullptr;
}

void ZkDynamicsContact::setUserData(void *data) { KdtConstraintSetUserData(getContactID(), data); }

void *ZkDynamicsContact::getUserData() const { return KdtConstraintGetUserData(getContactID()); }

ZkVector3 ZkDynamicsContact::getPosition() const
{
    ZkVector3 v;
    // The toolkit writes the three components straight into v's storage.
    LokdContactGetPosition(getContactID(), v.data());
    return v;
}

void ZkDynamicsContact::setPosition(const ZkVector3 &p) { LokdContactSetPosition(getContactID(), p[0], p[1], p[2]); }

ZkVector3 ZkDynamicsContact::getNormal() const
{
    ZkVector3 v;
    LokdContactGetNormal(getContactID(), v.data());
    return v;
}

void ZkDynamicsContact::setNormal(const ZkVector3 &n) { LokdContactSetNormal(getContactID(), n[0], n[1], n[2]); }

ZkReal ZkDynamicsContact::getPenetration() const { return LokdContactGetPenetration(getContactID()); }

void ZkDynamicsContact::setPenetration(ZkReal penetration) { LokdContactSetPenetration(getContactID(), penetration); }

ZkReal ZkDynamicsContact::getSurface() const { return LokdContactGetSurface(getContactID()); }

void ZkDynamicsContact::setSurface(ZkReal surface) { LokdContactSetSurface(getContactID(), surface); }

ZkVector3 ZkDynamicsContact::getDirection() const
{
    ZkVector3 v;
    LokdContactGetDirection(getContactID(), v.data());
    return v;
}

void ZkDynamicsContact::setDirection(const ZkVector3 &d) { LokdContactSetDirection(getContactID(), d[0], d[1], d[2]); }

void ZkDynamicsContact::setGroupIndex(int groupIndex) { LokdContactSetGroupIndex(getContactID(), groupIndex); }

int ZkDynamicsContact::getGroupIndex() const { return LokdContactGetGroupIndex(getContactID()); }

void ZkDynamicsContact::setWeakContact(bool weak) { LokdContactSetWeakContact(getContactID(), weak ? 1 : 0); }

bool ZkDynamicsContact::getWeakContact() const { return LokdContactGetWeakContact(getContactID()); }

// Toggles only when the state differs. The state is then read back, so a toggle the toolkit
// refuses shows up as the unchanged state.
bool ZkDynamicsContact::enableContact(bool enable)
{
    LokdContactID c = getContactID();
    if (isEnabled() != enable) {
        if (enable)
            KdtConstraintEnable(c);
        else
            KdtConstraintDisable(c);
    }
    return isEnabled();
}

bool ZkDynamicsContact::isEnabled() const { return KdtConstraintIsEnabled(getContactID()) != 0; }

void ZkDynamicsContact::getForce(int i, ZkVector3 &force) const
{
    // Any index other than 0 or 1 leaves force as the caller gave it.
    if (i == 0 || i == 1)
        KdtConstraintGetForce(getContactID(), i, force.data());
}

void ZkDynamicsContact::getTorque(int i, ZkVector3 &torque) const
{
    if (i == 0 || i == 1)
        KdtConstraintGetTorque(getContactID(), i, torque.data());
}

// The const and non-const overloads return the same record pointer.
LokdContactMaterial *ZkDynamicsContact::getContactMaterial() { return LokdContactGetParams(getContactID()); }

const LokdContactMaterial *ZkDynamicsContact::getContactMaterial() const
{
    return LokdContactGetParams(getContactID());
}

const char *ZkDynamicsContact::getContactMaterialName() const { return LokdContactGetMaterialName(getContactID()); }

bool ZkDynamicsContact::getIsSliding() const
{
    // Tests only the sliding bit of the contact's state flags; getMatched below tests the matched
    // bit the same way.
    return (LokdContactGetState(getContactID()) & kLokdContactStateSliding) != 0;
}

bool ZkDynamicsContact::getMatched() const
{
    return (LokdContactGetState(getContactID()) & kLokdContactStateMatched) != 0;
}

// Exactly one callback runs at most: body 1's only when body 0 is missing or has none. If both
// bodies have callbacks, only body 0's is called.
void ZkDynamicsContact::applyFrictionDirectionSubscriber()
{
    LokdContactID c = getContactID();
    LokdBody *body0 = KdtConstraintGetBody(c, 0);
    LokdBody *body1 = KdtConstraintGetBody(c, 1);
    if (body0 && body0->frictionDirectionCallback)
        body0->frictionDirectionCallback(body0, c);
    else if (body1 && body1->frictionDirectionCallback)
        body1->frictionDirectionCallback(body1, c);
}

} // namespace Zk
