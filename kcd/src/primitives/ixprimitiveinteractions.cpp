#include "kcd/src/primitives/ixprimitiveinteractions.h"

#include "kcd/src/primitives/ixboxcylinder.h"
#include "kcd/src/primitives/ixcylindercylinder.h"
#include "kcd/src/primitives/ixcylinderlinesegment.h"

int LokcRegisterPrimitiveInteractions(void)
{
    // LokcRegisterBasicPrimitiveInteractions comes first here.
    LokcBoxCylinderRegister();
    LokcCylinderCylinderRegister();
    LokcCylinderRegisterLineSegment();
    return 1;
}
