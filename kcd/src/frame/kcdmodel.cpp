#include "kcd/src/frame/kcdmodel.h"

#include <cmath>
#include <cstring>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamathmatrix4.h"
#include "kaglobals/include/kamathquaternion.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdframe.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/frame/kcdspace.h"
#include "kcd/src/frame/kcdcompositemodel.h"
#include "kcd/src/util/kasfcore.h"
#include "kcd/src/util/kcdcompositegeometry.h"

const KaVector3 gLokcZeroVector = {0, 0, 0};

// The single-precision 1e-4 and 0.99, widened.
KaReal gLokcContactMergeDistanceSquared = static_cast<KaReal>(1e-4f);
KaReal gLokcContactCullDistanceSquared = static_cast<KaReal>(1e-4f);
KaReal gLokcContactNormalRatio = static_cast<KaReal>(0.99f);

void LokcResetContactParameters(void)
{
    gLokcContactMergeDistanceSquared = static_cast<KaReal>(1e-4f);
    gLokcContactCullDistanceSquared = static_cast<KaReal>(1e-4f);
    gLokcContactNormalRatio = static_cast<KaReal>(0.99f);
}

namespace {

// The shared zero vector as the velocity pointers hold it. The pointer is
// compared, never written through.
KaReal *sharedZero() { return const_cast<KaReal *>(gLokcZeroVector); }

bool modelCheckModel(const LokcModel *model)
{
    if (model)
        return true;
    LokcError(gLokcCoreErrorList, kLokcErrorInvalidModel, "");
    return false;
}

bool checkPool(LokPool *pool)
{
    if (!pool) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokPool");
        return false;
    }
    LOKC_ASSERT(LokPoolGetStructSize(pool) == sizeof(LokcModel));
    return true;
}

LokPool *frameworkPool() { return gLokcFramework ? &gLokcFramework->modelPool : nullptr; }

bool modelIsComposite(const LokcModel *model)
{
    return model->mGeometry && model->mGeometry->mID == kLokcGeometryComposite;
}

} // namespace

// ---- Creation and destruction ----

LokcModel *LokcModelCreateInPool(LokcGeometry *geometry, LokPool *pool)
{
    if (!LokcGeometryIsValid(geometry)) {
        if (KA_DEBUG)
            LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyFatal,
                      "attempt to create an LokcModel from an invalid LokcGeometry object. ( Use of "
                      "unregistered geometry type?)");
        return nullptr;
    }
    if (!checkPool(pool))
        return nullptr;
    LokcModel *model = static_cast<LokcModel *>(LokPoolGetStruct(pool));
    if (!model) {
        if (KA_DEBUG)
            LokcError(gLokcCoreErrorList, kLokcErrorAllocationFailed, "LokcModel");
        return nullptr;
    }
    model->mGeometry = geometry;
    // The cached bounds stay unset until the first bounds computation.
    model->mGlobalTM = nullptr;
    model->mLinearVelocity = sharedZero();
    model->mAngularVelocity = sharedZero();
    model->mParent = nullptr;
    model->mContactTolerance = gLokcFramework ? gLokcFramework->defaultContactTolerance : 0;
    model->mUserData = nullptr;
    model->mUserData2 = nullptr;
    model->mSpace = nullptr;
    model->mHandle = -1;
    model->mPreUpdate = nullptr;
    model->mSetVelocityPtrs = LokcModelSetVelocityPtrs;
    model->mRelTM = nullptr;
    model->mRefTM = nullptr;
    model->mTag = 0;
    model->mRelativeDensity = 1.0;
    model->mRequestID = 0;
    model->mResponseID = 0;
    model->mCOMOffset[0] = model->mCOMOffset[1] = model->mCOMOffset[2] = 0;
    model->mPathIntersect = 0;
    model->mTemporaryDisabledStatus = 0;
    model->mIntersectFilter = nullptr;
    model->mName = nullptr;
    return model;
}

LokcModel *LokcModelCreate(LokcGeometry *geometry)
{
    LokPool *pool = frameworkPool();
    if (!pool) {
        LOKC_ASSERT(gLokcFramework);
        return nullptr;
    }
    return LokcModelCreateInPool(geometry, pool);
}

