#ifndef KDTCONTACT_H
#define KDTCONTACT_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtcontactmaterial.h"

// Dynamics contacts: constraints of type 5 that hold one point of contact
// between two bodies, or between a body and the world. A contact keeps its
// position, unit normal (pointing from body 1 towards body 0, so that the
// normal row pushes body 0 along it), penetration, contact surface, principal
// friction direction and its own copy of the contact material, and links to
// the next contact of the same body pair. The collision bridge of the class
// layer creates, fills, chains, enables and destroys contacts before each
// step; the contact row builder (kdtbcl/src/kdtbclcontact.h) turns each
// enabled contact into one normal row and up to five friction rows.
//
// Contacts share the generic constraint header and its operations (bodies,
// enabling, weak flag, forces). Lengths in metres, forces in newtons. A
// position, normal, direction, penetration or surface that is not finite is refused
// with the warning of kdtfinite.h, in both configurations.
//
// Handle checks: every LokdContact operation refuses a null handle or a record
// that is not a contact (getters then return 0/null and leave outputs alone);
// the debug configuration also reports it as the fatal error (level 0)
// "Invalid LokdContactID detected in "<operation>"().".

typedef LokdConstraintID LokdContactID;

// `state` bits.
enum {
    kLokdContactStateFrictionRows = 1,   // both linear friction rows were built
    kLokdContactStateSliding = 2,
    kLokdContactStateMatched = 4,        // continues a contact of the previous step
};

// The contact record: the generic header, then the contact's own data. The
// header ends with its enabled link, on the line where the data starts. What
// the contact's builder reads comes first, on seven lines: the point, normal,
// penetration and surface, then the material, whose models and normal-row
// values end on the third line (all a frictionless contact's builder reads),
// then the friction direction, slip and state. The anchors (read only for
// integrated slip) and what only the collision response uses follow.
struct LokdContact {
    LokdBaseConstraint header;
    KaVector3 position;                  // contact point, world frame
    KaVector3 normal;                    // unit, world frame
    KaReal penetration;                  // m
    KaReal surface;                      // area weight, 1 by default
    LokdContactMaterial material;        // the contact's own copy
    KaVector3 direction;                 // principal friction direction, world frame
    KaReal slipDisplacement[2];          // accumulated slip along the linear friction rows, m
    int state;                           // kLokdContactState* bits
    int groupIndex;                      // contact group; -1 none
    KaVector3 anchor[2];                 // the point in the frames of anchorFrame (row builder)
    const KaReal *anchorFrame[2];        // KaMatrix4 transforms set by the owner; null none
    const char *materialName;            // name of the material last copied in; not owned
    LokdBody *pairBody[2];               // the bodies the owner made the contact for
    LokdContact *next;                   // next contact of the same body pair
    void *owner;                         // the owner's record of the pair (the bridge: its collision pair); null none
};

// --- creation and destruction --------------------------------------------------

// Takes a contact from the world's constraint pool and binds it to the world;
// it starts disabled with the values of LokdContactReset, no chain link, no
// anchor frames, no pair bodies and group index -1. A full pool gives null and,
// in the debug configuration, the level-0 warning "LokdContactCreate:
// Constraint Pool Too Small...". Null world: debug fatal, null.
LokdContactID KdtContactCreate(LokdWorldID world);
// Returns the contact to its world's pool (disabling it first when enabled).
void KdtContactDestroy(LokdContactID contact);
// Disables the contact and restores position, anchors (0), normal (0, 1, 0),
// penetration 0, surface 1, direction (1, 0, 0), a default material without a
// name, no slip, state 0, group index -1, no anchor frames, no pair bodies and
// no chain link (the contact leaves its pair's chain; the contacts that
// followed it stay linked to one another); then the generic header reset.
void LokdContactReset(LokdContactID contact);

// --- geometry ------------------------------------------------------------------

