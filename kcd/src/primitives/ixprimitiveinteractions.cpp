/*
 * Fills the interaction and line-segment tables for all primitive pairs by calling each family's
 * registrar in a fixed sequence, then reports success.
 */
#include "kcd/src/primitives/ixprimitiveinteractions.h"

#include "kcd/src/primitives/ixbasicprimitives.h"
#include "kcd/src/primitives/ixboxcylinder.h"
#include "kcd/src/primitives/ixconelinesegment.h"
#include "kcd/src/primitives/ixconepairs.h"
#include "kcd/src/primitives/ixconeplane.h"
#include "kcd/src/primitives/ixconesphere.h"
#include "kcd/src/primitives/ixcylindercylinder.h"
#include "kcd/src/primitives/ixcylinderlinesegment.h"
#include "kcd/src/primitives/ixcylinderplane.h"
#include "kcd/src/primitives/ixcylindersphere.h"

int LokcRegisterPrimitiveInteractions(void)
{
    // The basic sphere, box and plane pairs are installed before any cone or cylinder registrar
    // runs.
    LokcRegisterBasicPrimitiveInteractions();
    LokcConePlaneRegister();
    LokcConeSphereRegister();
    LokcConeBoxRegister();
    LokcConeConeRegister();
    LokcConeRegisterLineSegment();
    LokcBoxCylinderRegister();
    LokcCylinderPlaneRegister();
    LokcCylinderSphereRegister();
    LokcCylinderCylinderRegister();
    LokcCylinderRegisterLineSegment();
    // No registrar's return value is read, so the function returns 1 whatever they did.
    LokcConeCylinderRegister();
    // (sphere, box and cylinder against triangle lists)
    return 1;
}
