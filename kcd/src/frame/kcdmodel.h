#ifndef KCDMODEL_H
#define KCDMODEL_H

#include <cstdint>

#include "kaglobals/include/kapool.h"
#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdtypes.h"

// A collision model places one geometry in the world: it points at the
// geometry, at a 4 x 4 transform owned by someone else (the dynamics or the
// class layer) and at velocity vectors owned by someone else, and carries the
// per-model settings of the broad phase, the pair tests and the class layer.
// Models are pooled records of the framework.
//
// Lifecycle: LokcModelCreate -> free (no space, handle -1) -> inserted into at
// most one space (the space stores itself and the handle here) -> removed
// (space null, handle -1) -> LokcModelDestroy.
//
// Every operation below, except the tag and pre-update-callback accessors,
// reports the fatal error 8 ("Invalid LokcModelID.") for a null model and then
// does nothing (a getter returns 0 or null).

// Recomputes the model's global transform before its bounds are computed.
typedef void (*LokcModelPreUpdateFn)(LokcModel *model);
// Sets the model's velocity pointers (composite models also set their elements').
typedef void (*LokcModelSetVelocityPtrsFn)(LokcModel *model, KaReal *linearVelocity, KaReal *angularVelocity);

struct LokcModel {
    LokcGeometry *mGeometry;
    LokcInterval mBounds;        // at the current transform; rewritten by every bounds computation
    KaReal *mGlobalTM;           // world transform (KaMatrix4), read, never owned
    KaReal *mLinearVelocity;     // m/s, world, of the reference point
    KaReal *mAngularVelocity;    // rad/s, world
    LokcModel *mParent;          // the composite model this model is an element of
    KaReal mContactTolerance;    // m
    void *mUserData;             // the owner's pointer
    void *mUserData2;            // a second owner pointer
    LokcSpace mSpace;            // the space the model is in, or null
    int32_t mHandle;             // the model's handle in its space, -1 when in none
    LokcModelPreUpdateFn mPreUpdate;
    LokcModelSetVelocityPtrsFn mSetVelocityPtrs;
    KaReal *mRelTM;              // transform relative to the reference
    KaReal *mRefTM;              // the reference transform
    int32_t mTag;
    KaReal mRelativeDensity;     // multiplies the geometry's volume into a mass
    int32_t mRequestID;
    int32_t mResponseID;
    KaVector3 mCOMOffset;        // m, the negated centre of mass of the body, model frame
    int32_t mPathIntersect;      // non-zero: look-ahead bounds and path intersection
    int32_t mTemporaryDisabledStatus; // 0, 1 or 2
    void *mIntersectFilter;      // the class layer's intersect filter
    const char *mName;
};

// The module-wide zero vector every model's velocity pointers refer to until
// they are set. Nothing writes through it.
extern const KaVector3 gLokcZeroVector;

// ---- Creation and destruction ----

// A new model of `geometry` from the framework's model pool, every field at
// its default: no transform, velocity pointers at gLokcZeroVector, the
// framework's default contact tolerance, relative density 1, handle -1, status
// 0, velocity-pointer setter LokcModelSetVelocityPtrs; the cached bounds are
// unset until the first bounds computation. Null for an invalid geometry (debug
// configuration: fatal error 0 first), without a framework, or when the pool
// cannot grow (debug configuration: fatal error 5 "LokcModel").
LokcModel *LokcModelCreate(LokcGeometry *geometry);
// The same from `pool`, whose element size must be sizeof(LokcModel) (checked
// in the debug configuration).
LokcModel *LokcModelCreateInPool(LokcGeometry *geometry, LokPool *pool);
// Returns the model to the framework's pool; the geometry is not destroyed. A
// model still in a space is first removed from it, with warning 38 (remove it
// yourself to destroy it quietly): no space keeps a destroyed model, and its
// pairs end as goodbyes. A null model is fatal error 8. A composite model is
// destroyed with its composite geometry (LokcCompositeModelDestroy); its
// elements are not, and let go of it. An element of a composite leaves it
// first (silently), so the composite keeps no destroyed element.
void LokcModelDestroy(LokcModel *model);
// The same for a model from `pool`.
void LokcModelDestroyInPool(LokcModel *model, LokPool *pool);
// The first step of the destroy functions: a model still in a space leaves
// it, with warning 38. Nothing for a null model or one in no space.
void LokcModelLeaveSpaceBeforeDestroy(LokcModel *model);
// Called by LokcInit and LokcTerm: the framework's model pool, first block of
// `firstBlockCount` models (at least 1), later blocks doubling. Init returns
// false when the first block cannot be allocated (the pool warns). Term frees
// every block, with every model in use.
bool LokcModelPoolInit(int firstBlockCount);
void LokcModelPoolTerm(void);