void LokdContactGetPosition(LokdContactID contact, KaVector3 out);
void LokdContactSetPosition(LokdContactID contact, KaReal x, KaReal y, KaReal z);
void LokdContactGetNormal(LokdContactID contact, KaVector3 out);
// Stores the normal. Debug configuration: a zero normal is an assertion report
// and the previous normal is kept; a length off 1 by 0.01 or more is a level-12
// warning and the normal is divided by its length. Release: stored as given.
// The contact's set-axis callback, so KdtConstraintSetAxis sets the normal too.
void LokdContactSetNormal(LokdContactID contact, KaReal x, KaReal y, KaReal z);
KaReal LokdContactGetPenetration(LokdContactID contact);   // m
void LokdContactSetPenetration(LokdContactID contact, KaReal penetration);
KaReal LokdContactGetSurface(LokdContactID contact);
void LokdContactSetSurface(LokdContactID contact, KaReal surface);
void LokdContactGetDirection(LokdContactID contact, KaVector3 out);
// Stores the principal friction direction and marks the material's option 1
// (a direction was given). Debug: a length off 1 by 1e-7 or more is a level-12
// warning; the vector is kept as given.
void LokdContactSetDirection(LokdContactID contact, KaReal x, KaReal y, KaReal z);

// --- material --------------------------------------------------------------------

// The contact's own material, edited in place by the caller; null when refused.
LokdContactMaterial *LokdContactGetParams(LokdContactID contact);
// Copies a contact material into the contact (KdtContactMaterialAssign: the
// copy is locked) and records `name` (not copied: it must outlive its use).
// Returns the name; null when refused or for a null material.
const char *LokdContactSetParams(LokdContactID contact, const LokdContactMaterial *material, const char *name);
const char *LokdContactGetMaterialName(LokdContactID contact);

// --- chaining, grouping, bodies --------------------------------------------------

LokdContactID LokdContactGetNext(LokdContactID contact);
void LokdContactSetNext(LokdContactID contact, LokdContactID next);
// Links `other` right after `contact` (a -> c becomes a -> other -> c).
void LokdContactInsertAfter(LokdContactID contact, LokdContactID other);
int LokdContactGetGroupIndex(LokdContactID contact);
void LokdContactSetGroupIndex(LokdContactID contact, int groupIndex);
// Weak for the step (KdtConstraintSetWeak with flag != 0); no handle check.
void LokdContactSetWeakContact(LokdContactID contact, int flag);
bool LokdContactGetWeakContact(LokdContactID contact);
// Stores the bodies in slots 0 and 1 through the contact's set-bodies callback.
// Debug: a null contact is reported as an invalid LokdConstraintID.
void LokdContactSetBodies(LokdContactID contact, LokdBody *body0, LokdBody *body1);
int LokdContactGetState(LokdContactID contact);

// What a contact carries from one step into the next: the next step's
// response matches its new contacts against these (anchors, row results,
// first row force, slip, direction, state) and the contact's builder reads
// the row results (static friction), the state and the slip. With the
// geometry, the material and the enabled and weak flags a contact is whole
// again on a fresh record: a snapshot that keeps them continues the run.
struct LokdContactHistory {
    LokdConstraintDynamics dynamics;
    KaVector3 position;
    KaVector3 normal;
    KaReal penetration;
    KaReal surface;
    LokdContactMaterial material;
    KaVector3 direction;
    KaReal slipDisplacement[2];
    int state;
    int groupIndex;
    KaVector3 anchor[2];
    int weak;
    int enabled;
};
// Copies the contact's history into *out (null: nothing).
void KdtContactGetHistory(LokdContactID contact, LokdContactHistory *out);
// Puts a history taken by KdtContactGetHistory back onto a contact whose
// bodies are set: every value above, enabling or disabling the contact as
// the history says. Values that are not finite are refused with the warning
// of kdtfinite.h; the contact is left as it was. The chain link, anchor
// frames, pair bodies and owner are the caller's.
void KdtContactSetHistory(LokdContactID contact, const LokdContactHistory *in);

// Relative velocity of the two bodies at the contact along its first three
// rows (normal, then the friction directions in use), m/s or rad/s.
void LokdContactGetSlipVelocity(LokdContactID contact, KaVector3 out);

// The contact record of a handle, null for a null handle or another type (no
// message); for the dynamics toolkit's own sources and the class layer.
LokdContact *KdtContactFromConstraint(LokdConstraintID constraint);

#endif
