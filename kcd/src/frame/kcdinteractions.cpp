/*
 * Binds model pairs to their pair-test functions, runs those tests, and manages the container that
 * groups a space's pairs by whether they end, begin, stay or sleep. LokcHello looks up the
 * interaction-table element for the two geometry types and copies its functions into the pair.
 * LokcIntersect runs the bound intersect function, settles the result normal and stamps the models
 * into each contact. LokcGoodbye releases the pair and unbinds it. The distance calls skip the
 * pair's stored functions and do their own lookup on each call. The container functions slice one
 * pointer array into four sections, and LokcModelPairContainerIntersect intersects the hello and
 * stay pairs in batches, resuming through a cursor.
 */
#include "kcd/src/frame/kcdinteractions.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/util/kasfcore.h"

namespace {

// The process-wide hello callback and its user value, set together by LokcSetHelloCallback; only
// LokcHello calls it, LokcHelloWithRequest does not.
LokcHelloCallback sHelloCallback = nullptr;
void *sHelloCallbackData = nullptr;

// The context of warning 30: two type names and "%s %s.". Type names are
// registered by the host and may be long; they are cut to fit.
enum { kTypeNamesContextSize = 256 };

// Pair kinds are tabulated over the 13 system type slots; Convex and type 12
// pairs share one kind.
const int kUntabulatedKind = 170;

// A result normal whose squared length is within this of 1 counts as unit.
const KaReal kUnitNormalSlack = 2e-12;

// Reports `code` with `context` and returns false for a null pair; callers pass the
// invalid-space-pair code from create, destroy, hello and goodbye, and the invalid-model-pair code
// elsewhere.
bool checkPair(const LokcModelPair *pair, int code, const char *context)
{
    if (pair)
        return true;
    LokcError(gLokcCoreErrorList, code, context);
    return false;
}

// Reads the pair unchecked, so every caller runs checkPair first.
bool checkModels(const LokcModelPair *pair, const char *context)
{
    if (pair->model1 && pair->model2)
        return true;
    LokcError(gLokcCoreErrorList, kLokcErrorPairWithNullModel, context);
    return false;
}

// -1 stands for a missing model or geometry; LokcGeometryTypeGetName turns it into
// "UnknownGeometryType".
int geometryType(const LokcModel *model)
{
    return model && model->mGeometry ? model->mGeometry->mID : -1;
}

// LokcIntersect uses this to skip stamping, because a composite pair test sets its element models
// itself.
bool interactionsIsComposite(const LokcModel *model) { return geometryType(model) == kLokcGeometryComposite; }

// The exchange is permanent: every later call on the pair, including the bound functions, sees the
// new order.
void exchangeModels(LokcModelPair *pair)
{
    LokcModel *first = pair->model1;
    pair->model1 = pair->model2;
    pair->model2 = first;
}

// The four functions are copied before any exchange, and the element's hello function runs after
// it, so that function sees the models in table order. A missing hello function makes the pair
// itself the result.
void *hello(LokcModelPair *pair)
{
    int swap = 0;
    LokcInteractions *interactions = LokcInteractionTableLookup(pair, &swap);
    pair->intersectFn = interactions->intersectFn;
    pair->pathIntersectFn = interactions->pathIntersectFn;
    pair->safetimeFn = interactions->safetimeFn;
    pair->goodbyeFn = interactions->goodbyeFn;
    if (swap)
        exchangeModels(pair);
    return interactions->helloFn ? interactions->helloFn(pair) : pair;
}

// Same checks, codes and order as LokcIntersect (pair, then result, then models), minus the
// contact-array check.
bool checkDistanceArguments(LokcModelPair *pair, const void *result, const char *context)
{
    if (!checkPair(pair, kLokcErrorInvalidModelPair, context))
        return false;
    if (!result) {
        LokcError(gLokcCoreErrorList, kLokcErrorInvalidIntersectResult, context);
        return false;
    }
    return checkModels(pair, context);
}

bool interactionsCheckContainer(const LokcModelPairContainer *container, const char *context)
{
    if (container)
        return true;
    LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, context);
    return false;
}

// Returns a pointer into the container's own array, not a copy; with no container, *count is 0 and
// the result null.
LokcModelPair **section(LokcModelPairContainer *container, int start, int end, int *count)
{
    if (count)
        *count = container ? end - start : 0;
    return container ? container->array + start : nullptr;
}

} // namespace

