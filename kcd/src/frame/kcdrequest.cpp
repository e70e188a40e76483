#include "kcd/src/frame/kcdrequest.h"

#include "kcd/src/frame/kcderror.h"

namespace {

LokcRequest *sDefaultRequest = nullptr;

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

void LokcSetDefaultRequest(LokcRequest *request) { sDefaultRequest = request; }

LokcRequest *LokcGetDefaultRequest(void) { return sDefaultRequest; }