// ---- Transforms and velocities ----

KaReal *LokcModelGetTransformPtr(LokcModel *model);
void LokcModelSetTransformPtr(LokcModel *model, KaReal *transform);
// Stores `transform` as the reference transform when the model has a relative
// transform, else as the global transform.
void LokcModelAttachTransformPtr(LokcModel *model, KaReal *transform);
// The reference transform when the model has a relative transform, else the
// global one: the transform the model follows.
KaReal *LokcModelGetAttachedTransformPtr(LokcModel *model);
// Stores the three pointers. With a relative transform the model's global
// transform is computed before every bounds computation as the relative
// transform followed by the reference (LokcModelComposeTransforms becomes the
// pre-update callback); a null relative transform removes the callback.
void LokcModelSetRelativeTransform(LokcModel *model, KaReal *relative, KaReal *reference, KaReal *global);
void LokcModelGetRelativeTransform(LokcModel *model, KaReal **relative, KaReal **reference);
// global = relative followed by reference. The debug configuration asserts that
// all three pointers are set; without them nothing is written.
void LokcModelComposeTransforms(LokcModel *model);
void LokcModelSetPreUpdateCallback(LokcModel *model, LokcModelPreUpdateFn callback);
LokcModelPreUpdateFn LokcModelGetPreUpdateCallback(LokcModel *model);
// Runs the pre-update callback when there is one.
void LokcModelUpdateTransform(LokcModel *model);
// Moves the model to `transform` (copied into the transform it follows, all
// sixteen elements) over the time step h (s). When both velocity pointers are
// set, h > 1e-7 and the linear velocity is not gLokcZeroVector, the velocities
// are derived from the move first: linear = (new - old translation) / h,
// angular = 2/h times the vector part of the unit quaternion (w >= 0) of the
// step's turn in the world frame (rad/s, world); gLokcZeroVector is never
// written. Then the pre-update
// callback runs. A null transform, or a model without one, is fatal error 18.
void LokcModelSetTransform(LokcModel *model, const KaReal *transform, KaReal timeStep);
void LokcModelSetLinearVelocityPtr(LokcModel *model, KaReal *velocity);
void LokcModelSetAngularVelocityPtr(LokcModel *model, KaReal *velocity);
KaReal *LokcModelGetLinearVelocityPtr(LokcModel *model);
KaReal *LokcModelGetAngularVelocityPtr(LokcModel *model);
// The default velocity-pointer setter: stores both pointers.
void LokcModelSetVelocityPtrs(LokcModel *model, KaReal *linearVelocity, KaReal *angularVelocity);
// Stores the negated centre of mass `com` (m) of the model's body. With a
// relative transform, com is given in the reference frame and first expressed
// in the relative transform's frame.
void LokcModelSetCOMOffset(LokcModel *model, const KaVector3 com);

// ---- Bounds and mass ----

