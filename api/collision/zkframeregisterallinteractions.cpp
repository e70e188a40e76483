#include "api/collision/zkframeregisterallinteractions.h"

#include "kcd/src/convex/convexheightfield.h"
#include "kcd/src/convex/convexpairs.h"
#include "kcd/src/convex/convextrianglelist.h"
#include "kcd/src/mesh/ixtrianglemeshprimitives.h"
#include "kcd/src/mesh/ixtrianglemeshsurfaces.h"
#include "kcd/src/mesh/ixtrianglemeshtrianglemesh.h"
#include "kcd/src/primitives/ixcapsuleinteractions.h"
#include "kcd/src/primitives/ixheightfieldpairs.h"
#include "kcd/src/primitives/ixprimitiveinteractions.h"

namespace Zk {

void ZkFrameRegisterAllInteractions(ZkFrame *)
{
    // The order matters: a later registrar replaces the entries of an earlier
    // one for the same pair of types.
    LokcRegisterPrimitiveInteractions();
    LokcCapsuleRegisterInteractions();
    LokcRGHeightFieldRegisterInteractions();
    LokcTriangleMeshTriangleMeshRegister();
    LokcConvexTriangleListRegister();
    LokcConvexRegisterInteractions();
    LokcTriangleMeshRegisterInteractions();
    LokcTriangleMeshTriangleListRegister();
    LokcTriangleMeshRGHeightFieldRegister();
    LokcTriangleMeshCapsuleRegister();
    LokcConvexCapsuleRegister();
    LokcConvexRGHeightFieldRegister();
}

} // namespace Zk
