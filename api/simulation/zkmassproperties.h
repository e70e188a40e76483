#ifndef ZKMASSPROPERTIES_H
#define ZKMASSPROPERTIES_H

#include "api/foundation/zkbase.h"
#include "api/foundation/zkreal.h"
#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

class ZkEntity;

// The mass data of a rigid body: a mass (kg), a centre-of-mass frame and an
// inertia tensor about the centre of mass (kg m^2), all expressed in a
// reference frame. The reference frame is an entity's transform, followed
// through the entity's transform pointer, or one process-wide identity for
// records made without an entity. Transforms are row-major with points as row
// vectors: p_world = p_local * R + t.
//
// Records combine under a rigid transform (adding or removing a body), map
// their centre of mass and tensor to the world, find principal axes and
// repair tensors that no rigid body could have.
//
// Invalid values (a mass, factor or tensor diagonal that is not positive, or
// not a finite number) are fatal errors; when the host's fatal handler
// returns, the record is left as it was, so it never holds a mass or tensor
// that the dynamics cannot use. Operations given the record itself warn and
// change nothing.
class ZkMassProperties : public ZkBase {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Mass 0, identity centre-of-mass frame, zero tensor, the shared identity
    // as reference frame.
    ZkMassProperties();
    // The same, with the entity's transform (followed by pointer) as
    // reference frame; a null entity gives the shared identity.
    explicit ZkMassProperties(ZkEntity *entity);
    ~ZkMassProperties() override;

    const char *getClassName() const override { return "ZkMassProperties"; }

    const ZkTransform *getReferenceFrame() const { return mReferenceFrame; }
    // Whether the reference frame is the shared identity.
    bool getHasIdentityReferenceFrame() const;

    ZkReal getMass() const { return mMass; }
    // m must be > 0 and finite, else fatal "ZkMassProperties::setMass: Mass
    // must be larger than zero.\n" and the mass is unchanged.
    void setMass(ZkReal m);

    // The tensor about the centre of mass, in the reference frame's axes.
    const ZkReal (&getInertiaTensorLocal() const)[3][3] { return mInertiaTensorLocal; }
    void getInertiaTensorLocal(ZkReal out[3][3]) const;
    // Copies all nine entries. A diagonal entry that is not > 0, or any entry
    // that is not finite, is fatal "ZkMassProperties::setInertiaTensorLocal:
    // Can't set inertia tensor with 0 or negative value on the diagonal.\n"
    // and the tensor is unchanged.
    void setInertiaTensorLocal(const ZkReal in[3][3]);
    // Multiplies the nine entries by factor; a factor that is not > 0 and
    // finite is fatal "ZkMassProperties::scaleInertiaTensor: factor must be
    // larger than zero.\n" and the tensor is unchanged.
    void scaleInertiaTensor(ZkReal factor);
    // out = R^T I R, R the reference frame's rotation: the tensor in world axes.
    void getInertiaTensorAbsolute(ZkReal out[3][3]) const;

    // The centre of mass in the reference frame (the translation row of the
    // centre-of-mass frame).
    const ZkVector3 &getCOMPositionLocal() const { return mCOMTransformLocal.getTranslation(); }
    void getCOMPositionLocal(ZkReal out[3]) const;
    // The centre-of-mass frame becomes the identity rotation with translation p.
    void setCOMPositionLocal(const ZkReal p[3]);
    // The centre of mass mapped by the reference frame (world, m).
    void getCOMPositionAbsolute(ZkReal out[3]) const;
    ZkVector3 getCOMPositionAbsolute() const;
    // p (world) mapped into the reference frame, then setCOMPositionLocal.
    void setCOMPositionAbsolute(const ZkReal p[3]);
    const ZkTransform &getCOMTransformLocal() const { return mCOMTransformLocal; }
    void setCOMTransformLocal(const ZkReal tm[4][4]);

    // Mass, tensor and centre-of-mass frame of other; the reference frame
    // stays. Copying from itself warns "ZkMassProperties::copy: can't copy
    // from self.\n".
    void copy(const ZkMassProperties &other);
    // Adds (removes) the body described by other, placed in this record's
    // frame by t: mass, centre of mass and parallel-axis tensor about the new
    // centre of mass (the centre-of-mass frame loses its rotation). A record
    // of mass 0 changes nothing. The record itself only warns
    // "ZkMassProperties::addMassProperties: can't add self.\n"
    // ("...subtractMassProperties: can't subtract self.\n").
    void addMassProperties(const ZkMassProperties &other, const ZkTransform &t);
    void subtractMassProperties(const ZkMassProperties &other, const ZkTransform &t);
    // The same with t = other's reference frame then the inverse of this one,
    // or the identity when either record has the shared identity frame; the
    // record itself warns "ZkMassProperties::operator+=: can't add self.\n"
    // ("ZkMassProperties::operator-=: can't subtract self.\n").
    ZkMassProperties &operator+=(const ZkMassProperties &other);
    ZkMassProperties &operator-=(const ZkMassProperties &other);

    // Principal axes: I receives the principal moments (the diagonal of the
    // diagonalised tensor, off-diagonal residue included), tm's rotation rows
    // the principal axes in world axes and its translation the world centre
    // of mass; tm's fourth column is not written. A tensor whose three
    // diagonal entries are equal within 1e-7 (relative) is returned as it is,
    // with the reference frame's axes.
    void getOrthogonalInertiaTensor(ZkReal I[3][3], ZkReal tm[4][4]) const;
    void getOrthogonalInertiaTensor(ZkReal I[3][3], ZkTransform *tm) const;

    // Raises every principal moment below sInertiaRatioLimit times the largest
    // to that limit, then lowers moments that break the triangle inequality
    // to the larger of the other two, and writes the result back in the
    // original axes. Returns whether anything changed (false leaves I as it
    // was).
    bool makeValidInertiaTensor();
    static bool makeValidInertiaTensor(ZkReal I[3][3]);
    // Whether factor × I has an inverse with finite entries as the body
    // computes it (cofactors over the determinant): false when the factor or
    // the determinant or its inverse is not finite, or the determinant
    // vanishes, as for a unit tensor scaled by 1e120 or by 1e-300.
    static bool isInvertibleInertiaTensor(const ZkReal I[3][3], ZkReal factor);
    // 0 < x < 1, else fatal "ZkMassProperties::setInertiaRatioLimit: value
    // must be in ]0,1[.\n" and the limit is unchanged. Process-wide.
    static void setInertiaRatioLimit(ZkReal x);
    static ZkReal getInertiaRatioLimit() { return sInertiaRatioLimit; }

protected:
    // The combination behind add and subtract.
    void _combineInertiaTensors(const ZkMassProperties &other, bool subtract, const ZkTransform &t);

private:
    void _initMatrices();
    static const ZkTransform &sharedIdentity();

    const ZkTransform *mReferenceFrame;
    ZkReal mMass;
    ZkTransform mCOMTransformLocal;
    ZkReal mInertiaTensorLocal[3][3];

    static ZkReal sInertiaRatioLimit;
};

} // namespace Zk

#endif