// The space's bounds callback: runs the pre-update callback, then writes the
// bounds at the current transform into min, max and the cached record. With a
// look-ahead time t != 0, both velocity pointers set and the path-intersect
// flag set, min and max also enclose the bounds at the transform predicted for
// time t (s): the centre of mass moved by linear velocity x t, the model turned
// about it by the angular velocity. Without geometry, min and max are left alone.
void LokcModelGetAABB(LokcModel *model, KaVector3 min, KaVector3 max, KaReal lookAhead);
// The bounds at the current transform only (no pre-update callback).
void LokcModelComputeAABB(LokcModel *model, KaVector3 min, KaVector3 max);
// As LokcModelComputeAABB; the time is ignored.
void LokcModelGetStaticAABB(LokcModel *model, KaVector3 min, KaVector3 max, KaReal time);
// The geometry's bounding sphere, its centre mapped by the global transform
// (world, m).
void LokcModelGetBSphere(LokcModel *model, KaVector3 centre, KaReal *radius);
// Centre-of-mass transform (KaMatrix4), inertia tensor (3 x 3 row-major,
// kg m^2), volume (m^3) and mass (kg = volume x relative density) of the model
// in its own frame, or in its reference frame when it has a relative
// transform R (inertia R^T I R, symmetric; centre mapped by R). A composite
// gives its elements' combined properties, the mass their combined mass times
// the relative density. Returns the
// geometry's result; 0 for a null model or invalid geometry.
int16_t LokcModelGetMassProperties(LokcModel *model, KaReal *comTransform, KaReal *inertia, KaReal *volume,
                                   KaReal *mass);
void LokcModelSetRelativeDensity(LokcModel *model, KaReal density);
KaReal LokcModelGetRelativeDensity(LokcModel *model);

// ---- Settings and owner data ----

void LokcModelSetContactTolerance(LokcModel *model, KaReal tolerance); // m
KaReal LokcModelGetContactTolerance(LokcModel *model);
void LokcModelSetRequestID(LokcModel *model, int id);
int LokcModelGetRequestID(LokcModel *model);
void LokcModelSetResponseID(LokcModel *model, int id);
int LokcModelGetResponseID(LokcModel *model);
void LokcModelSetUserData(LokcModel *model, void *data);
void *LokcModelGetUserData(LokcModel *model);
void LokcModelSetUserData2(LokcModel *model, void *data);
void *LokcModelGetUserData2(LokcModel *model);
void LokcModelSetName(LokcModel *model, const char *name); // kept by pointer
const char *LokcModelGetName(LokcModel *model);
// No null check: the model must not be null.
void LokcModelSetTag(LokcModel *model, int tag);
int LokcModelGetTag(LokcModel *model);
void LokcModelSetPathIntersectEnabled(LokcModel *model, int enabled);
int LokcModelGetPathIntersectEnabled(LokcModel *model);
// Replaces the geometry. A composite geometry that holds the model itself
// (directly or through nested composites) is refused with a warning (error 1)
// and the old geometry kept.
void LokcModelSetGeometry(LokcModel *model, LokcGeometry *geometry);
LokcGeometry *LokcModelGetGeometry(LokcModel *model);
// 0 takes part in everything; 1 stays in the broad phase and its frozen
// staying pairs are still reported; 2 has no sort markers in its space, so no
// pairs. Stores the status; the space switches the markers of a model that is
// in it when the status changes from or to 2.
void LokcModelSetTemporaryDisabledStatus(LokcModel *model, int status);
int LokcModelGetTemporaryDisabledStatus(LokcModel *model);

// ---- Module-wide ----

// The contact tolerance new models get (m); the framework's field. Without a
// framework the setter does nothing and the getter returns 0.
void LokcSetDefaultContactTolerance(const KaReal &tolerance);
KaReal LokcGetDefaultContactTolerance(void);
// The contact merge distance (m, stored as its square, once for the merge test
// and once for culling) and the normal ratio of contact simplification.
void LokcSetContactParameters(KaReal distance, KaReal ratio);
void LokcGetContactParameters(KaReal *distance, KaReal *ratio);
// Puts both parameters back to their initial values (LokcInit does, so that
// a framework started again does not merge contacts at the distance an
// earlier one was given, e.g. by a frame's contact tolerance).
void LokcResetContactParameters(void);

// The stored parameters, read by contact simplification. Initially the
// single-precision 1e-4 and 0.99 widened.
extern KaReal gLokcContactMergeDistanceSquared;
extern KaReal gLokcContactCullDistanceSquared;
extern KaReal gLokcContactNormalRatio;

#endif
