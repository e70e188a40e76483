#ifndef KCDREQUEST_H
#define KCDREQUEST_H

#include <cstdint>

#include "kaglobals/include/katypes.h"

// What a pair test is asked for: how many contacts it may report and how
// contact reduction and grouping treat them. Every model pair points to one
// request; a pair given none points to the module's default request, which
// LokcInit sets to a module-owned request holding the defaults below.
struct LokcRequest {
    int32_t contactMaxCount;          // 4: most contacts a pair test reports
    int32_t faceNormalsFirst;         // 0: reduction prefers contacts on a face of either geometry
    KaReal collinearThreshold;        // 0.1: reduction drops a contact nearly on the segment of its
                                      //   neighbours; 0 switches this off
    KaReal maxPenetrationFactor;      // 0.1: fraction of a model's extent a path intersection may
                                      //   move per substep
    int32_t groupMaxCount;            // 4: 0 no groups, 1 one group, above 1 grouped by normal (at most 6)
    KaReal groupAngleCosineTolerance; // 0.5: a contact joins a group when its normal's dot product
                                      //   with the group's exceeds this
    int32_t computeGroupSurface;      // 0: every group's surface is 1; non-zero: surfaces computed
    int32_t groupNormalMethod;        // 0 first contact's normal, 1 normalised sum, 2 not implemented,
                                      //   3 normalised depth-weighted sum
    KaReal contactMatchingEpsilon;    // 0.001 m: read through the class layer's pair request only
};

// Sets every field to its default (the values above). A null request is the
// fatal error 3 and is left alone.
void LokcRequestInit(LokcRequest *request);
// Copies every field; a null request on either side is the fatal error 3 and
// copies nothing.
void LokcRequestCopy(const LokcRequest *from, LokcRequest *to);
// The request of every pair that was given none. The pointer is kept, not the
// contents: later changes to the request are seen by every pair using it.
// Null hands the default back to the module's own request. The default is
// null until the first LokcInit or LokcSetDefaultRequest.
void LokcSetDefaultRequest(LokcRequest *request);
LokcRequest *LokcGetDefaultRequest(void);
// The module's own request, which LokcInit resets to the defaults above and
// makes the default; it lives as long as the process.
LokcRequest *LokcGetModuleDefaultRequest(void);

#endif
