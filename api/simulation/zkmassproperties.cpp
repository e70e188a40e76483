#include "api/simulation/zkmassproperties.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "api/foundation/zkmessages.h"
#include "api/simulation/zkentity.h"
#include "kaglobals/include/kamathmatrix3.h"
#include "kcd/src/mesh/jacobieigen.h"

namespace Zk {

ZkReal ZkMassProperties::sInertiaRatioLimit = 0.01;

namespace {

bool isPositiveFinite(ZkReal x) { return x > 0.0 && std::isfinite(x); }

// A tensor the dynamics can use: a positive diagonal and finite entries.
bool isUsableTensor(const ZkReal I[3][3])
{
    for (int i = 0; i < 3; ++i) {
        if (!(I[i][i] > 0.0))
            return false;
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(I[i][j]))
                return false;
    }
    return true;
}

// Each off-diagonal pair takes its mean.
void massPropertiesSymmetrise(ZkReal I[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            const ZkReal m = 0.5 * (I[i][j] + I[j][i]);
            I[i][j] = m;
            I[j][i] = m;
        }
}

// out = R^T A R with R the rotation rows of tm:
// out[i][j] = sum_k sum_l R[k][i] A[k][l] R[l][j].
void rotateTensor(const ZkTransform &tm, const ZkReal A[3][3], ZkReal out[3][3])
{
    ZkReal AR[3][3];
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            AR[k][j] = A[k][0] * tm[0][j] + A[k][1] * tm[1][j] + A[k][2] * tm[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = tm[0][i] * AR[0][j] + tm[1][i] * AR[1][j] + tm[2][i] * AR[2][j];
}

// P(d) = |d|^2 E - d d^T: the parallel-axis term of a unit mass at d.
void parallelAxis(const ZkVector3 &d, ZkReal P[3][3])
{
    const ZkReal d2 = d.length2();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            P[i][j] = (i == j ? d2 : 0.0) - d[i] * d[j];
}

} // namespace

const ZkTransform &ZkMassProperties::sharedIdentity()
{
    static const ZkTransform sIdentity;
    return sIdentity;
}

ZkMassProperties::ZkMassProperties() : mReferenceFrame(&sharedIdentity()) { _initMatrices(); }

ZkMassProperties::ZkMassProperties(ZkEntity *entity)
    : mReferenceFrame(entity ? &entity->getTransform() : &sharedIdentity())
{
    _initMatrices();
}

ZkMassProperties::~ZkMassProperties() {}

void ZkMassProperties::_initMatrices()
{
    mMass = 0.0;
    mCOMTransformLocal = ZkTransform();
    std::memset(mInertiaTensorLocal, 0, sizeof mInertiaTensorLocal);
}

bool ZkMassProperties::getHasIdentityReferenceFrame() const { return mReferenceFrame == &sharedIdentity(); }

void ZkMassProperties::setMass(ZkReal m)
{
    if (!isPositiveFinite(m)) {
        ZkFatalError(0, "ZkMassProperties::setMass: Mass must be larger than zero.\n");
        return;
    }
    mMass = m;
}

void ZkMassProperties::getInertiaTensorLocal(ZkReal out[3][3]) const
{
    std::memcpy(out, mInertiaTensorLocal, sizeof mInertiaTensorLocal);
}

void ZkMassProperties::setInertiaTensorLocal(const ZkReal in[3][3])
{
    if (!isUsableTensor(in)) {
        ZkFatalError(0, "ZkMassProperties::setInertiaTensorLocal: Can't set inertia tensor with 0 or negative "
                        "value on the diagonal.\n");
        return;
    }
    std::memmove(mInertiaTensorLocal, in, sizeof mInertiaTensorLocal);
}

bool ZkMassProperties::isInvertibleInertiaTensor(const ZkReal I[3][3], ZkReal factor)
{
    if (!std::isfinite(factor))
        return false;
    KaMatrix3 scaled;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            scaled[3 * r + c] = I[r][c] * factor;
    // det overflowing to infinity makes the inverse 0 rather than NaN: an
    // inertia without end, as wrong.
    const KaReal *m = scaled;
    const KaReal det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (!std::isfinite(det) || det == 0 || !std::isfinite(1 / det))
        return false;
    KaReal rows[3][3];
    KaMatrix3SymmetricInvertRows(scaled, rows[0], rows[1], rows[2]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(scaled[3 * r + c]) || !std::isfinite(rows[r][c]))
                return false;
    return true;
}

void ZkMassProperties::scaleInertiaTensor(ZkReal factor)
{
    if (!isPositiveFinite(factor)) {
        ZkFatalError(0, "ZkMassProperties::scaleInertiaTensor: factor must be larger than zero.\n");
        return;
    }
    for (auto &row : mInertiaTensorLocal)
        for (ZkReal &v : row)
            v *= factor;
}

void ZkMassProperties::getInertiaTensorAbsolute(ZkReal out[3][3]) const
{
    rotateTensor(*mReferenceFrame, mInertiaTensorLocal, out);
}

void ZkMassProperties::getCOMPositionLocal(ZkReal out[3]) const
{
    for (int i = 0; i < 3; ++i)
        out[i] = mCOMTransformLocal[3][i];
}

void ZkMassProperties::setCOMPositionLocal(const ZkReal p[3])
{
    const ZkVector3 t(p[0], p[1], p[2]);
    mCOMTransformLocal = ZkTransform();
    mCOMTransformLocal.setTranslation(t);
}

void ZkMassProperties::getCOMPositionAbsolute(ZkReal out[3]) const
{
    const ZkVector3 world = getCOMPositionAbsolute();
    for (int i = 0; i < 3; ++i)
        out[i] = world[i];
}

ZkVector3 ZkMassProperties::getCOMPositionAbsolute() const
{
    return mReferenceFrame->transform(getCOMPositionLocal());
}

void ZkMassProperties::setCOMPositionAbsolute(const ZkReal p[3])
{
    const ZkVector3 local = mReferenceFrame->inverseTransform(ZkVector3(p[0], p[1], p[2]));
    const ZkReal q[3] = {local[0], local[1], local[2]};
    setCOMPositionLocal(q);
}

void ZkMassProperties::setCOMTransformLocal(const ZkReal tm[4][4]) { mCOMTransformLocal.set(tm); }

void ZkMassProperties::copy(const ZkMassProperties &other)
{
    if (&other == this) {
        ZkWarning(0, "ZkMassProperties::copy: can't copy from self.\n");
        return;
    }
    mMass = other.mMass;
    std::memcpy(mInertiaTensorLocal, other.mInertiaTensorLocal, sizeof mInertiaTensorLocal);
    mCOMTransformLocal = other.mCOMTransformLocal;
}

void ZkMassProperties::_combineInertiaTensors(const ZkMassProperties &other, bool subtract, const ZkTransform &t)
{
    const ZkReal m1 = mMass;
    const ZkReal m2 = other.mMass;
    if (m2 == 0.0)
        return;
    const ZkReal s = subtract ? -m2 : m2;
    const ZkReal M = m1 + s;

    const ZkVector3 c1 = getCOMPositionLocal();
    const ZkVector3 c2 = t.transform(other.getCOMPositionLocal());
    const ZkVector3 com = (m1 * c1 + s * c2) / M;

    // Everything in this record's axes: the other body's unit-mass tensor
    // rotated in, shifted to c1 by the parallel-axis term of d = c2 - c1,
    // then moved from c1 to the new centre of mass, c1 + delta.
    ZkReal I2u[3][3], J[3][3], Pd[3][3], Pdelta[3][3], I[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            I2u[i][j] = other.mInertiaTensorLocal[i][j] / m2;
    rotateTensor(t, I2u, J);
    const ZkVector3 d = c2 - c1;
    parallelAxis(d, Pd);
    parallelAxis(s * d / M, Pdelta);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const ZkReal aboutC1 = mInertiaTensorLocal[i][j] + s * (J[i][j] + Pd[i][j]);
            I[i][j] = aboutC1 / M - Pdelta[i][j];
        }
    massPropertiesSymmetrise(I);
    for (auto &row : I)
        for (ZkReal &v : row)
            v *= M;

    // The record changes only as a whole: a combination that leaves no mass
    // or a tensor no body can have is reported and the record is kept.
    if (!isPositiveFinite(M)) {
        ZkFatalError(0, "ZkMassProperties::setMass: Mass must be larger than zero.\n");
        return;
    }
    if (!isUsableTensor(I)) {
        ZkFatalError(0, "ZkMassProperties::setInertiaTensorLocal: Can't set inertia tensor with 0 or negative "
                        "value on the diagonal.\n");
        return;
    }
    const ZkReal p[3] = {com[0], com[1], com[2]};
    setCOMPositionLocal(p);
    setMass(M);
    setInertiaTensorLocal(I);
}

void ZkMassProperties::addMassProperties(const ZkMassProperties &other, const ZkTransform &t)
{
    if (&other == this) {
        ZkWarning(0, "ZkMassProperties::addMassProperties: can't add self.\n");
        return;
    }
    _combineInertiaTensors(other, false, t);
}

void ZkMassProperties::subtractMassProperties(const ZkMassProperties &other, const ZkTransform &t)
{
    if (&other == this) {
        ZkWarning(0, "ZkMassProperties::subtractMassProperties: can't subtract self.\n");
        return;
    }
    _combineInertiaTensors(other, true, t);
}

namespace {

ZkTransform relativePlacement(const ZkMassProperties &self, const ZkMassProperties &other)
{
    if (self.getHasIdentityReferenceFrame() || other.getHasIdentityReferenceFrame())
        return ZkTransform();
    ZkTransform t = *other.getReferenceFrame();
    t.postCompoundWithInverse(*self.getReferenceFrame());
    return t;
}

} // namespace

ZkMassProperties &ZkMassProperties::operator+=(const ZkMassProperties &other)
{
    if (&other == this) {
        ZkWarning(0, "ZkMassProperties::operator+=: can't add self.\n");
        return *this;
    }
    _combineInertiaTensors(other, false, relativePlacement(*this, other));
    return *this;
}

ZkMassProperties &ZkMassProperties::operator-=(const ZkMassProperties &other)
{
    if (&other == this) {
        ZkWarning(0, "ZkMassProperties::operator-=: can't subtract self.\n");
        return *this;
    }
    _combineInertiaTensors(other, true, relativePlacement(*this, other));
    return *this;
}

namespace {

// Diagonal entries taken as equal: both below 1e-7 in size, or b not and
// |(a - b) / b| < 1e-7.
bool sameMoment(ZkReal a, ZkReal b)
{
    if (std::fabs(b) < 1e-7)
        return std::fabs(a) < 1e-7;
    return std::fabs((a - b) / b) < 1e-7;
}

// a becomes (nearly) diagonal; the columns of v are the eigenvectors, so that
// the original matrix is v a v^T. At most ten sweeps.
void diagonalise(const ZkReal in[3][3], KaMatrix3 a, KaMatrix3 v)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            a[3 * i + j] = in[i][j];
            v[3 * i + j] = i == j ? 1.0 : 0.0;
        }
    JacobiEigenDecompose(a, v, 10);
}

} // namespace

