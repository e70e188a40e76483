/*
 * Implements the contact constraint's operations on records taken from the world's constraint
 * pool. Creation stamps the generic header with the contact type, its row and body counts and its
 * callbacks, then LokdContactReset fills the contact's own fields with defaults. Every operation
 * first passes KDT_CHECK_CONTACT and then reads or writes the LokdContact that starts at the same
 * address as the generic constraint. Setters refuse non-finite values before writing anything. The
 * history pair copies a contact's per-step state out and back, so a contact can be rebuilt on a
 * fresh record.
 */
#include "kdt/src/kdtcontact.h"

#include <cmath>
#include <cstring>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtconstraintcheck.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtfinite.h"
#include "kdt/src/kdtrowbuilders.h"
#include "kdt/src/kdtworld.h"
#include "kdtbcl/src/kdtbclcontact.h"

// A contact operation refuses a handle that is not a live contact: writing a
// contact's fields into another type's record would corrupt it silently.
#define KDT_CHECK_CONTACT(c, opName, ...)                                                                \
    do {                                                                                                 \
        if (!(c) || (c)->bclH.typeId != kLokdConstraintTypeContact) {                                    \
            if (KA_DEBUG)                                                                                \
                KaFatalError(0, "Invalid LokdContactID detected in %s().\n", KDT_QUOTED(opName));        \
            return __VA_ARGS__;                                                                          \
        }                                                                                                \
    } while (0)

namespace {

// The cast relies on header being the first member of LokdContact; callers check the type id
// first, since any other record would be read as contact fields.
LokdContact *contactAs(LokdConstraintID c) { return reinterpret_cast<LokdContact *>(c); }

void set3(KaReal *v, KaReal x, KaReal y, KaReal z)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

} // namespace

// Applies the same test as KDT_CHECK_CONTACT but gives null without any message, for callers that
// only want to know the type.
LokdContact *KdtContactFromConstraint(LokdConstraintID c)
{
    return (c && c->bclH.typeId == kLokdConstraintTypeContact) ? contactAs(c) : nullptr;
}

// --- creation and destruction ----------------------------------------------------------

LokdContactID KdtContactCreate(LokdWorldID world)
{
    KDT_CHECK_HANDLE(world, "LokdWorldID", "KdtContactCreate", nullptr);
    // A null record here means the pool is full; the warning reports the world's enabled
    // constraint count and its limit.
    LokdBaseConstraint *c = ConstraintCreateInWorld(world);
    if (!c) {
        if (KA_DEBUG)
            KaWarning(0,
                      "LokdContactCreate: Constraint Pool Too Small.Total number of constraints currently in the "
                      "world: %d\nmax constraints:%d\n",
                      world->enabledConstraintCount, world->maxConstraints);
        return nullptr;
    }
    LokdContact *k = contactAs(c);
    LokdBclHeader &h = c->bclH;
    // The type id has to be written before LokdContactReset below, whose KDT_CHECK_CONTACT would
    // otherwise refuse the record and leave its fields uninitialised.
    h.typeId = kLokdConstraintTypeContact;
    h.maxRows = KdtConstraintTypeGetMaxRows(kLokdConstraintTypeContact);
    h.bodyCount = KdtConstraintTypeGetBodyCount(kLokdConstraintTypeContact);
    c->rowBuilder = KdtBclAddContact;
    c->limitCount = 0;
    c->setBodiesCallback = ConstraintSetBodies;
    // With this callback, a generic axis setter called on a contact sets its normal, with the same
    // finite and length checks.
    c->setAxisCallback = LokdContactSetNormal;
    k->next = nullptr;
    k->anchorFrame[0] = k->anchorFrame[1] = nullptr;
    k->pairBody[0] = k->pairBody[1] = nullptr;
    k->owner = nullptr;
    k->groupIndex = -1;
    // Reset disables the record if it is enabled and ends with BaseConstraintReset, so the generic
    // header is reset after the contact fields.
    LokdContactReset(c);
    return c;
}

void KdtContactDestroy(LokdContactID c)
{
    // A handle of another type is not returned to the pool.
    KDT_CHECK_CONTACT(c, "KdtContactDestroy");
    // The material is plain data: nothing to release before the record goes
    // back to the pool.
    KdtConstraintDestroy(c);
}