void LokcModelLeaveSpaceBeforeDestroy(LokcModel *model)
{
    LokcSpace space = model ? model->mSpace : nullptr;
    if (!space)
        return;
    LokcError(gLokcCoreErrorList, kLokcErrorModelDestroyedInSpace, "");
    // The space must never keep a record that goes back to the pool (it would
    // be handed out again). Its removal opens a change phase when none is
    // open, as any removal does; the pairs of the model end as goodbyes.
    const int handle = model->mHandle;
    if (space->IsValidHandle(handle) && space->GetModel(handle) == model)
        space->RemoveModel(handle);
    model->mSpace = nullptr;
    model->mHandle = -1;
}

void LokcModelDestroyInPool(LokcModel *model, LokPool *pool)
{
    if (!modelCheckModel(model) || !checkPool(pool))
        return;
    LokcModelLeaveSpaceBeforeDestroy(model);
    LokcModelLeaveCompositeBeforeDestroy(model);
    LokPoolPutStruct(pool, model);
}

void LokcModelDestroy(LokcModel *model)
{
    LokPool *pool = frameworkPool();
    if (!pool) {
        LOKC_ASSERT(gLokcFramework);
        return;
    }
    // A composite model owns its composite geometry. Its setter tells it: the
    // geometry of any other model may be gone already.
    if (model && model->mSetVelocityPtrs == LokcCompositeModelVelocityPtrsSetter) {
        LokcCompositeModelDestroyInPool(model, pool);
        return;
    }
    LokcModelDestroyInPool(model, pool);
}

bool LokcModelPoolInit(int firstBlockCount)
{
    if (!gLokcFramework)
        return false;
    // A pool whose first block is empty would never grow (doubling 0 gives 0).
    if (firstBlockCount < 1)
        firstBlockCount = 1;
    LokPool *pool = &gLokcFramework->modelPool;
    LokPoolInitDefault(pool, firstBlockCount, static_cast<int>(sizeof(LokcModel)), 0);
    LokPoolSetName(pool, "LokcModel");
    return pool->newestBlock != nullptr;
}

void LokcModelPoolTerm(void)
{
    if (gLokcFramework)
        LokPoolDestroy(&gLokcFramework->modelPool);
}

// ---- Transforms and velocities ----

KaReal *LokcModelGetTransformPtr(LokcModel *model) { return modelCheckModel(model) ? model->mGlobalTM : nullptr; }

void LokcModelSetTransformPtr(LokcModel *model, KaReal *transform)
{
    if (modelCheckModel(model))
        model->mGlobalTM = transform;
}

void LokcModelAttachTransformPtr(LokcModel *model, KaReal *transform)
{
    if (!modelCheckModel(model))
        return;
    if (model->mRelTM)
        model->mRefTM = transform;
    else
        model->mGlobalTM = transform;
}

KaReal *LokcModelGetAttachedTransformPtr(LokcModel *model)
{
    if (!modelCheckModel(model))
        return nullptr;
    return model->mRelTM ? model->mRefTM : model->mGlobalTM;
}

void LokcModelSetRelativeTransform(LokcModel *model, KaReal *relative, KaReal *reference, KaReal *global)
{
    if (!modelCheckModel(model))
        return;
    model->mRelTM = relative;
    model->mRefTM = reference;
    model->mGlobalTM = global;
    model->mPreUpdate = relative ? LokcModelComposeTransforms : nullptr;
}

void LokcModelGetRelativeTransform(LokcModel *model, KaReal **relative, KaReal **reference)
{
    if (!modelCheckModel(model))
        return;
    if (relative)
        *relative = model->mRelTM;
    if (reference)
        *reference = model->mRefTM;
}

void LokcModelComposeTransforms(LokcModel *cm)
{
    if (!modelCheckModel(cm))
        return;
    LOKC_ASSERT(cm->mRefTM != 0 && cm->mRelTM != 0 && cm->mGlobalTM != 0);
    if (!cm->mRefTM || !cm->mRelTM || !cm->mGlobalTM)
        return;
    KaMatrix4TMCompose(cm->mGlobalTM, cm->mRelTM, cm->mRefTM);
}

void LokcModelSetPreUpdateCallback(LokcModel *model, LokcModelPreUpdateFn callback) { model->mPreUpdate = callback; }

LokcModelPreUpdateFn LokcModelGetPreUpdateCallback(LokcModel *model) { return model->mPreUpdate; }

void LokcModelUpdateTransform(LokcModel *model)
{
    if (modelCheckModel(model) && model->mPreUpdate)
        model->mPreUpdate(model);
}

