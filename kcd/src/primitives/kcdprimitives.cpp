/*
 * Registers the built-in geometry types in a fixed sequence. Each register call stores its own
 * type id, so the getter of a type never registered keeps returning -1.
 */
#include "kcd/src/primitives/kcdprimitives.h"

#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcone.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd/src/primitives/kcdtrianglelist.h"

void LokcRegisterBasicTypes(void)
{
    LokcSphereRegisterType();
    LokcBoxRegisterType();
    LokcPlaneRegisterType();
}

void LokcRegisterPrimitiveTypes(void)
{
    // The basic three come first, so a full registration always includes them.
    LokcRegisterBasicTypes();
    LokcCylinderRegisterType();
    LokcConeRegisterType();
    LokcCapsuleRegisterType();
    LokcTriangleListRegisterType();
}