// Example: dims 0x0100 has low byte 0 (point) and high byte 1, so it counts as a face contact;
// 0x0001 (edge, 0) does not; 0x0002 does.
bool LokcContactIsFaceContact(const LokcContact *contact)
{
    return (contact->dims & 0xff) == kLokcContactFace || (contact->dims >> 8) != 0;
}

// ---- Pairs ----

void LokcModelPairInit(LokcModelPair *pair, LokcModel *a, LokcModel *b)
{
    if (!checkPair(pair, kLokcErrorInvalidSpacePair, "LokcModelPairInit"))
        return;
    // Zeroing first leaves the function pointers, pair data, user and response data, and flags
    // null or 0 until hello and the owner set them.
    std::memset(pair, 0, sizeof(*pair));
    pair->model1 = a;
    pair->model2 = b;
    pair->request = LokcGetDefaultRequest();
    // The kind is computed after both models are stored, because LokcModelPairComputeKind reads
    // them from the pair.
    pair->kind = a && b ? LokcModelPairComputeKind(pair) : 0;
}

LokcModelPair *LokcModelPairCreate(LokcModel *a, LokcModel *b)
{
    // The record is not zeroed here; LokcModelPairInit clears it.
    LokcModelPair *pair = static_cast<LokcModelPair *>(KaMemoryAPI.create(sizeof(LokcModelPair)));
    if (!pair) {
        LokcError(gLokcCoreErrorList, kLokcErrorAllocationFailed, "LokcModelPair");
        return nullptr;
    }
    LokcModelPairInit(pair, a, b);
    return pair;
}

void LokcModelPairDestroy(LokcModelPair *pair)
{
    // Frees only the record; the goodbye function, which releases the pair data, is not called
    // here.
    if (checkPair(pair, kLokcErrorInvalidSpacePair, "LokcModelPairDestroy"))
        KaMemoryAPI.destroy(pair);
}

void LokcModelPairGetModels(LokcModelPair *pair, LokcModel **model1, LokcModel **model2)
{
    // The outputs are written even for a null pair, as nulls, so callers never read unset
    // pointers.
    const bool valid = checkPair(pair, kLokcErrorInvalidModelPair, "LokcModelPairGetModels");
    if (model1)
        *model1 = valid ? pair->model1 : nullptr;
    if (model2)
        *model2 = valid ? pair->model2 : nullptr;
}

LokcRequest *LokcModelPairGetRequest(LokcModelPair *pair)
{
    return checkPair(pair, kLokcErrorInvalidModelPair, "LokcModelPairGetRequest") ? pair->request : nullptr;
}

void LokcModelPairSetRequest(LokcModelPair *pair, LokcRequest *request)
{
    if (checkPair(pair, kLokcErrorInvalidModelPair, "LokcModelPairSetRequest"))
        pair->request = request ? request : LokcGetDefaultRequest();
}

void *LokcModelPairGetUserData(LokcModelPair *pair)
{
    return checkPair(pair, kLokcErrorInvalidModelPair, "LokcModelPairGetUserData") ? pair->userData : nullptr;
}

void LokcModelPairSetUserData(LokcModelPair *pair, void *userData)
{
    if (checkPair(pair, kLokcErrorInvalidModelPair, "LokcModelPairSetUserData"))
        pair->userData = userData;
}

void LokcModelPairSetResponseData(LokcModelPair *pair, void *responseData)
{
    if (checkPair(pair, kLokcErrorInvalidModelPair, "LokcModelPairSetResponseData"))
        pair->responseData = responseData;
}

void *LokcModelPairGetResponseData(LokcModelPair *pair)
{
    return checkPair(pair, kLokcErrorInvalidModelPair, "LokcModelPairGetResponseData") ? pair->responseData
                                                                                        : nullptr;
}

void LokcModelPairSetWasIntersecting(LokcModelPair *pair, int wasIntersecting)
{
    if (!checkPair(pair, kLokcErrorInvalidModelPair, "LokcModelPairSetWasIntersecting"))
        return;
    // Only bit 0 changes; the other flag bits are kept.
    if (wasIntersecting)
        pair->flags |= 1u;
    else
        pair->flags &= ~1u;
}

int LokcModelPairGetWasIntersecting(LokcModelPair *pair)
{
    return checkPair(pair, kLokcErrorInvalidModelPair, "LokcModelPairGetWasIntersecting") ? (pair->flags & 1u)
                                                                                           : 0;
}