void LokcModelSetTransform(LokcModel *model, const KaReal *transform, KaReal timeStep)
{
    if (!modelCheckModel(model))
        return;
    KaReal *target = LokcModelGetAttachedTransformPtr(model);
    if (!transform || !target) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullTransform, " in LokcModelSetTransform.");
        return;
    }
    KaReal *linear = model->mLinearVelocity;
    KaReal *angular = model->mAngularVelocity;
    if (linear && angular && timeStep > 1e-7 && linear != sharedZero()) {
        const KaReal inverseStep = 1 / timeStep;
        // The turn of the step as a unit quaternion; its vector part is
        // sin(angle / 2) times the axis, so 2 / h times it is the angular
        // velocity to first order. The quaternion of a rotation is defined up
        // to its sign: taking w >= 0 keeps the angle within half a turn, so
        // the velocity points along the turn however large it is.
        if (angular != sharedZero()) {
            // The turn W of the step in the world frame: rows are images of
            // the axes, so new = old W and W = old^T new. (new old^T would be
            // the same turn seen in the old body frame.)
            KaMatrix4 turn;
            KaMatrix4MakeIdentity(turn);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    turn[4 * i + j] = target[i] * transform[j] + target[4 + i] * transform[4 + j] +
                                      target[8 + i] * transform[8 + j];
            KaVector4 q;
            KaQuaternionFromTM(q, turn);
            const KaReal scale = (q[0] < 0 ? -2 : 2) * inverseStep;
            for (int i = 0; i < 3; ++i)
                angular[i] = q[i + 1] * scale;
        }
        for (int i = 0; i < 3; ++i)
            linear[i] = (transform[12 + i] - target[12 + i]) * inverseStep;
    }
    if (transform != target)
        std::memmove(target, transform, sizeof(KaMatrix4));
    if (model->mPreUpdate)
        model->mPreUpdate(model);
}

void LokcModelSetLinearVelocityPtr(LokcModel *model, KaReal *velocity)
{
    if (modelCheckModel(model))
        model->mLinearVelocity = velocity;
}

void LokcModelSetAngularVelocityPtr(LokcModel *model, KaReal *velocity)
{
    if (modelCheckModel(model))
        model->mAngularVelocity = velocity;
}

KaReal *LokcModelGetLinearVelocityPtr(LokcModel *model)
{
    return modelCheckModel(model) ? model->mLinearVelocity : nullptr;
}

KaReal *LokcModelGetAngularVelocityPtr(LokcModel *model)
{
    return modelCheckModel(model) ? model->mAngularVelocity : nullptr;
}

void LokcModelSetVelocityPtrs(LokcModel *model, KaReal *linearVelocity, KaReal *angularVelocity)
{
    if (!modelCheckModel(model))
        return;
    model->mLinearVelocity = linearVelocity;
    model->mAngularVelocity = angularVelocity;
}

void LokcModelSetCOMOffset(LokcModel *model, const KaVector3 com)
{
    if (!modelCheckModel(model) || !com)
        return;
    lsVec3 c(com[0], com[1], com[2]);
    if (model->mRelTM)
        lsTransformFromMatrix(model->mRelTM)->inverseTransformPoint(c, c);
    model->mCOMOffset[0] = -c.x;
    model->mCOMOffset[1] = -c.y;
    model->mCOMOffset[2] = -c.z;
}

// ---- Bounds and mass ----

void LokcModelGetAABB(LokcModel *model, KaVector3 min, KaVector3 max, KaReal lookAhead)
{
    if (!modelCheckModel(model))
        return;
    if (model->mPreUpdate)
        model->mPreUpdate(model);
    if (!model->mGeometry)
        return;
    LokcGeometryGetAABB(model->mGeometry, model->mGlobalTM, min, max, model->mBounds);

    if (lookAhead == 0 || !model->mLinearVelocity || !model->mAngularVelocity || !model->mPathIntersect ||
        !model->mGlobalTM)
        return;
    // Where the model will be after the look-ahead time: the centre of mass
    // moved by v t, the model turned about it by w t.
    KaMatrix4 predicted;
    std::memcpy(predicted, model->mGlobalTM, sizeof(KaMatrix4));
    KaMatrix4TMIntegrateAboutPoint(predicted, 1e-4, lookAhead, model->mLinearVelocity, model->mAngularVelocity,
                                   model->mGlobalTM, nullptr, model->mCOMOffset);
    KaVector3 aheadMin, aheadMax;
    LokcInterval aheadInterval;
    LokcGeometryGetAABB(model->mGeometry, predicted, aheadMin, aheadMax, aheadInterval);
    for (int i = 0; i < 3; ++i) {
        if (aheadMin[i] < min[i])
            min[i] = aheadMin[i];
        if (aheadMax[i] > max[i])
            max[i] = aheadMax[i];
    }
    // A composite's elements take the transform its bounds were computed at:
    // leave them at the current one.
    if (modelIsComposite(model)) {
        LokcInterval current;
        KaVector3 currentMin, currentMax;
        LokcGeometryGetAABB(model->mGeometry, model->mGlobalTM, currentMin, currentMax, current);
    }
}

