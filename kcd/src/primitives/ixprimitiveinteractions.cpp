#include "kcd/src/primitives/ixprimitiveinteractions.h"

#include "kcd/src/primitives/ixbasicprimitives.h"
#include "kcd/src/primitives/ixboxcylinder.h"
#include "kcd/src/primitives/ixcylindercylinder.h"
#include "kcd/src/primitives/ixcylinderlinesegment.h"

int LokcRegisterPrimitiveInteractions(void)
{
    LokcRegisterBasicPrimitiveInteractions();
    // (the cone pairs and the cone's line segment)
    LokcBoxCylinderRegister();
    // (cylinder-plane, cylinder-sphere)
    LokcCylinderCylinderRegister();
    LokcCylinderRegisterLineSegment();
    // (cone-cylinder; sphere, box and cylinder against triangle lists)
    return 1;
}
