/*
 * Implements a joint that constrains all six relative degrees of freedom between two parts, with
 * rows 0-5 mapped to friction slots 0-5. The record also holds a relative rotation, relative
 * velocities, strengths and plastic-deformation switches. Attachment frames can be given as axes,
 * as a matrix or as a quaternion, and every one of these paths ends in setAttachmentQuaternionRel.
 * That method normalises the rotation, converts it to the frame of the slot's body for a merged
 * part, writes it to the record and mirrors the axes into the base class. Setters that change
 * motion state call enableBodies first, and getters fill an identity or zero default so that a
 * null record still leaves a defined result.
 */
#include "api/constraints/zkrpro.h"

#include <cmath>

#include "api/constraints/zkjointsupport.h"
#include "api/foundation/zkmessages.h"
#include "api/foundation/zktransform.h"
#include "api/simulation/zkpart.h"
#include "kaglobals/include/kamathquaternion.h"
#include "kdt/src/kdtrprojoint.h"

namespace Zk {

namespace {

// q / |q| into out; false (with the warning) for a null, zero or non-finite q.
bool unitQuaternion(const ZkReal q[4], ZkReal out[4], const char *where)
{
    // checkFiniteArray refuses a null q as well as non-finite components, and it warns under the
    // caller's name.
    if (!ZkJointSupport::checkFiniteArray(where, q, 4))
        return false;
    const ZkReal norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // The negated comparison also catches NaN. The norm can become infinite even when every
    // component is finite, because the squares can overflow.
    if (!(norm > 0) || !std::isfinite(norm)) {
        ZkWarning(0, "%s: the quaternion must not be zero; nothing changed.\n", where);
        return false;
    }
    // For example, (2, 0, 0, 0) has norm 2 and becomes (1, 0, 0, 0).
    for (int k = 0; k < 4; ++k)
        out[k] = q[k] / norm;
    return true;
}

// Rows 0-2 of the rotation of the unit quaternion (w, x, y, z), row vectors:
//   row 0: (w² + x² − y² − z², 2(xy + wz), 2(xz − wy))
//   row 1: (2(xy − wz), w² − x² + y² − z², 2(yz + wx))
//   row 2: (2(xz + wy), 2(yz − wx), w² − x² − y² + z²)
// For a quaternion of norm n these rows have length n², which is why every
// quaternion is normalised before it reaches the record.
void rotationRows(const ZkReal q[4], ZkReal m[4][4])
{
    // Only m[0..2][0..2] is written, so row 3 and column 3 keep whatever the caller put there. For
    // example, the identity quaternion (1, 0, 0, 0) yields the three unit axes.
    const ZkReal w = q[0], x = q[1], y = q[2], z = q[3];
    m[0][0] = w * w + x * x - y * y - z * z;
    m[0][1] = 2 * (x * y + w * z);
    m[0][2] = 2 * (x * z - w * y);
    m[1][0] = 2 * (x * y - w * z);
    m[1][1] = w * w - x * x + y * y - z * z;
    m[1][2] = 2 * (y * z + w * x);
    m[2][0] = 2 * (x * z + w * y);
    m[2][1] = 2 * (y * z - w * x);
    m[2][2] = w * w - x * x - y * y + z * z;
}

// The rotation of a merged part relative to its merge root, whose body the
// record's slot holds; false for a part that is its own merge root (or none).
bool mergeRootRotation(const ZkPart *part, ZkReal q[4])
{
    // No correction is needed when the part's body is the part itself.
    if (!part || part->isMergeRoot())
        return false;
    KaQuaternionFromTM(q, part->getMergeRootRelativeTransform().data());
    return true;
}

// One of the axis's perpendiculars, for the frames given by a primary axis
// alone.
void perpendicularOf(const ZkReal axis[3], ZkReal out[3])
{
    // Both perpendicular axes are computed, but only the first one is kept.
    ZkVector3 a, b;
    ZkVector3(axis).computeOrthogonalAxes(a, b);
    a.get(out);
}

} // namespace

ZkRPRO::ZkRPRO() : ZkConstraint(ZkJointSupport::createRecord(KdtRPROCreateInPool), 2) { _init(); }

ZkRPRO::ZkRPRO(ZkPart *part0, ZkPart *part1, const ZkReal position[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtRPROCreateInPool), 2)
{
    _init();
    static const ZkReal kOrigin[3] = {0, 0, 0};
    static const ZkReal kX[3] = {1, 0, 0};
    static const ZkReal kY[3] = {0, 1, 0};
    // Each slot starts at the part's origin with the part's own x and y axes, which is an identity
    // attachment rotation.
    setPartAndAttachmentRel(0, part0, kOrigin, kX, kY);
    setPartAndAttachmentRel(1, part1, kOrigin, kX, kY);
    // The world position then replaces the origin point in both slots.
    ZkJointSupport::setRecordPosition(getLokConstraint(), position, "ZkRPRO::ZkRPRO");
    // This is the last step, run after both attachments and the position are in place.
    setRelativeQuaternionFromPart();
}

ZkRPRO::~ZkRPRO() { enable(false); }

void ZkRPRO::_init()
{
    // Three position rows and three orientation rows.
    _addConstraintEquation(0, sEquationNameP0);
    _addConstraintEquation(1, sEquationNameP1);
    _addConstraintEquation(2, sEquationNameP2);
    _addConstraintEquation(3, sEquationNameA0);
    _addConstraintEquation(4, sEquationNameA1);
    _addConstraintEquation(5, sEquationNameA2);
}

void ZkRPRO::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtRPROJointReset(record);
}