void ZkMassProperties::getOrthogonalInertiaTensor(ZkReal I[3][3], ZkReal tm[4][4]) const
{
    const ZkReal(&L)[3][3] = mInertiaTensorLocal;
    const ZkVector3 com = getCOMPositionAbsolute();
    if (sameMoment(L[0][0], L[1][1]) && sameMoment(L[0][0], L[2][2])) {
        std::memmove(I, L, sizeof mInertiaTensorLocal);
        std::memcpy(&tm[0][0], mReferenceFrame->data(), 16 * sizeof(ZkReal));
    } else {
        KaMatrix3 a, v;
        diagonalise(L, a, v);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                I[i][j] = a[3 * i + j];
        // Principal axis i, given in the reference frame's axes by column i
        // of v, in world axes.
        const ZkTransform &ref = *mReferenceFrame;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                tm[i][j] = v[0 + i] * ref[0][j] + v[3 + i] * ref[1][j] + v[6 + i] * ref[2][j];
    }
    for (int j = 0; j < 3; ++j)
        tm[3][j] = com[j];
}

void ZkMassProperties::getOrthogonalInertiaTensor(ZkReal I[3][3], ZkTransform *tm) const
{
    ZkReal m[4][4];
    std::memcpy(m, tm->data(), sizeof m);
    getOrthogonalInertiaTensor(I, m);
    tm->set(m);
}

