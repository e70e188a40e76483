/*
 * Reads and writes the fields of the RPRO joint record: two attachment quaternions, a relative
 * quaternion, relative linear and angular velocities, and two plastic-deformation flags. Strength
 * is not kept in the joint record; it lives in the header's force bounds for rows 0-2 (linear) and
 * 3-5 (angular). Each public function first passes its constraint through joint(), which returns
 * the joint view only for a non-null constraint of the RPRO type; otherwise the function does
 * nothing, or returns 0. Setters also refuse non-finite input, so a refused call changes nothing.
 */
#include "kdt/src/kdtrprojoint.h"

#include <cfloat>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamath.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraintcheck.h"
#include "kdt/src/kdtfinite.h"

namespace {

// The joint's record, or null (and the debug message) for a null constraint
// or one of another type.
LokdRPROJoint *joint(LokdConstraintID c, const char *quotedOp)
{
    // The cast to the joint record happens only after the type id has been checked.
    if (c && c->bclH.typeId == kLokdConstraintTypeRPROJoint)
        return reinterpret_cast<LokdRPROJoint *>(c);
    if (KA_DEBUG)
        KaFatalError(0, "Invalid LokdRPROJointID detected in function %s.\n", quotedOp);
    return nullptr;
}

// Quotes the operation name so that the debug message shows it in double quotes.
#define RPRO(c, op) joint(c, KDT_QUOTED(op))

void rproJointCopy3(KaReal *out, const KaReal *in) { out[0] = in[0], out[1] = in[1], out[2] = in[2]; }

// Writes three consecutive rows starting at `first` as symmetric bounds [-s, s]. A row is marked
// relaxed only when s is below DBL_MAX. With first 3 and s = (100, DBL_MAX, 50), rows 3 and 5
// become relaxed with bounds ±100 and ±50, while row 4 gets ±DBL_MAX and is marked not relaxed.
void setStrength(LokdConstraintID c, int first, KaReal s0, KaReal s1, KaReal s2)
{
    const KaReal s[3] = {s0, s1, s2};
    for (int i = 0; i < 3; ++i) {
        LokdBclHeader &h = c->bclH;
        h.rowMinForce[first + i] = -s[i];
        h.rowMaxForce[first + i] = s[i];
        h.rowRelaxed[first + i] = s[i] < DBL_MAX ? 1 : 0;
    }
}

} // namespace

void KdtRPROJointSetAttachmentQuaternion(LokdRPROJointID c, KaReal w, KaReal x, KaReal y, KaReal z, int slot)
{
    LokdRPROJoint *j = RPRO(c, "KdtRPROJointSetAttachmentQuaternion");
    if (!j)
        return;
    // Only slots 0 and 1 exist; the slot is checked before the values, and the quaternion is
    // stored as given, without normalising.
    if (slot != 0 && slot != 1) {
        if (KA_DEBUG)
            KaFatalError(0, "Invalid value of bodyindex in LokdRPROJointSetAttachmentQuaternion()\n");
        return;
    }
    if (!KdtFiniteArguments("KdtRPROJointSetAttachmentQuaternion", {w, x, y, z}))
        return;
    KaReal *q = j->attachmentQuaternion[slot];
    q[0] = w, q[1] = x, q[2] = y, q[3] = z;
    // This flag records that slot's quaternion was set through this setter.
    j->attachmentQuaternionSet[slot] = 1;
}

void KdtRPROJointGetAttachmentQuaternion(LokdRPROJointID c, int slot, KaVector4 out)
{
    LokdRPROJoint *j = RPRO(c, "KdtRPROJointGetAttachmentQuaternion");
    if (!j)
        return;
    KDT_CHECK_SLOT(slot, "KdtRPROJointGetAttachmentQuaternion");
    // On any refusal, `out` is left unwritten.
    if (slot > 1) {
        if (KA_DEBUG)
            KaFatalError(0, "Invalid value of bodyindex in LokdRPROJointGetAttachmentQuaternion()\n");
        return;
    }
    KaVector4Copy(out, j->attachmentQuaternion[slot]);
}

