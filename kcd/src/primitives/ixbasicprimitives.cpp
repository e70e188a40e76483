/*
 * Enters the basic primitives' pair tests into the interaction table by calling each pair's own
 * registration function in turn, once at startup.
 */
#include "kcd/src/primitives/ixbasicprimitives.h"

#include "kcd/src/primitives/ixboxbox.h"
#include "kcd/src/primitives/ixboxplane.h"
#include "kcd/src/primitives/ixboxsphere.h"
#include "kcd/src/primitives/ixprimitivelinesegment.h"
#include "kcd/src/primitives/ixsphereplane.h"
#include "kcd/src/primitives/ixspheresphere.h"

void LokcRegisterBasicPrimitiveInteractions(void)
{
    LokcSphereSphereRegister();
    LokcBoxBoxRegister();
    LokcBoxPlaneRegister();
    LokcBoxSphereRegister();
    LokcSpherePlaneRegister();
    // From here on, each call registers one primitive's line-segment functions rather than a pair
    // of primitives.
    LokcBoxRegisterLineSegment();
    LokcSphereRegisterLineSegment();
    LokcPlaneRegisterLineSegment();
}