void LokcModelPairGetTypeNames(LokcModelPair *pair, const char **name1, const char **name2)
{
    const bool valid = checkPair(pair, kLokcErrorInvalidModelPair, "LokcModelPairGetTypeNames");
    if (name1)
        *name1 = LokcGeometryTypeGetName(valid ? geometryType(pair->model1) : -1);
    if (name2)
        *name2 = LokcGeometryTypeGetName(valid ? geometryType(pair->model2) : -1);
}

// Example: Sphere (1) then Box (2) gives 1 + 13 x 2 = 27, while Box then Sphere gives 2 + 13 x 1 =
// 15, so the model order matters. Any Convex or type-12 side gives 170, which is above 168, the
// largest formula value for two system ids.
int LokcModelPairComputeKind(LokcModelPair *pair)
{
    if (!pair || !pair->model1 || !pair->model2)
        return 0;
    const int a = geometryType(pair->model1);
    const int b = geometryType(pair->model2);
    if (!LokcGeometryTypeIsTabulated(a) || !LokcGeometryTypeIsTabulated(b))
        return kUntabulatedKind;
    return a + kLokcGeometryReservedTypeCount * b;
}

bool LokcModelPairKindIsTabulated(int kind) { return kind != kUntabulatedKind; }

bool LokcGeometryTypeIsTabulated(int type)
{
    return type != kLokcGeometryConvex && type != kLokcGeometryParticleSystem;
}

// Intervals are closed: x ranges [0, 1] and [1, 2] overlap because 1 <= 1. The negated test also
// reports no overlap when a bound is NaN.
bool LokcModelPairBoundsOverlap(LokcModelPair *pair)
{
    if (!checkPair(pair, kLokcErrorInvalidModelPair, "LokcModelPairBoundsOverlap") ||
        !checkModels(pair, "LokcModelPairBoundsOverlap"))
        return false;
    KaVector3 min1, max1, min2, max2;
    LokcModelComputeAABB(pair->model1, min1, max1);
    LokcModelComputeAABB(pair->model2, min2, max2);
    for (int axis = 0; axis < 3; ++axis)
        if (!(min2[axis] <= max1[axis] && max2[axis] >= min1[axis]))
            return false;
    return true;
}

// ---- Dispatch ----

void LokcSetHelloCallback(LokcHelloCallback callback, void *userValue)
{
    // Both values are replaced together; a null callback turns the call off.
    sHelloCallback = callback;
    sHelloCallbackData = userValue;
}

LokcHelloCallback LokcGetHelloCallback(void) { return sHelloCallback; }

void *LokcGetHelloCallbackData(void) { return sHelloCallbackData; }

// The callback runs before the lookup, so any change it makes to the pair's models is seen by the
// binding.
void *LokcHello(LokcModelPair *pair)
{
    if (!checkPair(pair, kLokcErrorInvalidSpacePair, "LokcHello"))
        return nullptr;
    if (sHelloCallback)
        sHelloCallback(pair, sHelloCallbackData);
    return hello(pair);
}

void *LokcHelloWithRequest(LokcModelPair *pair, LokcRequest *request)
{
    if (!checkPair(pair, kLokcErrorInvalidSpacePair, "LokcHelloWithRequest"))
        return nullptr;
    // The request is stored before binding, so the element's hello function already sees it.
    pair->request = request ? request : LokcGetDefaultRequest();
    return hello(pair);
}

// Only the intersect and path-intersect functions are cleared; the safe-time and goodbye functions
// stay in the pair.
void LokcGoodbye(LokcModelPair *pair)
{
    if (!checkPair(pair, kLokcErrorInvalidSpacePair, "LokcGoodbye") || !checkModels(pair, "LokcGoodbye"))
        return;
    if (pair->goodbyeFn)
        pair->goodbyeFn(pair);
    // With no intersect function, a later LokcIntersect takes the no-function path (touch 0,
    // result cleared) until the pair is hello'd again.
    pair->intersectFn = nullptr;
    pair->pathIntersectFn = nullptr;
}

int LokcIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    if (!checkPair(pair, kLokcErrorInvalidModelPair, "LokcIntersect"))
        return 0;
    if (!result) {
        LokcError(gLokcCoreErrorList, kLokcErrorInvalidIntersectResult, "LokcIntersect");
        return 0;
    }
    if (!checkModels(pair, "LokcIntersect"))
        return 0;
    if (!result->contacts) {
        LokcError(gLokcCoreErrorList, kLokcErrorResultWithoutContacts, "LokcIntersect");
        return 0;
    }
    // The pair and the time of impact are set before dispatch, so the pair test can read
    // result->pair.
    result->pair = pair;
    result->timeOfImpact = 0;

    if (!pair->intersectFn) {
        if (KA_DEBUG) {
            const char *name1, *name2;
            LokcModelPairGetTypeNames(pair, &name1, &name2);
            // snprintf cuts long type names so the context fits 256 bytes with its terminator.
            char context[kTypeNamesContextSize];
            std::snprintf(context, sizeof(context), "%s %s.", name1, name2);
            LokcError(gLokcCoreErrorList, kLokcErrorNoIntersectFunction, context);
        }
        // The count is cleared so a caller reusing the result does not read contacts from an
        // earlier pair.
        LokcIntersectResultClear(result);
        result->touch = 0;
        return 0;
    }

    result->touch = pair->intersectFn(pair, result);
    // A result with contacts must report touching; touching with no contacts is allowed (a request
    // for 0 contacts).
    LOKC_ASSERT(result->touch || !result->contactCount);
    // LokcIntersectResultSettleNormal's common cases inline: no contacts (no
    // normal), or a normal unit to rounding, left as the pair test wrote it.
    if (result->contactCount <= 0)
        result->normal.clear();
    else if (!(std::fabs(result->normal.square_norm() - 1) <= kUnitNormalSlack))
        LokcIntersectResultSettleNormal(result);

    // A composite pair test stamps its element models itself.
    if (result->contactCount > 0 && !interactionsIsComposite(pair->model1) && !interactionsIsComposite(pair->model2)) {
        // Runs after the normal is settled; only the first contactCount contacts are stamped.
        for (int i = 0; i < result->contactCount; ++i) {
            result->contacts[i].model1 = pair->model1;
            result->contacts[i].model2 = pair->model2;
        }
    }
    return 1;
}

void LokcIntersectResultClear(LokcIntersectResult *result)
{
    if (!result)
        return;
    result->contactCount = 0;
    result->groupCount = 0;
}

// Example: a summed normal (3, 4, 0) has square 25 and becomes (0.6, 0.8, 0). A normal with square
// 1 + 1e-13 lies within the 2e-12 slack and is left as written.
void LokcIntersectResultSettleNormal(LokcIntersectResult *result)
{
    if (!result)
        return;
    if (result->contactCount <= 0 || !result->contacts) {
        result->normal.clear();
        return;
    }
    lsVec3 &n = result->normal;
    const KaReal squared = n.square_norm();
    // Normals already unit to rounding stay as the pair test wrote them.
    if (std::fabs(squared - 1) <= kUnitNormalSlack)
        return;
    // A zero square means the normals cancelled; an infinite or NaN square fails isfinite. Both
    // fall through to the deepest contact.
    if (squared > 0 && std::isfinite(squared)) {
        n = n * (1 / std::sqrt(squared));
        return;
    }
    // Deepest means the most negative separation. The strict < keeps the earliest index on ties:
    // separations -0.01, -0.03, -0.03 pick index 1.
    int deepest = 0;
    for (int i = 1; i < result->contactCount; ++i)
        if (result->contacts[i].separation < result->contacts[deepest].separation)
            deepest = i;
    n = result->contacts[deepest].normal;
}

// The element is looked up on every call instead of coming from the pair, so distance works on a
// pair that was never hello'd.
int LokcDistance(LokcModelPair *pair, LokcDistanceResult *result)
{
    if (!checkDistanceArguments(pair, result, "LokcDistance"))
        return 0;
    int swap = 0;
    LokcInteractions *interactions = LokcInteractionTableLookup(pair, &swap);
    if (!interactions->distanceFn) {
        LokcDistanceRequest request;
        LokcDistanceRequestInit(&request);
        // The fallback does its own lookup and exchanges the models only when it finds a function,
        // so this call leaves the models in place.
        return LokcApproximateDistance(pair, &request, result);
    }
    if (swap)
        exchangeModels(pair);
    result->pair = pair;
    interactions->distanceFn(pair, result);
    return 1;
}

