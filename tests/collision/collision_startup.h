#ifndef COLLISION_STARTUP_H
#define COLLISION_STARTUP_H

// The collision module started the way the class layer's frame starts it,
// without the class layer: LokcInit(20, 20), the geometry types, the
// interactions the frame registers itself, a default request with face
// normals first, then every pair test as the frame registers them, then
// the distance registrars. LokcTerm ends it.

#include "kcd/src/convex/cxconvex.h"
#include "kcd/src/convex/ixallpairinteractions.h"
#include "kcd/src/convex/ixtrianglemeshconvex.h"
#include "kcd/src/frame/kcdframe.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/mesh/meshdistance.h"
#include "kcd/src/primitives/ixprimitivedistance.h"
#include "kcd/src/primitives/ixtrianglelistlinesegment.h"
#include "kcd/src/primitives/kcdprimitives.h"
#include "kcd/src/util/kcdcompositedistance.h"
#include "kcd/src/util/kcdcompositegeometry.h"
#include "kcd/src/util/kcdcompositeinteractions.h"

namespace collisiontest {

struct CollisionModule {
    LokcRequest defaultRequest;

    CollisionModule()
    {
        LokcInit(20, 20);
        LokcRegisterPrimitiveTypes();
        LokcTriangleMeshRegisterType();
        LokcConvexMeshRegisterType();
        LokcRGHeightFieldRegisterType();
        LokcTriangleMeshConvexRegister();
        LokcCompositeRegisterType();
        LokcCompositeRegisterInteractions();
        LokcTriangleListRegisterLineSegment();
        LokcRequestInit(&defaultRequest);
        LokcSetDefaultRequest(&defaultRequest);
        defaultRequest.faceNormalsFirst = 1;

        LokcRegisterAllPairInteractions();

        LokcRegisterMeshPrimitiveApproximateDistances();
        LokcRegisterMeshPrimitiveDistances();
        LokcRegisterTriangleMeshApproximateDistance();
        LokcRegisterTriangleMeshDistance();
        LokcRegisterPrimitiveApproximateDistances();
        LokcRegisterPrimitiveDistances();
        LokcCompositeRegisterDistance();
    }
    ~CollisionModule()
    {
        if (gLokcFramework)
            LokcTerm();
    }
    CollisionModule(const CollisionModule &) = delete;
    CollisionModule &operator=(const CollisionModule &) = delete;
};

} // namespace collisiontest

#endif