bool ZkRPRO::getConstraintEquationFrictionIndex(int row, int &slot) const
{
    // Row r maps to slot r for rows 0-5; any other row returns false and leaves slot untouched.
    if (row < 0 || row > 5)
        return false;
    slot = row;
    return true;
}

void ZkRPRO::setPosition(const ZkReal position[3])
{
    // The position is checked here so that enableBodies runs only for a value that will be
    // accepted; setRecordPosition checks it again.
    if (!getLokConstraint() || !ZkJointSupport::checkPosition(position, "ZkRPRO::setPosition"))
        return;
    enableBodies();
    ZkJointSupport::setRecordPosition(getLokConstraint(), position, "ZkRPRO::setPosition");
}

void ZkRPRO::setPartAttachmentAxesRel(int i, const ZkReal primary[3], const ZkReal secondary[3])
{
    const char *where = "ZkRPRO::setPartAttachmentAxesRel";
    if (!ZkJointSupport::checkAxis(primary, where))
        return;
    ZkReal perpendicular[3];
    // The primary axis is checked first, because a perpendicular is derived from it whenever no
    // secondary axis is given.
    if (!secondary) {
        perpendicularOf(primary, perpendicular);
        secondary = perpendicular;
    }
    // The slot check comes after the perpendicular is derived, and any failed check leaves the
    // joint unchanged.
    if (!ZkJointSupport::checkSlot(i, 2, where) ||
        !ZkJointSupport::checkAxis(secondary, where) || !ZkJointSupport::checkNotParallel(primary, secondary, where))
        return;
    ZkTransform m;
    const ZkVector3 p(primary), s(secondary);
    ZkVector3 n;
    // n = p × s completes a right-handed frame; for example, p = (1, 0, 0) and s = (0, 1, 0) give
    // n = (0, 0, 1), the identity.
    n.cross(p, s);
    m.setRotation(p, s, n);
    // Axes that are not unit length or not perpendicular would not make a
    // rotation, and the quaternion of such a matrix is no rotation of theirs.
    m.makeOrthonormal(0);
    ZkReal rows[4][4];
    // The transform is copied into a plain 4×4 array, the form that setAttachmentRotationRel
    // takes.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r][c] = m[r][c];
    setAttachmentRotationRel(i, rows);
}

// A null secondary axis makes setPartAttachmentAxesRel pick a perpendicular of axis.
void ZkRPRO::setPartAttachmentAxisRel(int i, const ZkReal axis[3]) { setPartAttachmentAxesRel(i, axis, nullptr); }

void ZkRPRO::setPartAttachmentAxes(int i, const ZkReal primary[3], const ZkReal secondary[3])
{
    const char *where = "ZkRPRO::setPartAttachmentAxes";
    if (!ZkJointSupport::checkAxis(primary, where))
        return;
    ZkReal perpendicular[3];
    if (!secondary) {
        perpendicularOf(primary, perpendicular);
        secondary = perpendicular;
    }
    if (!ZkJointSupport::checkSlot(i, 2, where) || !ZkJointSupport::checkAxis(secondary, where))
        return;
    const ZkPart *part = getPart(i);
    // Without a part, the axes are passed on unchanged; parallel axes are caught in
    // setPartAttachmentAxesRel.
    if (!part) {
        setPartAttachmentAxesRel(i, primary, secondary);
        return;
    }
    // Component k of a world axis in the part's frame is its dot product with
    // row k of the part's rotation.
    const ZkTransform &tm = part->getTransform();
    ZkReal p[3], s[3];
    // This multiplies by the transpose of the part's rotation. For example, if row 0 of tm is (0,
    // 1, 0), the world axis (0, 1, 0) gets part component 0 equal to 1.
    for (int k = 0; k < 3; ++k) {
        p[k] = primary[0] * tm[k][0] + primary[1] * tm[k][1] + primary[2] * tm[k][2];
        s[k] = secondary[0] * tm[k][0] + secondary[1] * tm[k][1] + secondary[2] * tm[k][2];
    }
    setPartAttachmentAxesRel(i, p, s);
}