int LokcApproximateDistance(LokcModelPair *pair, LokcDistanceRequest *request, LokcDistanceResult *result)
{
    if (!checkDistanceArguments(pair, result, "LokcApproximateDistance"))
        return 0;
    int swap = 0;
    LokcInteractions *interactions = LokcInteractionTableLookup(pair, &swap);
    LokcApproximateDistanceFn function = interactions->approximateDistanceFn;
    // Exchanging only when a function exists keeps a pair with no distance support in its original
    // order.
    if (function && swap)
        exchangeModels(pair);
    result->pair = pair;
    if (!function) {
        // The pair is stored before this, so even a 0 return says which pair had no distance.
        result->distance = DBL_MAX;
        result->upperBound = DBL_MAX;
        return 0;
    }
    function(pair, request, result);
    return 1;
}

void LokcDistanceRequestInit(LokcDistanceRequest *request)
{
    if (!request)
        return;
    // By the field rules: near 0 stops only once the upper bound reaches 0, far DBL_MAX never
    // stops early, and tolerance 0 asks for an exact gap.
    request->nearLimit = 0;
    request->farLimit = DBL_MAX;
    request->relativeTolerance = 0;
}

// ---- Model-pair container ----

LokcModelPairContainer *LokcModelPairContainerCreate(int size)
{
    // Reported before any allocation, so nothing needs freeing.
    if (size < 0) {
        LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyFatal,
                  "LokcModelPairContainerCreate: the size must not be negative.");
        return nullptr;
    }
    LokcModelPairContainer *container =
        static_cast<LokcModelPairContainer *>(KaMemoryAPI.create(sizeof(LokcModelPairContainer)));
    // At least one slot is allocated, so size 0 still gets an array; the slots start null.
    LokcModelPair **array = static_cast<LokcModelPair **>(
        KaMemoryAPI.createZeroed(sizeof(LokcModelPair *) * static_cast<size_t>(size > 0 ? size : 1)));
    // Both are allocated before the check; if either failed, both are destroyed and null is
    // returned, so a half-built container is never handed out.
    if (!container || !array) {
        KaMemoryAPI.destroy(container);
        KaMemoryAPI.destroy(array);
        LokcError(gLokcCoreErrorList, kLokcErrorAllocationFailed, "LokcModelPairContainer");
        return nullptr;
    }
    LokcModelPairContainerInit(container, array, size);
    return container;
}

void LokcModelPairContainerInit(LokcModelPairContainer *container, LokcModelPair **array, int size)
{
    if (!interactionsCheckContainer(container, "LokcModelPairContainer"))
        return;
    container->array = array;
    container->size = size;
    container->goodbyeStart = 0;
    // Example: size 9 gives middle 4. Goodbyes grow up from 0 and hellos down from 4 within [0,
    // 4); stays grow up from 4 and frozen pairs down from 9 within [4, 9).
    container->middle = size / 2;
    container->frozenEnd = size;
    LokcModelPairContainerReset(container);
}

void LokcModelPairContainerReset(LokcModelPairContainer *container)
{
    if (!interactionsCheckContainer(container, "LokcModelPairContainer"))
        return;
    // Only the section bounds move; the array's pointers are left as they were.
    container->goodbyeEnd = 0;
    container->helloStart = container->middle;
    container->stayEnd = container->middle;
    container->frozenStart = container->size;
}

void LokcModelPairContainerDestroy(LokcModelPairContainer *container)
{
    if (!container)
        return;
    // Frees the pointer array and the record; the pairs it points to are not freed.
    KaMemoryAPI.destroy(container->array);
    KaMemoryAPI.destroy(container);
}

int LokcModelPairContainerGetGoodbyeCount(const LokcModelPairContainer *container)
{
    return container ? container->goodbyeEnd - container->goodbyeStart : 0;
}

// Hellos lie below the middle, so the count is middle minus the start.
int LokcModelPairContainerGetHelloCount(const LokcModelPairContainer *container)
{
    return container ? container->middle - container->helloStart : 0;
}

int LokcModelPairContainerGetStayCount(const LokcModelPairContainer *container)
{
    return container ? container->stayEnd - container->middle : 0;
}

int LokcModelPairContainerGetFrozenCount(const LokcModelPairContainer *container)
{
    return container ? container->frozenEnd - container->frozenStart : 0;
}

LokcModelPair **LokcModelPairContainerGetGoodbyes(LokcModelPairContainer *container, int *count)
{
    return container ? section(container, container->goodbyeStart, container->goodbyeEnd, count)
                     : section(nullptr, 0, 0, count);
}

LokcModelPair **LokcModelPairContainerGetHellos(LokcModelPairContainer *container, int *count)
{
    return container ? section(container, container->helloStart, container->middle, count)
                     : section(nullptr, 0, 0, count);
}

