/*
 * Tests model pairs at predicted moments of a time step, so a path-flagged model cannot pass
 * through another between steps. LokcPathIntersect dispatches to the pair's path function or to
 * sub-stepping. LokcPathIntersectBySubsteps sizes sub-steps with LokcPathSubstepCount, skips ahead
 * with coarse touch-only tests, then backs up and walks one sub-step at a time with full contacts.
 * Moving a model points its mGlobalTM at a stack matrix, so each caller puts the saved pointers
 * (and, for composite geometries, the bounds) back before it returns.
 */
#include "kcd/src/frame/kcdpathintersect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamathmatrix4.h"
#include "kaglobals/include/kamathquaternion.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/frame/kcdspace.h"
#include "kcd/src/util/kasfcore.h"

namespace {

// The rotation tolerance of the transform prediction.
const KaReal kPredictionTolerance = 1e-4;

// Error context buffer; snprintf truncates longer type names to fit.
enum { kContextSize = 256 };

bool pathIntersectIsComposite(const LokcModel *model)
{
    return model->mGeometry && model->mGeometry->mID == kLokcGeometryComposite;
}

bool pathIntersectCheckArguments(LokcModelPair *pair, LokcIntersectResult *result, const char *context)
{
    if (!pair) {
        LokcError(gLokcCoreErrorList, kLokcErrorInvalidModelPair, context);
        return false;
    }
    if (!result) {
        LokcError(gLokcCoreErrorList, kLokcErrorInvalidIntersectResult, context);
        return false;
    }
    if (!pair->model1 || !pair->model2) {
        LokcError(gLokcCoreErrorList, kLokcErrorPairWithNullModel, context);
        return false;
    }
    if (!result->contacts) {
        LokcError(gLokcCoreErrorList, kLokcErrorResultWithoutContacts, context);
        return false;
    }
    return true;
}

bool flagged(const LokcModel *model) { return model->mPathIntersect != 0; }

const KaReal *vectorOrZero(const KaReal *v) { return v ? v : gLokcZeroVector; }

// Points the model's global transform at `storage`, filled with its transform
// predicted t seconds ahead (q the orientation to start from, or null).
void moveModel(LokcModel *model, const KaReal *from, const KaReal *q, KaReal t, KaMatrix4 storage)
{
    // A model without a global transform is left where it is, its pointer unchanged.
    if (!from)
        return;
    std::memcpy(storage, from, sizeof(KaMatrix4));
    KaMatrix4TMIntegrateAboutPoint(storage, kPredictionTolerance, t, vectorOrZero(model->mLinearVelocity),
                                   vectorOrZero(model->mAngularVelocity), from, q, model->mCOMOffset);
    // storage is the caller's local matrix, so the caller must restore the old pointer before
    // storage goes out of scope.
    model->mGlobalTM = storage;
}

// Only models in a space and not frozen get their bounds recomputed or restored.
bool enabledInSpace(LokcModel *model) { return model->mSpace && !LokcModelIsFrozenNoCheck(model); }

void stampModels(LokcModelPair *pair, LokcIntersectResult *result)
{
    for (int i = 0; i < result->contactCount; ++i) {
        result->contacts[i].model1 = pair->model1;
        result->contacts[i].model2 = pair->model2;
    }
}

// Half extents of the model's cached bounds.
void cachedHalfExtents(const LokcModel *model, KaReal e[3])
{
    // mBounds holds min then max per axis: x from -1 to 3 gives a half extent of 2.
    for (int k = 0; k < 3; ++k)
        e[k] = (model->mBounds[2 * k + 1] - model->mBounds[2 * k]) / 2;
}

// |e x w| componentwise added to d.
void addTurnSpeed(KaReal d[3], const KaReal e[3], const KaReal *w)
{
    if (!w)
        return;
    // Adds the per-axis speed of a point at offset e turning at w, so rotation also raises the
    // sub-step count.
    d[0] += std::fabs(e[1] * w[2] - e[2] * w[1]);
    d[1] += std::fabs(e[2] * w[0] - e[0] * w[2]);
    d[2] += std::fabs(e[0] * w[1] - e[1] * w[0]);
}

// floor(0.5 / f), within 1 .. kLokcPathMaxSubsteps.
int coarseBlock(KaReal f)
{
    // f = 0.1 gives 5; f = 0.6 gives 0.83 and so 1; a not-a-number f fails the first test and
    // gives 1; f = 0 gives infinity and so the maximum.
    const KaReal block = 0.5 / f;
    if (!(block >= 1))
        return 1;
    if (!(block < kLokcPathMaxSubsteps))
        return kLokcPathMaxSubsteps;
    return static_cast<int>(block);
}

// The sub-step after i: a block further on, but the last sub-step of the step
// is always tested.
int nextSubstep(int i, int block, int steps)
{
    const int next = i + block;
    // With steps 10 and block 4 the tested sub-steps are 0, 4, 8 and 9, then 13 ends the loop.
    return next >= steps && i < steps - 1 ? steps - 1 : next;
}

} // namespace

