#include "kcd/src/frame/kcdrequest.h"

#include "kcd/src/frame/kcderror.h"

namespace {

LokcRequest *sDefaultRequest = nullptr;

// The module's own request: LokcInit resets it to the defaults; it outlives
// LokcTerm, so the default request never dangles.
LokcRequest sModuleDefaultRequest = {4, 0, 0.1, 0.1, 4, 0.5, 0, 0, 0.001};

} // namespace

void LokcRequestInit(LokcRequest *request)
{
    if (!request) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcRequest");
        return;
    }
    request->contactMaxCount = 4;
    request->faceNormalsFirst = 0;
    request->collinearThreshold = 0.1;
    request->maxPenetrationFactor = 0.1;
    request->groupMaxCount = 4;
    request->groupAngleCosineTolerance = 0.5;
    request->computeGroupSurface = 0;
    request->groupNormalMethod = 0;
    request->contactMatchingEpsilon = 0.001;
}

void LokcRequestCopy(const LokcRequest *from, LokcRequest *to)
{
    if (!from || !to) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcRequest");
        return;
    }
    *to = *from;
}

void LokcSetDefaultRequest(LokcRequest *request)
{
    // Null hands the default back to the module's own request (a host drops
    // its request this way before deleting it): pairs never get a null one.
    sDefaultRequest = request ? request : &sModuleDefaultRequest;
}

LokcRequest *LokcGetModuleDefaultRequest(void) { return &sModuleDefaultRequest; }

LokcRequest *LokcGetDefaultRequest(void) { return sDefaultRequest; }
