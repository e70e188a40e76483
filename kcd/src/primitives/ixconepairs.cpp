/*
 * Registers the cone-cone, cone-box and cone-cylinder pairs, whose intersect only answers whether
 * the two models touch, using the model GJK without witness outputs. Each public intersect
 * forwards to touchOnly. Each register call enters its pair with the cone as the first type and
 * only the intersect function set.
 */
#include "kcd/src/primitives/ixconepairs.h"

#include "kcd/src/convex/gjksup.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcone.h"
#include "kcd/src/primitives/kcdcylinder.h"

namespace {

int touchOnly(LokcModelPair *pair, LokcIntersectResult *result)
{
    result->contactCount = 0;
    result->groupCount = 0;
    // The three null arguments request no witness data, so no contact is ever written. The counts
    // are zeroed first so that a hit still reads as contact-free.
    return GjkKaIntersectModels(pair->model1, pair->model2, nullptr, nullptr, nullptr) ? 1 : 0;
}

int registerTouchOnly(int second, LokcIntersectFn intersect)
{
    LokcInteractions interactions;
    // Clearing first leaves every other function of the table entry unset.
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = intersect;
    LokcInteractionTableSetElement(LokcConeGetTypeId(), second, &interactions, nullptr);
    return 1;
}

} // namespace

int LokcConeConeIntersect(LokcModelPair *pair, LokcIntersectResult *result) { return touchOnly(pair, result); }
int LokcConeBoxIntersect(LokcModelPair *pair, LokcIntersectResult *result) { return touchOnly(pair, result); }
int LokcConeCylinderIntersect(LokcModelPair *pair, LokcIntersectResult *result) { return touchOnly(pair, result); }

int LokcConeConeRegister(void) { return registerTouchOnly(LokcConeGetTypeId(), LokcConeConeIntersect); }
int LokcConeBoxRegister(void) { return registerTouchOnly(LokcBoxGetTypeId(), LokcConeBoxIntersect); }
int LokcConeCylinderRegister(void) { return registerTouchOnly(LokcCylinderGetTypeId(), LokcConeCylinderIntersect); }
