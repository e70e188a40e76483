#ifndef KCDMODEL_H
#define KCDMODEL_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdtypes.h"

// A collision model places one geometry in the world: it points at the
// geometry, at a 4 x 4 transform owned by someone else (the dynamics or the
// class layer) and at velocity vectors owned by someone else, and carries the
// per-model settings of the broad phase, the pair tests and the class layer.
// Models are pooled records of the framework.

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

#endif
