#ifndef ZKRPRO_H
#define ZKRPRO_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// Holds two parts at a target relative position and orientation with bounded
// strength: all six relative degrees of freedom are rows (0-2 "Primary/
// Secondary/Third axis position", 3-5 "Primary/Secondary/Third axis
// orientation"), row j using friction slot j; no coordinates. The targets can
// move at relative velocities, each direction's force is bounded by a
// strength, and the joint can deform plastically instead of holding.
//
// The record keeps each attachment's orientation as a quaternion (w, x, y, z)
// relative to its slot's body (for a merged part, its merge root's body; the
// joint's quaternions are relative to the part itself); every path that sets an attachment orientation ends in
// setAttachmentQuaternionRel, which writes that quaternion and the record's
// generic attachment axes from the same rotation. Quaternions given to the
// joint are normalised; a zero or non-finite one warns and changes nothing.
// Matrices are 4 x 4 with rows 0-2 the images of the basis vectors (row
// vectors). Metres, radians, m/s, rad/s, N and N m.
class ZkRPRO : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkRPRO, 298, ZkConstraint)

public:
    // Attachment quaternions and target the identity, velocities 0, strengths
    // unbounded, no plastic deformation.
    ZkRPRO();
    // Both attachments at their part's origin with the part's axes, then the
    // world point of both slots at position, then the target orientation set
    // to the one the parts have now.
    ZkRPRO(ZkPart *part0, ZkPart *part1, const ZkReal position[3]);
    ~ZkRPRO() override;

    const char *getClassName() const override { return "ZkRPRO"; }

    // The world point of both slots (KdtConstraintSetPosition); wakes the
    // bodies. A null or non-finite position warns and changes nothing.
    void setPosition(const ZkReal position[3]);

    // Part-relative axes: the rotation with rows primary, secondary and their
    // cross product, made orthonormal keeping the primary direction, goes to
    // setAttachmentRotationRel. A null secondary axis stands for one of the
    // primary's perpendiculars (ZkVector3::computeOrthogonalAxes). Zero,
    // non-finite or parallel axes, or a null primary, warn and change nothing.
    void setPartAttachmentAxesRel(int i, const ZkReal primary[3], const ZkReal secondary[3]) override;
    // The primary axis with one of its perpendiculars, through
    // setPartAttachmentAxesRel.
    void setPartAttachmentAxisRel(int i, const ZkReal axis[3]) override;
    // World axes: turned into slot i's part frame (unchanged without a part),
    // then setPartAttachmentAxesRel.
    void setPartAttachmentAxes(int i, const ZkReal primary[3], const ZkReal secondary[3]) override;

    // The quaternion of the matrix's rotation, then setAttachmentQuaternionRel.
    void setAttachmentRotationRel(int i, const ZkReal matrix[4][4]);
    // Writes q (normalised) as slot i's attachment quaternion, then slot i's
    // generic part-relative axes from the rows 0 and 1 of its rotation.
    void setAttachmentQuaternionRel(int i, const ZkReal q[4]);
    void getAttachmentQuaternionRel(int i, ZkReal q[4]) const;
    // The identity with rows 0-2 the rotation of slot i's quaternion.
    void getAttachmentRotationRel(int i, ZkReal matrix[4][4]) const;

    // The target orientation of attachment 0 relative to attachment 1
    // (normalised); wakes the bodies.
    void setRelativeQuaternion(const ZkReal q[4]);
    void getRelativeQuaternion(ZkReal q[4]) const;
    // The target becomes the relative orientation the bodies have now; wakes
    // the bodies.
    void setRelativeQuaternionFromPart();

    // Velocities of the targets (m/s in attachment 1's axes, rad/s); wake the
    // bodies. Non-finite values warn and change nothing.
    void setRelativeAngularVelocity(const ZkReal w[3]);
    void getRelativeAngularVelocity(ZkReal w[3]) const;
    void setRelativeLinearVelocity(const ZkReal v[3]);
    void getRelativeLinearVelocity(ZkReal v[3]) const;

    // Each direction's symmetric force bound (N, N m); the largest double is
    // unbounded. Wake the bodies; non-finite values warn and change nothing.
    void setLinearStrength(const ZkReal s[3]);
    void getLinearStrength(ZkReal s[3]) const;
    void setAngularStrength(const ZkReal s[3]);
    void getAngularStrength(ZkReal s[3]) const;

    // Plastic deformation: the target follows the bodies instead of holding.
    // The first pair switches linear and angular together (and reads true
    // only when both are on).
    void setPlasticDeformationEnable(bool enable);
    bool getPlasticDeformationEnable() const;
    void setLinearPlasticDeformationEnable(bool enable);
    bool getLinearPlasticDeformationEnable() const;
    void setAngularPlasticDeformationEnable(bool enable);
    bool getAngularPlasticDeformationEnable() const;

protected:
    bool getConstraintEquationFrictionIndex(int row, int &slot) const override;

private:
    void _reset() override;
    void _init();
    // The record, after waking the bodies, when it exists and the three
    // values are finite (warning under `operation` otherwise); else null.
    LokdConstraintID recordToSet(const char *operation, const ZkReal v[3]);
};

} // namespace Zk

#endif