void LokcModelComputeAABB(LokcModel *model, KaVector3 min, KaVector3 max)
{
    if (!modelCheckModel(model) || !model->mGeometry)
        return;
    LokcGeometryGetAABB(model->mGeometry, model->mGlobalTM, min, max, model->mBounds);
}

void LokcModelGetStaticAABB(LokcModel *model, KaVector3 min, KaVector3 max, KaReal) { LokcModelComputeAABB(model, min, max); }

void LokcModelGetBSphere(LokcModel *model, KaVector3 centre, KaReal *radius)
{
    if (!modelCheckModel(model))
        return;
    LokcGeometryGetBSphere(model->mGeometry, centre, radius);
    if (!model->mGlobalTM || !LokcGeometryIsValid(model->mGeometry)) {
        LOKC_ASSERT(model->mGlobalTM);
        return;
    }
    lsVec3 c(centre[0], centre[1], centre[2]);
    lsTransformFromMatrix(model->mGlobalTM)->transformPoint(c, c);
    centre[0] = c.x;
    centre[1] = c.y;
    centre[2] = c.z;
}

int16_t LokcModelGetMassProperties(LokcModel *model, KaReal *comTransform, KaReal *inertia, KaReal *volume,
                                   KaReal *mass)
{
    if (!modelCheckModel(model))
        return 0;
    int16_t result;
    KaReal m;
    if (modelIsComposite(model)) {
        // The elements' combined mass, times the composite model's density.
        result = static_cast<int16_t>(
            LokcCompositeGetMassProperties(model->mGeometry, comTransform, inertia, volume, &m));
        if (!result)
            return 0;
        m *= model->mRelativeDensity;
    } else {
        result = LokcGeometryGetMassProperties(model->mGeometry, comTransform, inertia, volume);
        if (!result && !LokcGeometryIsValid(model->mGeometry))
            return 0;
        m = *volume * model->mRelativeDensity;
    }
    *mass = m;
    for (int k = 0; k < 9; ++k)
        inertia[k] *= m;

    if (model->mRelTM) {
        // Seen from the reference frame: I' = R^T I R with R's rows the
        // model's axes there, I'[i][j] = sum_k sum_l R[k][i] I[k][l] R[l][j].
        const lsTransform &R = *lsTransformFromMatrix(model->mRelTM);
        KaReal rotated[9];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                KaReal sum = 0;
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 3; ++l)
                        sum += R.m[k][i] * inertia[3 * k + l] * R.m[l][j];
                rotated[3 * i + j] = sum;
            }
        // Rounding leaves the pairs unequal in their last bits.
        const int pairs[3][2] = {{1, 3}, {2, 6}, {5, 7}};
        for (const auto &p : pairs) {
            KaReal mean = (rotated[p[0]] + rotated[p[1]]) / 2;
            rotated[p[0]] = rotated[p[1]] = mean;
        }
        std::memcpy(inertia, rotated, sizeof(rotated));
        lsVec3 c(comTransform[12], comTransform[13], comTransform[14]);
        R.transformPoint(c, c);
        comTransform[12] = c.x;
        comTransform[13] = c.y;
        comTransform[14] = c.z;
    }
    return result;
}

void LokcModelSetRelativeDensity(LokcModel *model, KaReal density)
{
    if (modelCheckModel(model))
        model->mRelativeDensity = density;
}

KaReal LokcModelGetRelativeDensity(LokcModel *model) { return modelCheckModel(model) ? model->mRelativeDensity : 0; }