void LokdContactReset(LokdContactID c)
{
    KDT_CHECK_CONTACT(c, "LokdContactReset");
    // The contact is taken out of the enabled set before its data goes back to defaults.
    if (KdtConstraintIsEnabled(c))
        KdtConstraintDisable(c);
    LokdContact *k = contactAs(c);
    std::memset(k->position, 0, sizeof k->position);
    std::memset(k->anchor, 0, sizeof k->anchor);
    // The default normal (0, 1, 0) and direction (1, 0, 0) are perpendicular unit vectors, so a
    // reset contact has a friction direction lying in its tangent plane.
    set3(k->normal, 0, 1, 0);
    set3(k->direction, 1, 0, 0);
    k->penetration = 0;
    k->surface = 1;
    KdtContactMaterialInit(&k->material);
    // The default material comes from no named source, so any earlier name is dropped with it.
    k->materialName = nullptr;
    k->slipDisplacement[0] = k->slipDisplacement[1] = 0;
    k->state = 0;
    k->groupIndex = -1;
    k->anchorFrame[0] = k->anchorFrame[1] = nullptr;
    k->pairBody[0] = k->pairBody[1] = nullptr;
    // Only this contact's own link is cleared; the contacts that followed it stay linked to one
    // another.
    k->next = nullptr;
    k->owner = nullptr;
    BaseConstraintReset(c);
}

// --- history -------------------------------------------------------------------------------

void KdtContactGetHistory(LokdContactID c, LokdContactHistory *out)
{
    KDT_CHECK_CONTACT(c, "KdtContactGetHistory");
    // A null output is ignored without any message.
    if (!out)
        return;
    const LokdContact *k = contactAs(c);
    // Row results come from the generic constraint. Chain link, anchor frames, pair bodies, owner
    // and material name are not part of the history.
    KdtConstraintGetDynamics(c, &out->dynamics);
    std::memcpy(out->position, k->position, sizeof out->position);
    std::memcpy(out->normal, k->normal, sizeof out->normal);
    out->penetration = k->penetration;
    out->surface = k->surface;
    out->material = k->material;
    std::memcpy(out->direction, k->direction, sizeof out->direction);
    out->slipDisplacement[0] = k->slipDisplacement[0];
    out->slipDisplacement[1] = k->slipDisplacement[1];
    out->state = k->state;
    out->groupIndex = k->groupIndex;
    std::memcpy(out->anchor, k->anchor, sizeof out->anchor);
    // The weak flag is read from the generic header, and the enabled flag is queried rather than
    // stored.
    out->weak = c->weak;
    out->enabled = KdtConstraintIsEnabled(c);
}

void KdtContactSetHistory(LokdContactID c, const LokdContactHistory *in)
{
    KDT_CHECK_CONTACT(c, "KdtContactSetHistory");
    if (!in)
        return;
    // Every value is checked before anything is written, so a refused history leaves the contact
    // wholly unchanged; the two anchors are tested as six contiguous reals (2 × 3).
    if (!KdtFiniteArray("KdtContactSetHistory", in->position, 3) ||
        !KdtFiniteArray("KdtContactSetHistory", in->normal, 3) ||
        !KdtFiniteArguments("KdtContactSetHistory", {in->penetration, in->surface, in->slipDisplacement[0],
                                                     in->slipDisplacement[1]}) ||
        !KdtFiniteArray("KdtContactSetHistory", in->direction, 3) ||
        !KdtFiniteArray("KdtContactSetHistory", &in->anchor[0][0], 6))
        return;
    if (in->enabled)
        KdtConstraintEnable(c);
    else
        KdtConstraintDisable(c);
    // After enabling: the results a disabled record leaves are put back.
    KdtConstraintSetDynamics(c, &in->dynamics);
    LokdContact *k = contactAs(c);
    std::memcpy(k->position, in->position, sizeof k->position);
    std::memcpy(k->normal, in->normal, sizeof k->normal);
    k->penetration = in->penetration;
    k->surface = in->surface;
    // This is a plain assignment, so the locked and automatic-locking flags come from the history
    // as well, unlike LokdContactSetParams, which always locks the copy.
    k->material = in->material;
    std::memcpy(k->direction, in->direction, sizeof k->direction);
    k->slipDisplacement[0] = in->slipDisplacement[0];
    k->slipDisplacement[1] = in->slipDisplacement[1];
    k->state = in->state;
    k->groupIndex = in->groupIndex;
    std::memcpy(k->anchor, in->anchor, sizeof k->anchor);
    c->weak = in->weak;
}

// --- geometry -----------------------------------------------------------------------------

void LokdContactGetPosition(LokdContactID c, KaVector3 out)
{
    KDT_CHECK_CONTACT(c, "LokdContactGetPosition");
    // out must hold three reals.
    std::memcpy(out, contactAs(c)->position, sizeof(KaVector3));
}