int LokcEmptyIntersect(LokcModelPair *, LokcIntersectResult *result)
{
    LokcIntersectResultClear(result);
    return 0;
}

int LokcPathIntersect(LokcModelPair *pair, LokcIntersectResult *result, KaReal h)
{
    if (!pathIntersectCheckArguments(pair, result, "LokcPathIntersect"))
        return 0;
    result->pair = pair;
    result->timeOfImpact = 0;

    if (!pair->intersectFn) {
        if (KA_DEBUG) {
            const char *name1, *name2;
            LokcModelPairGetTypeNames(pair, &name1, &name2);
            char context[kContextSize];
            std::snprintf(context, sizeof(context), "%s (%d) %s (%d).", name1, pair->model1->mHandle, name2,
                          pair->model2->mHandle);
            LokcError(gLokcCoreErrorList, kLokcErrorNoIntersectFunction, context);
        }
        // Replacing the function makes later calls take the ordinary branch silently, since
        // intersectFn is no longer null.
        pair->intersectFn = LokcEmptyIntersect;
        LokcIntersectResultClear(result);
        result->touch = 0;
        return 0;
    }

    // h > 0 also rejects a not-a-number step.
    if ((flagged(pair->model1) || flagged(pair->model2)) && h > 0) {
        result->touch = pair->pathIntersectFn ? pair->pathIntersectFn(pair, result, h)
                                              : LokcPathIntersectBySubsteps(pair, result, h);
    } else {
        result->touch = pair->intersectFn(pair, result);
        // Contacts are stamped with the pair's models only when neither geometry is composite.
        if (result->contactCount > 0 && !pathIntersectIsComposite(pair->model1) &&
            !pathIntersectIsComposite(pair->model2))
            stampModels(pair, result);
    }
    LOKC_ASSERT(result->touch || !result->contactCount);
    LokcIntersectResultSettleNormal(result);
    return 1;
}

int LokcPathSubstepCount(LokcModel *a, LokcModel *b, KaReal h, KaReal f)
{
    if (!a || !b) {
        LokcError(gLokcCoreErrorList, kLokcErrorInvalidModel, "LokcPathSubstepCount");
        return 1;
    }
    KaReal ea[3], eb[3], s[3], d[3];
    cachedHalfExtents(a, ea);
    cachedHalfExtents(b, eb);
    const KaReal *va = vectorOrZero(a->mLinearVelocity);
    const KaReal *vb = vectorOrZero(b->mLinearVelocity);
    for (int k = 0; k < 3; ++k)
        d[k] = va[k] - vb[k];
    // An axis on which the model that sets the scale has no extent (a flat
    // model) takes the other model's extent there.
    if (flagged(a) && flagged(b)) {
        for (int k = 0; k < 3; ++k) {
            const KaReal smaller = ea[k] < eb[k] ? ea[k] : eb[k];
            // Example: ea = 2 and eb = 0 on an axis gives s = 0.5 * 2 = 1.
            s[k] = 0.5 * (smaller > 0 ? smaller : (ea[k] > eb[k] ? ea[k] : eb[k]));
        }
        addTurnSpeed(d, ea, a->mAngularVelocity);
        addTurnSpeed(d, eb, b->mAngularVelocity);
    } else {
        // When neither model is flagged, b sets the scale.
        LokcModel *fast = flagged(a) ? a : b;
        const KaReal *e = flagged(a) ? ea : eb;
        const KaReal *other = flagged(a) ? eb : ea;
        for (int k = 0; k < 3; ++k)
            s[k] = e[k] > 0 ? e[k] : other[k];
        addTurnSpeed(d, e, fast->mAngularVelocity);
    }
    int steps = 1;
    for (int k = 0; k < 3; ++k) {
        // Example: |d| = 20 m/s and h = 0.01 s give travel 0.2; with s = 0.5 and f = 0.1, r = 4,
        // so 4 sub-steps.
        const KaReal travel = std::fabs(d[k]) * h;
        if (!(travel > 0))
            continue; // no motion along this axis (or not a number)
        const KaReal r = travel / (s[k] * f); // no extent at all gives infinity
        // A zero extent makes r infinite and sets the maximum; r == r is false only for
        // not-a-number, which leaves steps as it is.
        if (!(r < kLokcPathMaxSubsteps)) {
            if (r == r)
                steps = kLokcPathMaxSubsteps;
            continue;
        }
        // Truncation: r = 4.7 gives 4, and any r below 2 leaves 1.
        if (r > steps)
            steps = static_cast<int>(r);
    }
    return steps;
}