LokcModelPair **LokcModelPairContainerGetStays(LokcModelPairContainer *container, int *count)
{
    return container ? section(container, container->middle, container->stayEnd, count)
                     : section(nullptr, 0, 0, count);
}

LokcModelPair **LokcModelPairContainerGetFrozen(LokcModelPairContainer *container, int *count)
{
    return container ? section(container, container->frozenStart, container->frozenEnd, count)
                     : section(nullptr, 0, 0, count);
}

void LokcModelPairContainerHelloAll(LokcModelPairContainer *container)
{
    if (!interactionsCheckContainer(container, "LokcModelPairContainer"))
        return;
    // The value LokcHello returns for each pair is discarded.
    for (int i = container->helloStart; i < container->middle; ++i)
        LokcHello(container->array[i]);
}

void LokcModelPairContainerGoodbyeAll(LokcModelPairContainer *container)
{
    if (!interactionsCheckContainer(container, "LokcModelPairContainer"))
        return;
    for (int i = container->goodbyeStart; i < container->goodbyeEnd; ++i)
        LokcGoodbye(container->array[i]);
}

void LokcModelPairContainerCursorInit(LokcModelPairContainerCursor *cursor, LokcModelPairContainer *container)
{
    if (!cursor) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcModelPairContainerCursor");
        return;
    }
    cursor->container = container;
    // With a null container the cursor is 0, and the intersect call rejects the null container
    // anyway.
    cursor->next = container ? container->stayEnd : 0;
}

// Each result takes its contacts from the shared buffer right after the previous result's, so all
// results of one call share the buffer without overlap.
int LokcModelPairContainerIntersect(LokcModelPairContainer *container, LokcModelPairContainerCursor *cursor,
                                    LokcIntersectResult *results, int resultCount, int *written,
                                    LokcContact *buffer, int bufferCapacity, int *contactsUsed)
{
    int resultsWritten = 0;
    int used = 0;
    int more = 0;
    if (!container || !cursor || !results || !buffer || resultCount < 1 || bufferCapacity < 1) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcModelPairContainerIntersect");
    } else {
        // Walks downward from the stay end, so stay pairs (from stayEnd - 1 to middle) come before
        // hello pairs (from middle - 1 to helloStart).
        int i = cursor->next - 1;
        for (; i >= container->helloStart; --i) {
            LokcModelPair *pair = container->array[i];
            // A null pair still uses a result slot: asked is 0 and LokcIntersect reports the null
            // pair and writes no contacts.
            const LokcRequest *request = pair ? pair->request : nullptr;
            const int asked = request ? request->contactMaxCount : 0;
            const int room = bufferCapacity - used;
            const bool first = resultsWritten == 0;
            // Example: capacity 10, 7 used, a pair asking 4 finds room 3 < 4 and stops the call
            // with more = 1. The same pair as a call's first is taken with room 3.
            if (resultsWritten == resultCount || (!first && room < asked)) {
                more = 1;
                break;
            }
            LokcIntersectResult *result = &results[resultsWritten++];
            result->contacts = buffer + used;
            // The capacity is all the room left, not the pair's request, so a test may be offered
            // more than it asked.
            result->contactMaxCount = room;
            result->contactCount = 0;
            LokcIntersect(pair, result);
            // A pair test never keeps more than the capacity it was given.
            if (result->contactCount > 0)
                used += result->contactCount < room ? result->contactCount : room;
        }
        // On a stop the cursor points one past the pair not yet done, so the next call resumes
        // with it; once every pair is done, helloStart makes any further call do nothing and
        // return 0.
        cursor->next = more ? i + 1 : container->helloStart;
    }
    // The outputs are written even after an argument error, as 0.
    if (written)
        *written = resultsWritten;
    if (contactsUsed)
        *contactsUsed = used;
    return more;
}

void LokcModelPairContainerPrint(const LokcModelPairContainer *container)
{
    // A null container prints four zero counts, since each count getter returns 0 for null.
    std::printf("LokcModelPairContainer: \n");
    std::printf("\t\t numHello: %d\n", LokcModelPairContainerGetHelloCount(container));
    std::printf("\t\t numStay: %d\n", LokcModelPairContainerGetStayCount(container));
    std::printf("\t\t numGoodbye: %d\n", LokcModelPairContainerGetGoodbyeCount(container));
    std::printf("\t\t numFrozen: %d\n", LokcModelPairContainerGetFrozenCount(container));
}