void LokdContactSetPosition(LokdContactID c, KaReal x, KaReal y, KaReal z)
{
    KDT_CHECK_CONTACT(c, "LokdContactSetPosition");
    // A non-finite component is reported by KdtFiniteArguments, and the stored position is kept.
    if (!KdtFiniteArguments("LokdContactSetPosition", {x, y, z}))
        return;
    set3(contactAs(c)->position, x, y, z);
}

void LokdContactGetNormal(LokdContactID c, KaVector3 out)
{
    KDT_CHECK_CONTACT(c, "LokdContactGetNormal");
    std::memcpy(out, contactAs(c)->normal, sizeof(KaVector3));
}

void LokdContactSetNormal(LokdContactID c, KaReal x, KaReal y, KaReal z)
{
    KDT_CHECK_CONTACT(c, "LokdContactSetNormal");
    if (!KdtFiniteArguments("LokdContactSetNormal", {x, y, z}))
        return;
    // Outside the debug configuration the normal is stored exactly as given, without
    // renormalising.
    if (KA_DEBUG) {
        KaReal m = std::sqrt(x * x + y * y + z * z);
        // Only an exact zero is refused; a tiny non-zero vector is divided by its length below.
        if (m == 0) {
            KaFatalError(0, "Assertion failed: %s\n%s", "normal_magnitude != 0",
                         "KdtContactSetNormal: contact normals cannot have zero magnitude.\nCheck that your "
                         "collision models are setup properly.\n");
            // A zero normal cannot be renormalised; the previous one is kept.
            return;
        }
        // For (0, 2, 0), m = 2 is off by 1 ≥ 0.01, so the warning fires and (0, 1, 0) is stored.
        // For (0, 1.005, 0), 0.005 < 0.01, so it is stored as given.
        if (!(std::fabs(m - 1) < 0.01)) {
            KaWarning(12,
                      "Contact normal vectors must have unit magnitude. Normal magnitude of %f detected.  "
                      "Renormalizing\n",
                      m);
            x /= m;
            y /= m;
            z /= m;
        }
    }
    set3(contactAs(c)->normal, x, y, z);
}

KaReal LokdContactGetPenetration(LokdContactID c)
{
    KDT_CHECK_CONTACT(c, "LokdContactGetPenetration", 0);
    return contactAs(c)->penetration;
}

void LokdContactSetPenetration(LokdContactID c, KaReal penetration)
{
    KDT_CHECK_CONTACT(c, "LokdContactSetPenetration");
    if (!KdtFiniteArguments("LokdContactSetPenetration", {penetration}))
        return;
    contactAs(c)->penetration = penetration;
}

KaReal LokdContactGetSurface(LokdContactID c)
{
    KDT_CHECK_CONTACT(c, "LokdContactGetSurface", 0);
    return contactAs(c)->surface;
}

void LokdContactSetSurface(LokdContactID c, KaReal surface)
{
    KDT_CHECK_CONTACT(c, "LokdContactSetSurface");
    if (!KdtFiniteArguments("LokdContactSetSurface", {surface}))
        return;
    contactAs(c)->surface = surface;
}

void LokdContactGetDirection(LokdContactID c, KaVector3 out)
{
    KDT_CHECK_CONTACT(c, "LokdContactGetDirection");
    std::memcpy(out, contactAs(c)->direction, sizeof(KaVector3));
}

void LokdContactSetDirection(LokdContactID c, KaReal x, KaReal y, KaReal z)
{
    KDT_CHECK_CONTACT(c, "LokdContactSetDirection");
    if (!KdtFiniteArguments("LokdContactSetDirection", {x, y, z}))
        return;
    if (KA_DEBUG) {
        KaReal m = std::sqrt(x * x + y * y + z * z);
        // This tolerance is far tighter than the normal's 0.01, but the direction is never
        // renormalised; (1.001, 0, 0) warns and is stored as is.
        if (!(std::fabs(m - 1) < 1e-7))
            KaWarning(12, "Contact direction vectors must have unit magnitude. Direction magnitude of %f detected.\n",
                      m);
    }
    LokdContact *k = contactAs(c);
    set3(k->direction, x, y, z);
    // The bit lives in the contact's own material copy, so a later LokdContactSetParams or reset
    // replaces the values and clears it unless the new material carries it.
    k->material.values.options |= kLokdMaterialOptionDirectionGiven;
}

