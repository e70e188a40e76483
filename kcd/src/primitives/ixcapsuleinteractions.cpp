/*
 * Runs the capsule's registration calls one after another and returns a constant 1; no call's
 * outcome is checked, and the capsule-triangle-list pair is left out of this sequence.
 */
#include "kcd/src/primitives/ixcapsuleinteractions.h"

#include "kcd/src/primitives/ixboxcapsule.h"
#include "kcd/src/primitives/ixcapsulecapsule.h"
#include "kcd/src/primitives/ixcapsulelinesegment.h"
#include "kcd/src/primitives/ixcapsuleplane.h"
#include "kcd/src/primitives/ixcapsulesphere.h"
#include "kcd/src/primitives/ixcylindercapsule.h"
#include "kcd/src/primitives/kcdcapsule.h"

int LokcCapsuleRegisterInteractions(void)
{
    LokcCapsuleRegisterType();
    LokcCapsuleRegisterLineSegment();
    LokcCapsulePlaneRegister();
    LokcCapsuleSphereRegister();
    LokcBoxCapsuleRegister();
    LokcCylinderCapsuleRegister();
    LokcCapsuleCapsuleRegister();
    // (capsule-triangle list)
    return 1;
}