void ZkRPRO::setAttachmentRotationRel(int i, const ZkReal matrix[4][4])
{
    const char *where = "ZkRPRO::setAttachmentRotationRel";
    // A null matrix is refused without a warning; otherwise all 16 values must be finite.
    if (!ZkJointSupport::checkSlot(i, 2, where) || !matrix || !ZkJointSupport::checkFiniteArray(where, matrix[0], 16))
        return;
    ZkReal q[4];
    // matrix[0] serves as 16 contiguous values.
    KaQuaternionFromTM(q, matrix[0]);
    setAttachmentQuaternionRel(i, q);
}

void ZkRPRO::setAttachmentQuaternionRel(int i, const ZkReal q[4])
{
    const char *where = "ZkRPRO::setAttachmentQuaternionRel";
    LokdConstraintID record = getLokConstraint();
    ZkReal u[4];
    // A null record is refused silently; a bad slot or an unusable quaternion warns.
    if (!record || !ZkJointSupport::checkSlot(i, 2, where) || !unitQuaternion(q, u, where))
        return;
    // The record holds the attachment relative to its slot's body; a merged
    // part's body is its merge root's: attachment in the part, then the part
    // in the root, q = q_part/root (x) q_attachment/part.
    ZkReal body[4] = {u[0], u[1], u[2], u[3]}, root[4];
    // For a merged part the record receives root ⊗ u; otherwise it receives u.
    if (mergeRootRotation(getPart(i), root))
        KaQuaternionMultiply(body, root, u);
    KdtRPROJointSetAttachmentQuaternion(record, body[0], body[1], body[2], body[3], i);
    ZkReal m[4][4];
    // The base class keeps the axes relative to the part itself: row 0 of the unit rotation is the
    // primary axis and row 1 the secondary.
    rotationRows(u, m);
    ZkConstraint::setPartAttachmentAxesRel(i, m[0], m[1]);
}

void ZkRPRO::getAttachmentQuaternionRel(int i, ZkReal q[4]) const
{
    // The identity stays in q for a null record or an invalid slot.
    q[0] = 1;
    q[1] = q[2] = q[3] = 0;
    LokdConstraintID record = getLokConstraint();
    if (!record || !ZkJointSupport::checkSlot(i, 2, "ZkRPRO::getAttachmentQuaternionRel"))
        return;
    KdtRPROJointGetAttachmentQuaternion(record, i, q);
    ZkReal root[4];
    if (mergeRootRotation(getPart(i), root)) {
        // For a unit root this conjugate undoes the root rotation that the setter applied, so the
        // getter returns the attachment relative to the part.
        const ZkReal inverse[4] = {root[0], -root[1], -root[2], -root[3]};
        KaQuaternionMultiply(q, inverse, q);
    }
}

void ZkRPRO::getAttachmentRotationRel(int i, ZkReal matrix[4][4]) const
{
    // Identity first, because rotationRows leaves row 3 and column 3 untouched.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix[r][c] = r == c ? 1 : 0;
    ZkReal q[4];
    getAttachmentQuaternionRel(i, q);
    rotationRows(q, matrix);
}

void ZkRPRO::setRelativeQuaternion(const ZkReal q[4])
{
    LokdConstraintID record = getLokConstraint();
    ZkReal u[4];
    if (!record || !unitQuaternion(q, u, "ZkRPRO::setRelativeQuaternion"))
        return;
    // The bodies are enabled before the record's relative rotation is written.
    enableBodies();
    KdtRPROJointSetRelativeQuaternion(record, u);
}

void ZkRPRO::getRelativeQuaternion(ZkReal q[4]) const
{
    q[0] = 1;
    q[1] = q[2] = q[3] = 0;
    if (LokdConstraintID record = getLokConstraint())
        KdtRPROJointGetRelativeQuaternion(record, q);
}

