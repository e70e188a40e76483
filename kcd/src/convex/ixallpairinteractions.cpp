/*
 * Fills the pair-interaction table by calling each family's registrar once, in the fixed order
 * below, and keeps no state of its own.
 */
#include "kcd/src/convex/ixallpairinteractions.h"

#include "kcd/src/convex/convexheightfield.h"
#include "kcd/src/convex/convexpairs.h"
#include "kcd/src/convex/convextrianglelist.h"
#include "kcd/src/mesh/ixtrianglemeshprimitives.h"
#include "kcd/src/mesh/ixtrianglemeshsurfaces.h"
#include "kcd/src/mesh/ixtrianglemeshtrianglemesh.h"
#include "kcd/src/primitives/ixcapsuleinteractions.h"
#include "kcd/src/primitives/ixheightfieldpairs.h"
#include "kcd/src/primitives/ixprimitiveinteractions.h"

void LokcRegisterAllPairInteractions(void)
{
    // Primitive pairs go in first, so any later registrar covering the same pair of types
    // overrides them.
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
    // Convex against height field is entered last, so no later call in this function can replace
    // its entries.
    LokcConvexRGHeightFieldRegister();
}