// --- material -------------------------------------------------------------------------------

LokdContactMaterial *LokdContactGetParams(LokdContactID c)
{
    KDT_CHECK_CONTACT(c, "LokdContactGetParams", nullptr);
    // The pointer stays valid while the record does; edits through it are not checked for
    // finiteness.
    return &contactAs(c)->material;
}

const char *LokdContactSetParams(LokdContactID c, const LokdContactMaterial *material, const char *name)
{
    KDT_CHECK_CONTACT(c, "LokdContactSetParams", nullptr);
    // With a null material, the previous material and name are kept.
    if (!material)
        return nullptr;
    LokdContact *k = contactAs(c);
    // KdtContactMaterialAssign locks the copy; assigning the contact's own material to itself only
    // sets the lock.
    KdtContactMaterialAssign(&k->material, material);
    // Only the pointer is stored; the caller keeps the string alive for as long as the name is
    // read.
    k->materialName = name;
    return name;
}

const char *LokdContactGetMaterialName(LokdContactID c)
{
    KDT_CHECK_CONTACT(c, "LokdContactGetMaterialName", nullptr);
    return contactAs(c)->materialName;
}

// --- chaining, grouping, bodies ---------------------------------------------------------------

LokdContactID LokdContactGetNext(LokdContactID c)
{
    KDT_CHECK_CONTACT(c, "LokdContactGetNext", nullptr);
    // The handle of the next contact is the address of its header, which is also the record's
    // address.
    return contactAs(c)->next ? &contactAs(c)->next->header : nullptr;
}

void LokdContactSetNext(LokdContactID c, LokdContactID next)
{
    KDT_CHECK_CONTACT(c, "LokdContactSetNext");
    // next is not type-checked here; callers pass a contact or null.
    contactAs(c)->next = next ? contactAs(next) : nullptr;
}

void LokdContactInsertAfter(LokdContactID c, LokdContactID other)
{
    KDT_CHECK_CONTACT(c, "LokdContactInsertAfter");
    KDT_CHECK_CONTACT(other, "LokdContactInsertAfter");
    if (c == other)
        return;  // a contact after itself would close the chain into a loop
    // other takes c's old successor before c points to other; for a -> c, this gives other -> c,
    // then a -> other. The reverse order would lose the rest of the chain.
    contactAs(other)->next = contactAs(c)->next;
    contactAs(c)->next = contactAs(other);
}

int LokdContactGetGroupIndex(LokdContactID c)
{
    // A refused handle gives -1, the same value as "no group".
    KDT_CHECK_CONTACT(c, "LokdContactGetGroupIndex", -1);
    return contactAs(c)->groupIndex;
}

void LokdContactSetGroupIndex(LokdContactID c, int groupIndex)
{
    KDT_CHECK_CONTACT(c, "LokdContactSetGroupIndex");
    contactAs(c)->groupIndex = groupIndex;
}

void LokdContactSetWeakContact(LokdContactID c, int flag)
{
    // Only null is refused, so a handle of another type also reaches KdtConstraintSetWeak.
    if (!c)
        return;
    KdtConstraintSetWeak(c, flag != 0);
}

bool LokdContactGetWeakContact(LokdContactID c)
{
    KDT_CHECK_CONTACT(c, "LokdContactGetWeakContact", false);
    // Only a positive stored value reads as weak.
    return c->weak > 0;
}

void LokdContactSetBodies(LokdContactID c, LokdBody *body0, LokdBody *body1)
{
    // This is the generic constraint check, so a record of any type passes here.
    KDT_CHECK_CONSTRAINT(c, "LokdContactSetBodies");
    // If the bodies are not distinct, neither slot changes.
    if (!KdtConstraintCheckDistinctBodies(body0, body1))
        return;
    KdtConstraintLinkSlotBody(c, 0, body0);
    KdtConstraintLinkSlotBody(c, 1, body1);
    // For a contact, the callback is ConstraintSetBodies, set at creation.
    if (c->setBodiesCallback)
        c->setBodiesCallback(c, body0, body1);
}

int LokdContactGetState(LokdContactID c)
{
    KDT_CHECK_CONTACT(c, "LokdContactGetState", 0);
    return contactAs(c)->state;
}

void LokdContactGetSlipVelocity(LokdContactID c, KaVector3 out)
{
    KDT_CHECK_CONTACT(c, "LokdContactGetSlipVelocity");
    // Computed from the bodies by the row-builder layer on each call, not stored in the record.
    KdtBclContactSlipVelocity(&c->bclH, out);
}