int LokcPathIntersectBySubsteps(LokcModelPair *pair, LokcIntersectResult *result, KaReal h)
{
    if (!pathIntersectCheckArguments(pair, result, "LokcPathIntersectBySubsteps"))
        return 0;
    result->pair = pair;
    result->timeOfImpact = 0;
    LokcModel *m1 = pair->model1;
    LokcModel *m2 = pair->model2;
    LokcRequest *request = pair->request;

    int steps = 1;
    int block = 1;
    // Without a request there is no factor, so a single plain test runs.
    if ((flagged(m1) || flagged(m2)) && request) {
        const KaReal f = request->maxPenetrationFactor;
        steps = LokcPathSubstepCount(m1, m2, h, f);
        block = coarseBlock(f);
    }
    if (steps <= 1 || !(h > 0)) {
        LokcIntersect(pair, result);
        return result->touch;
    }
    if (!pair->intersectFn) {
        LokcIntersect(pair, result); // reports and clears
        return 0;
    }

    KaReal *saved1 = m1->mGlobalTM;
    KaReal *saved2 = m2->mGlobalTM;
    // The start orientation comes from the saved transform; a model without one keeps the identity
    // quaternion.
    KaVector4 q1 = {1, 0, 0, 0}, q2 = {1, 0, 0, 0};
    if (saved1)
        KaQuaternionFromTM(q1, saved1);
    if (saved2)
        KaQuaternionFromTM(q2, saved2);

    // The coarse tests ask a copy of the request for no contacts.
    LokcRequest coarse;
    // A copy, so the pair's own request is never written: pair->request is swapped to it for
    // coarse tests only and put back right after.
    LokcRequestCopy(request, &coarse);
    coarse.contactMaxCount = 0;
    // When no contacts are wanted, a touch alone ends the search.
    const bool touchOnly = request->contactMaxCount <= 0 || result->contactMaxCount <= 0;

    const bool composite = pathIntersectIsComposite(m1) || pathIntersectIsComposite(m2);
    LokcInterval bounds1, bounds2;
    // Sub-steps rewrite composite bounds, so the originals are kept for the restore.
    if (composite) {
        std::memcpy(bounds1, m1->mBounds, sizeof(LokcInterval));
        std::memcpy(bounds2, m2->mBounds, sizeof(LokcInterval));
    }

    // Example: h = 0.01 and 4 steps give dt = 0.0025 s.
    const KaReal dt = h / steps;
    KaMatrix4 at1, at2;
    int touch = 0;
    int last = 0; // the last sub-step tested without touching
    for (int i = 0; i < steps; i = nextSubstep(i, block, steps)) {
        const KaReal t = i * dt;
        // Sub-step 0 is always a full test, and with block 1 every test is full.
        const bool coarseTest = i > 0 && block > 1;
        if (i > 0) {
            moveModel(m1, saved1, q1, t, at1);
            moveModel(m2, saved2, q2, t, at2);
            if (composite) {
                LokcModelUpdateBoundsAt(m1, m1->mGlobalTM, enabledInSpace(m1));
                LokcModelUpdateBoundsAt(m2, m2->mGlobalTM, enabledInSpace(m2));
            }
        }
        pair->request = coarseTest ? &coarse : request;
        touch = pair->intersectFn(pair, result);
        pair->request = request;
        if (touch && coarseTest) {
            // Touching somewhere after the last sub-step tested: search from
            // there sub-step by sub-step with full contacts.
            LokcIntersectResultClear(result);
            touch = 0;
            // After continue, the loop step with block 1 resumes at last + 1: with block 5, a
            // touch at 10 after a miss at 5 resumes at 6. The coarse result has no contacts, hence
            // the clear.
            i = last;
            block = 1;
            continue;
        }
        if (touch && (result->contactCount > 0 || touchOnly)) {
            // The time of impact is the sub-step's start, counted from the start of this call's
            // step h.
            result->timeOfImpact = t;
            break;
        }
        if (touch) // touching without contacts counts as not touching
            LokcIntersectResultClear(result);
        touch = 0;
        last = i;
    }

    // Restored on every path out of the loop, because at1 and at2 die with this call.
    m1->mGlobalTM = saved1;
    m2->mGlobalTM = saved2;
    if (composite) {
        LokcModelRestoreBounds(m1, saved1, bounds1);
        LokcModelRestoreBounds(m2, saved2, bounds2);
    } else {
        stampModels(pair, result);
    }
    // A loop that ends without a contact touch leaves touch 0.
    result->touch = touch;
    return touch;
}