// ---- Settings and owner data ----

void LokcModelSetContactTolerance(LokcModel *model, KaReal tolerance)
{
    if (modelCheckModel(model))
        model->mContactTolerance = tolerance;
}

KaReal LokcModelGetContactTolerance(LokcModel *model) { return modelCheckModel(model) ? model->mContactTolerance : 0; }

void LokcModelSetRequestID(LokcModel *model, int id)
{
    if (modelCheckModel(model))
        model->mRequestID = id;
}

int LokcModelGetRequestID(LokcModel *model) { return modelCheckModel(model) ? model->mRequestID : 0; }

void LokcModelSetResponseID(LokcModel *model, int id)
{
    if (modelCheckModel(model))
        model->mResponseID = id;
}

int LokcModelGetResponseID(LokcModel *model) { return modelCheckModel(model) ? model->mResponseID : 0; }

void LokcModelSetUserData(LokcModel *model, void *data)
{
    if (modelCheckModel(model))
        model->mUserData = data;
}

void *LokcModelGetUserData(LokcModel *model) { return modelCheckModel(model) ? model->mUserData : nullptr; }

void LokcModelSetUserData2(LokcModel *model, void *data)
{
    if (modelCheckModel(model))
        model->mUserData2 = data;
}

void *LokcModelGetUserData2(LokcModel *model) { return modelCheckModel(model) ? model->mUserData2 : nullptr; }

void LokcModelSetName(LokcModel *model, const char *name)
{
    if (modelCheckModel(model))
        model->mName = name;
}

const char *LokcModelGetName(LokcModel *model) { return modelCheckModel(model) ? model->mName : nullptr; }

void LokcModelSetTag(LokcModel *model, int tag) { model->mTag = tag; }

int LokcModelGetTag(LokcModel *model) { return model->mTag; }

void LokcModelSetPathIntersectEnabled(LokcModel *model, int enabled)
{
    if (modelCheckModel(model))
        model->mPathIntersect = enabled;
}

int LokcModelGetPathIntersectEnabled(LokcModel *model) { return modelCheckModel(model) ? model->mPathIntersect : 0; }

void LokcModelSetGeometry(LokcModel *model, LokcGeometry *geometry)
{
    if (!modelCheckModel(model))
        return;
    // A composite that holds this model, directly or nested, would make the
    // model contain itself: every walk over the elements (bounds, pair
    // tests, line segments) would never end.
    if (LokcCompositeHoldsModel(geometry, model)) {
        LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyWarning,
                  "LokcModelSetGeometry: the geometry holds the model it would be given to; refused.");
        return;
    }
    model->mGeometry = geometry;
}

LokcGeometry *LokcModelGetGeometry(LokcModel *model) { return modelCheckModel(model) ? model->mGeometry : nullptr; }

void LokcModelSetTemporaryDisabledStatus(LokcModel *model, int status)
{
    if (!modelCheckModel(model))
        return;
    // Status 2 means no sort markers in the space: a model already in one has
    // its markers taken out (its pairs end) or placed again on the change.
    const bool wasOff = model->mTemporaryDisabledStatus == 2;
    model->mTemporaryDisabledStatus = status;
    if (model->mSpace && wasOff != (status == 2))
        LokcSpaceSetModelMarkersOff(model, status == 2);
}

int LokcModelGetTemporaryDisabledStatus(LokcModel *model)
{
    return modelCheckModel(model) ? model->mTemporaryDisabledStatus : 0;
}

// ---- Module-wide ----

void LokcSetDefaultContactTolerance(const KaReal &tolerance)
{
    LOKC_ASSERT(gLokcFramework);
    if (gLokcFramework)
        gLokcFramework->defaultContactTolerance = tolerance;
}

KaReal LokcGetDefaultContactTolerance(void) { return gLokcFramework ? gLokcFramework->defaultContactTolerance : 0; }

void LokcSetContactParameters(KaReal distance, KaReal ratio)
{
    gLokcContactMergeDistanceSquared = distance * distance;
    gLokcContactCullDistanceSquared = distance * distance;
    gLokcContactNormalRatio = ratio;
}

void LokcGetContactParameters(KaReal *distance, KaReal *ratio)
{
    if (distance)
        *distance = std::sqrt(gLokcContactMergeDistanceSquared);
    if (ratio)
        *ratio = gLokcContactNormalRatio;
}