void KdtRPROJointSetRelativeQuaternion(LokdRPROJointID c, const KaVector4 q)
{
    LokdRPROJoint *j = RPRO(c, "KdtRPROJointSetRelativeQuaternion");
    // The quaternion is copied as given, without normalising.
    if (j && KdtFiniteArray("KdtRPROJointSetRelativeQuaternion", q, 4))
        KaVector4Copy(j->relativeQuaternion, q);
}

void KdtRPROJointGetRelativeQuaternion(LokdRPROJointID c, KaVector4 out)
{
    if (LokdRPROJoint *j = RPRO(c, "KdtRPROJointGetRelativeQuaternion"))
        KaVector4Copy(out, j->relativeQuaternion);
}

void KdtRPROJointSetRelativeQuaternionFromBodies(LokdRPROJointID c)
{
    LokdRPROJoint *j = RPRO(c, "KdtRPROJointSetRelativeQuaternionFromBodies");
    if (!j)
        return;
    // World orientation of each attachment, b q; then attachment 0 seen from
    // attachment 1: conj(b1 q1) (b0 q0).
    KaVector4 world[2];
    for (int s = 0; s < 2; ++s) {
        KaVector4 b = {1.0, 0.0, 0.0, 0.0};
        // A missing body counts as the identity orientation, so its attachment quaternion alone
        // gives the world orientation.
        if (c->body[s])
            KdtBodyGetQuaternion(c->body[s], b);
        // Uses the stored attachment quaternion whether or not attachmentQuaternionSet is 1.
        KaQuaternionMultiply(world[s], b, j->attachmentQuaternion[s]);
    }
    // Negating the vector part gives the conjugate, which is the inverse only for a unit
    // quaternion. With unit inputs and equal world orientations, the result is the identity (1, 0,
    // 0, 0).
    const KaVector4 conj1 = {world[1][0], -world[1][1], -world[1][2], -world[1][3]};
    KaQuaternionMultiply(j->relativeQuaternion, conj1, world[0]);
}

void KdtRPROJointSetRelativeLinearVelocity(LokdRPROJointID c, const KaVector3 v)
{
    LokdRPROJoint *j = RPRO(c, "KdtRPROJointSetRelativeLinearVelocity");
    if (j && KdtFiniteArray("KdtRPROJointSetRelativeLinearVelocity", v, 3))
        rproJointCopy3(j->relativeLinearVelocity, v);
}

// Writes the same field as KdtRPROJointSetRelativeLinearVelocity, taking three scalars instead of
// a vector.
void KdtRPROJointSetRelativeVelocity(LokdRPROJointID c, KaReal x, KaReal y, KaReal z)
{
    LokdRPROJoint *j = RPRO(c, "KdtRPROJointSetRelativeVelocity");
    if (j && KdtFiniteArguments("KdtRPROJointSetRelativeVelocity", {x, y, z})) {
        j->relativeLinearVelocity[0] = x;
        j->relativeLinearVelocity[1] = y;
        j->relativeLinearVelocity[2] = z;
    }
}

void KdtRPROJointGetRelativeLinearVelocity(LokdRPROJointID c, KaVector3 out)
{
    if (LokdRPROJoint *j = RPRO(c, "KdtRPROJointGetRelativeLinearVelocity"))
        rproJointCopy3(out, j->relativeLinearVelocity);
}

// Reads the same field as KdtRPROJointGetRelativeLinearVelocity.
void KdtRPROJointGetRelativeVelocity(LokdRPROJointID c, KaVector3 out)
{
    if (LokdRPROJoint *j = RPRO(c, "KdtRPROJointGetRelativeVelocity"))
        rproJointCopy3(out, j->relativeLinearVelocity);
}