int LokcPathIntersectBySafeTime(LokcModelPair *pair, LokcIntersectResult *result, KaReal h)
{
    if (!pathIntersectCheckArguments(pair, result, "LokcPathIntersectBySafeTime"))
        return 0;
    LokcIntersectResultClear(result);
    result->pair = pair;
    result->timeOfImpact = 0;

    KaReal s = 0;
    if (pair->safetimeFn) {
        LokcSafeTimeResult safe = {pair, h};
        const int answer = pair->safetimeFn(pair, h, &safe);
        // 0 means the models cannot meet within h. 1 means safeTime is valid. Any other answer,
        // such as 2, leaves s = 0.
        if (answer == 0) {
            result->touch = 0;
            return 0;
        }
        if (answer == 1)
            s = safe.safeTime;
    }
    // A negative or not-a-number safe time starts at 0; a safe time beyond h is clamped to h.
    if (!(s > 0))
        s = 0; // also not a number
    if (s > h)
        s = h;

    LokcModel *m1 = pair->model1;
    LokcModel *m2 = pair->model2;
    KaReal *saved1 = m1->mGlobalTM;
    KaReal *saved2 = m2->mGlobalTM;
    KaMatrix4 at1, at2;
    if (s > 0) {
        moveModel(m1, saved1, nullptr, s, at1);
        moveModel(m2, saved2, nullptr, s, at2);
    }
    // The sub-stepping saves and restores the moved pointers (at1, at2), and those are then put
    // back to the originals here.
    const int touch = LokcPathIntersectBySubsteps(pair, result, h - s);
    m1->mGlobalTM = saved1;
    m2->mGlobalTM = saved2;
    // The sub-step time counts from s: s = 0.004 and an impact at 0.002 give 0.006. Without a
    // touch the time of impact is s.
    result->timeOfImpact += s;
    return touch;
}

int LokcIntersectAtTime(LokcModelPair *pair, LokcIntersectResult *result, KaReal t)
{
    if (!pathIntersectCheckArguments(pair, result, "LokcIntersectAtTime"))
        return 0;
    LokcModel *m1 = pair->model1;
    LokcModel *m2 = pair->model2;
    KaReal *saved1 = m1->mGlobalTM;
    KaReal *saved2 = m2->mGlobalTM;
    KaMatrix4 at1, at2;
    // A model without a transform is tested where it is.
    moveModel(m1, saved1, nullptr, t, at1);
    moveModel(m2, saved2, nullptr, t, at2);
    const int ran = LokcIntersect(pair, result);
    m1->mGlobalTM = saved1;
    m2->mGlobalTM = saved2;
    result->timeOfImpact = t;
    return ran;
}

int LokcSafeTime(LokcModelPair *pair, KaReal h, LokcSafeTimeResult *result)
{
    if (!pair) {
        LokcError(gLokcCoreErrorList, kLokcErrorInvalidModelPair, "LokcSafeTime");
        return 0;
    }
    if (!result) {
        LokcError(gLokcCoreErrorList, kLokcErrorInvalidIntersectResult, "LokcSafeTime");
        return 0;
    }
    if (!pair->model1 || !pair->model2) {
        LokcError(gLokcCoreErrorList, kLokcErrorPairWithNullModel, "LokcSafeTime");
        return 0;
    }
    result->pair = pair;
    result->safeTime = h;
    // Without a function the safe time stays h and 0 is returned.
    if (!pair->safetimeFn)
        return 0;
    const LokcModel *m1 = pair->model1;
    const LokcModel *m2 = pair->model2;
    // Any missing velocity pointer keeps the safe time at h without calling the function.
    if (!m1->mLinearVelocity || !m1->mAngularVelocity || !m2->mLinearVelocity || !m2->mAngularVelocity)
        return 1;
    if (pair->safetimeFn(pair, h, result) == 2) {
        if (KA_DEBUG) {
            const char *name1, *name2;
            LokcModelPairGetTypeNames(pair, &name1, &name2);
            char context[kContextSize];
            std::snprintf(context, sizeof(context), "%s %s.", name1, name2);
            LokcError(gLokcCoreErrorList, kLokcErrorUnimplementedSafeTime, context);
        }
        result->safeTime = h;
    }
    return 1;
}

void LokcModelUpdateBoundsAt(LokcModel *model, const KaReal *transform, int enabled)
{
    // The min and max outputs are discarded; the geometry writes the cached record through
    // model->mBounds.
    if (!model || !enabled || !model->mGeometry || !transform)
        return;
    KaVector3 min, max;
    LokcGeometryGetAABB(model->mGeometry, transform, min, max, model->mBounds);
}

void LokcModelRestoreBounds(LokcModel *model, const KaReal *transform, const LokcInterval saved)
{
    if (!model || !enabledInSpace(model))
        return;
    // Composite bounds are recomputed at the transform instead of being copied from saved.
    if (pathIntersectIsComposite(model)) {
        LokcModelUpdateBoundsAt(model, transform, 1);
        return;
    }
    std::memcpy(model->mBounds, saved, sizeof(LokcInterval));
}
