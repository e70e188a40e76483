#include "kcd/src/primitives/ixsafetime.h"

#include <cmath>
#include <cstring>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamathmatrix4.h"
#include "kaglobals/include/kamathquaternion.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/frame/kcdmodel.h"

namespace {

const KaVector3 kZero = {0, 0, 0};

// The rotation step of the sub-steps' transform integration.
const KaReal kIntegrationEpsilon = 1e-14;

bool finiteVector(const KaReal *v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

bool finiteTransform(const KaReal *tm)
{
    for (int k = 0; k < 16; ++k)
        if (!std::isfinite(tm[k]))
            return false;
    return true;
}

KaReal length(const KaReal *v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// A velocity vector of the model; a missing one counts as zero.
const KaReal *velocity(KaReal *vector)
{
    if (vector)
        return vector;
    if (KA_DEBUG)
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "lsVec3");
    return kZero;
}

// Where the swept test stands on one axis: the projected radius sum r and the
// centre offsets s at the start and s' at the end of the interval.
// Returns false when the axis separates the boxes for the whole interval;
// otherwise raises *entry to the moment the axis stops separating them.
bool sweepAxis(KaReal r, KaReal s, KaReal sEnd, KaReal interval, KaReal *entry)
{
    if (s > r) {
        if (sEnd > r)
            return false;
        const KaReal t = interval * (r - s) / (sEnd - s);
        if (t > *entry)
            *entry = t;
    } else if (s < -r) {
        if (sEnd < -r)
            return false;
        const KaReal t = -interval * (r + s) / (sEnd - s);
        if (t > *entry)
            *entry = t;
    }
    return true;
}

} // namespace

int LokcSafeTimeSubstepCount(KaReal timeStep, KaReal angularSpeed1, KaReal angularSpeed2)
{
    const KaReal turns = timeStep * (angularSpeed1 + angularSpeed2) / kLokcSafeTimeMaxTurn;
    if (!(turns < kLokcSafeTimeMaxSubsteps)) // also when not finite
        return kLokcSafeTimeMaxSubsteps + 1;
    return static_cast<int>(std::floor(turns)) + 1;
}

int LokcSweptOBBOverlap(const KaVector3 hA, const KaReal *tA, const KaVector3 vA, const KaVector3 hB,
                        const KaReal *tB, const KaVector3 vB, KaReal interval, KaReal *entry)
{
    const lsTransform &A = *lsTransformFromMatrix(tA);
    const lsTransform &B = *lsTransformFromMatrix(tB);
    const lsVec3 t = B.translation() - A.translation();
    const lsVec3 move(interval * (vB[0] - vA[0]), interval * (vB[1] - vA[1]), interval * (vB[2] - vA[2]));
    const lsVec3 tEnd = t + move;

    lsVec3 a[3], b[3];
    KaReal R[3][3], absR[3][3];
    for (int i = 0; i < 3; ++i) {
        a[i] = A.axis(i);
        b[i] = B.axis(i);
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = a[i].dot(b[j]);
            absR[i][j] = std::fabs(R[i][j]);
        }

    KaReal when = 0;
    // A's face axes.
    for (int i = 0; i < 3; ++i) {
        const KaReal r = hA[i] + hB[0] * absR[i][0] + hB[1] * absR[i][1] + hB[2] * absR[i][2];
        if (!sweepAxis(r, t.dot(a[i]), tEnd.dot(a[i]), interval, &when))
            return 0;
    }
    // B's face axes.
    for (int j = 0; j < 3; ++j) {
        const KaReal r = hA[0] * absR[0][j] + hA[1] * absR[1][j] + hA[2] * absR[2][j] + hB[j];
        if (!sweepAxis(r, t.dot(b[j]), tEnd.dot(b[j]), interval, &when))
            return 0;
    }
    // Edge axes A_i x B_j, unnormalised: A_k . (A_i x B_j) is -R[i2][j] for
    // k = i1 and R[i1][j] for k = i2; B_k . (A_i x B_j) is R[i][j2] for k = j1
    // and -R[i][j1] for k = j2.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            lsVec3 axis;
            lsCross(a[i], b[j], axis);
            const KaReal r = hA[i1] * absR[i2][j] + hA[i2] * absR[i1][j] + hB[j1] * absR[i][j2] +
                             hB[j2] * absR[i][j1];
            if (!sweepAxis(r, t.dot(axis), tEnd.dot(axis), interval, &when))
                return 0;
        }
    }
    if (entry)
        *entry = when;
    return 1;
}

int LokcGenericSafeTime(LokcModelPair *pair, KaReal timeStep, const KaVector3 halfExtents1,
                        const KaVector3 halfExtents2, LokcSafeTimeResult *result)
{
    if (!pair || !pair->model1 || !pair->model2 || !result || !halfExtents1 || !halfExtents2) {
        if (KA_DEBUG)
            LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcGenericSafeTime");
        return 0;
    }
    result->pair = pair;
    result->safeTime = timeStep;

    LokcModel *m1 = pair->model1;
    LokcModel *m2 = pair->model2;
    const KaReal *v1 = velocity(m1->mLinearVelocity);
    const KaReal *w1 = velocity(m1->mAngularVelocity);
    const KaReal *v2 = velocity(m2->mLinearVelocity);
    const KaReal *w2 = velocity(m2->mAngularVelocity);
    const KaReal *tm1 = m1->mGlobalTM;
    const KaReal *tm2 = m2->mGlobalTM;
    if (!tm1 || !tm2) {
        if (KA_DEBUG)
            LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "KaMatrix4Ptr");
        return 0;
    }

    // Nothing bounds the motion of a model with a non-finite state, nor of a
    // pair turning faster than the sub-steps resolve: it may touch now.
    const int substeps = LokcSafeTimeSubstepCount(timeStep, length(w1), length(w2));
    if (!finiteVector(v1) || !finiteVector(w1) || !finiteVector(v2) || !finiteVector(w2) ||
        !finiteTransform(tm1) || !finiteTransform(tm2) || substeps > kLokcSafeTimeMaxSubsteps) {
        result->safeTime = 0;
        return 1;
    }

    KaVector4 q1, q2;
    KaQuaternionFromTM(q1, tm1);
    KaQuaternionFromTM(q2, tm2);
    const KaReal dt = timeStep / substeps;

    KaMatrix4 at1, at2;
    std::memcpy(at1, tm1, sizeof(KaMatrix4));
    std::memcpy(at2, tm2, sizeof(KaMatrix4));
    for (int i = 0; i < substeps; ++i) {
        KaReal entry = 0;
        if (LokcSweptOBBOverlap(halfExtents1, at1, v1, halfExtents2, at2, v2, dt, &entry)) {
            result->safeTime = i * dt + entry;
            return 1;
        }
        if (i + 1 < substeps) {
            const KaReal elapsed = (i + 1) * dt;
            KaMatrix4TMIntegrateAboutPoint(at1, kIntegrationEpsilon, elapsed, v1, w1, tm1, q1, m1->mCOMOffset);
            KaMatrix4TMIntegrateAboutPoint(at2, kIntegrationEpsilon, elapsed, v2, w2, tm2, q2, m2->mCOMOffset);
        }
    }
    return 0;
}