bool ZkMassProperties::makeValidInertiaTensor() { return makeValidInertiaTensor(mInertiaTensorLocal); }

bool ZkMassProperties::makeValidInertiaTensor(ZkReal I[3][3])
{
    KaMatrix3 a, v;
    diagonalise(I, a, v);
    ZkReal &a0 = a[0], &a1 = a[4], &a2 = a[8];
    const ZkReal before[3] = {a0, a1, a2};

    // No principal moment below the ratio limit of the largest one ...
    const ZkReal limit = std::max(a0, std::max(a1, a2)) * sInertiaRatioLimit;
    for (ZkReal *m : {&a0, &a1, &a2})
        if (*m < limit)
            *m = limit;
    // ... and none larger than the sum of the other two (a rigid body's
    // moments obey the triangle inequality).
    if (a1 + a2 < a0)
        a0 = std::max(a1, a2);
    if (a0 + a2 < a1)
        a1 = std::max(a0, a2);
    if (a1 + a0 < a2)
        a2 = std::max(a1, a0);
    if (a0 == before[0] && a1 == before[1] && a2 == before[2])
        return false;

    // Back into the original axes: I = v a v^T, residual off-diagonal terms
    // of a included.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            ZkReal sum = 0;
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    sum += v[3 * i + k] * a[3 * k + l] * v[3 * j + l];
            I[i][j] = sum;
        }
    massPropertiesSymmetrise(I);
    return true;
}

void ZkMassProperties::setInertiaRatioLimit(ZkReal x)
{
    if (!(x > 0.0 && x < 1.0)) {
        ZkFatalError(0, "ZkMassProperties::setInertiaRatioLimit: value must be in ]0,1[.\n");
        return;
    }
    sInertiaRatioLimit = x;
}

} // namespace Zk