void KdtRPROJointSetRelativeAngularVelocity(LokdRPROJointID c, const KaVector3 w)
{
    LokdRPROJoint *j = RPRO(c, "KdtRPROJointSetRelativeAngularVelocity");
    if (j && KdtFiniteArray("KdtRPROJointSetRelativeAngularVelocity", w, 3))
        rproJointCopy3(j->relativeAngularVelocity, w);
}

void KdtRPROJointGetRelativeAngularVelocity(LokdRPROJointID c, KaVector3 out)
{
    if (LokdRPROJoint *j = RPRO(c, "KdtRPROJointGetRelativeAngularVelocity"))
        rproJointCopy3(out, j->relativeAngularVelocity);
}

void KdtRPROJointSetLinearStrength(LokdRPROJointID c, KaReal s0, KaReal s1, KaReal s2)
{
    // DBL_MAX is finite, so it passes this check and leaves that row rigid through setStrength.
    if (RPRO(c, "KdtRPROJointSetLinearStrength") && KdtFiniteArguments("KdtRPROJointSetLinearStrength", {s0, s1, s2}))
        setStrength(c, 0, s0, s1, s2);
}

void KdtRPROJointSetAngularStrength(LokdRPROJointID c, KaReal s0, KaReal s1, KaReal s2)
{
    if (RPRO(c, "KdtRPROJointSetAngularStrength") &&
        KdtFiniteArguments("KdtRPROJointSetAngularStrength", {s0, s1, s2}))
        setStrength(c, 3, s0, s1, s2);
}

void KdtRPROJointGetLinearStrength(LokdRPROJointID c, KaVector3 out)
{
    // Returns the upper bounds of rows 0-2. A later KdtConstraintSetRelaxConstraintMinMaxForce on
    // those rows changes what this getter reports.
    if (RPRO(c, "KdtRPROJointGetLinearStrength"))
        rproJointCopy3(out, c->bclH.rowMaxForce);
}

void KdtRPROJointGetAngularStrength(LokdRPROJointID c, KaVector3 out)
{
    if (RPRO(c, "KdtRPROJointGetAngularStrength"))
        rproJointCopy3(out, c->bclH.rowMaxForce + 3);
}

void KdtRPROJointSetPlasticDeformationEnable(LokdRPROJointID c, int flag)
{
    // Sets the linear and angular flags to the same value.
    if (LokdRPROJoint *j = RPRO(c, "KdtRPROJointSetPlasticDeformationEnable"))
        j->linearPlasticDeformation = j->angularPlasticDeformation = flag;
}

int KdtRPROJointGetPlasticDeformationEnable(LokdRPROJointID c)
{
    LokdRPROJoint *j = RPRO(c, "KdtRPROJointGetPlasticDeformationEnable");
    // Returns 1 only when both flags are nonzero, so linear on with angular off reads 0.
    return j && j->linearPlasticDeformation && j->angularPlasticDeformation ? 1 : 0;
}

void KdtRPROJointSetLinearPlasticDeformationEnable(LokdRPROJointID c, int flag)
{
    if (LokdRPROJoint *j = RPRO(c, "KdtRPROJointSetLinearPlasticDeformationEnable"))
        j->linearPlasticDeformation = flag;
}

int KdtRPROJointGetLinearPlasticDeformationEnable(LokdRPROJointID c)
{
    LokdRPROJoint *j = RPRO(c, "KdtRPROJointGetLinearPlasticDeformationEnable");
    return j ? j->linearPlasticDeformation : 0;
}

void KdtRPROJointSetAngularPlasticDeformationEnable(LokdRPROJointID c, int flag)
{
    if (LokdRPROJoint *j = RPRO(c, "KdtRPROJointSetAngularPlasticDeformationEnable"))
        j->angularPlasticDeformation = flag;
}

int KdtRPROJointGetAngularPlasticDeformationEnable(LokdRPROJointID c)
{
    LokdRPROJoint *j = RPRO(c, "KdtRPROJointGetAngularPlasticDeformationEnable");
    return j ? j->angularPlasticDeformation : 0;
}