void ZkRPRO::setRelativeQuaternionFromPart()
{
    LokdConstraintID record = getLokConstraint();
    if (!record)
        return;
    enableBodies();
    KdtRPROJointSetRelativeQuaternionFromBodies(record);
}

LokdConstraintID ZkRPRO::recordToSet(const char *operation, const ZkReal v[3])
{
    // This is shared by the three vector setters. A null record or a null or non-finite vector
    // returns null, so the caller does nothing; otherwise the bodies are enabled first.
    LokdConstraintID record = getLokConstraint();
    if (!record || !ZkJointSupport::checkFiniteArray(operation, v, 3))
        return nullptr;
    enableBodies();
    return record;
}

void ZkRPRO::setRelativeAngularVelocity(const ZkReal w[3])
{
    if (LokdConstraintID record = recordToSet("ZkRPRO::setRelativeAngularVelocity", w))
        KdtRPROJointSetRelativeAngularVelocity(record, w);
}

void ZkRPRO::getRelativeAngularVelocity(ZkReal w[3]) const
{
    // Zero is the result for a null record.
    w[0] = w[1] = w[2] = 0;
    if (LokdConstraintID record = getLokConstraint())
        KdtRPROJointGetRelativeAngularVelocity(record, w);
}

void ZkRPRO::setRelativeLinearVelocity(const ZkReal v[3])
{
    if (LokdConstraintID record = recordToSet("ZkRPRO::setRelativeLinearVelocity", v))
        KdtRPROJointSetRelativeLinearVelocity(record, v);
}

void ZkRPRO::getRelativeLinearVelocity(ZkReal v[3]) const
{
    v[0] = v[1] = v[2] = 0;
    if (LokdConstraintID record = getLokConstraint())
        KdtRPROJointGetRelativeLinearVelocity(record, v);
}

void ZkRPRO::setLinearStrength(const ZkReal s[3])
{
    // The three components are passed to the record separately.
    if (LokdConstraintID record = recordToSet("ZkRPRO::setLinearStrength", s))
        KdtRPROJointSetLinearStrength(record, s[0], s[1], s[2]);
}

void ZkRPRO::getLinearStrength(ZkReal s[3]) const
{
    s[0] = s[1] = s[2] = 0;
    if (LokdConstraintID record = getLokConstraint())
        KdtRPROJointGetLinearStrength(record, s);
}

void ZkRPRO::setAngularStrength(const ZkReal s[3])
{
    if (LokdConstraintID record = recordToSet("ZkRPRO::setAngularStrength", s))
        KdtRPROJointSetAngularStrength(record, s[0], s[1], s[2]);
}

void ZkRPRO::getAngularStrength(ZkReal s[3]) const
{
    s[0] = s[1] = s[2] = 0;
    if (LokdConstraintID record = getLokConstraint())
        KdtRPROJointGetAngularStrength(record, s);
}

void ZkRPRO::setPlasticDeformationEnable(bool enable)
{
    // The bool is stored as 1 or 0, and the getters read any non-zero value as true.
    if (LokdConstraintID record = getLokConstraint())
        KdtRPROJointSetPlasticDeformationEnable(record, enable ? 1 : 0);
}

bool ZkRPRO::getPlasticDeformationEnable() const
{
    LokdConstraintID record = getLokConstraint();
    // A null record reads as false.
    return record && KdtRPROJointGetPlasticDeformationEnable(record) != 0;
}

void ZkRPRO::setLinearPlasticDeformationEnable(bool enable)
{
    if (LokdConstraintID record = getLokConstraint())
        KdtRPROJointSetLinearPlasticDeformationEnable(record, enable ? 1 : 0);
}

bool ZkRPRO::getLinearPlasticDeformationEnable() const
{
    LokdConstraintID record = getLokConstraint();
    return record && KdtRPROJointGetLinearPlasticDeformationEnable(record) != 0;
}

void ZkRPRO::setAngularPlasticDeformationEnable(bool enable)
{
    if (LokdConstraintID record = getLokConstraint())
        KdtRPROJointSetAngularPlasticDeformationEnable(record, enable ? 1 : 0);
}

bool ZkRPRO::getAngularPlasticDeformationEnable() const
{
    LokdConstraintID record = getLokConstraint();
    return record && KdtRPROJointGetAngularPlasticDeformationEnable(record) != 0;
}

} // namespace Zk
