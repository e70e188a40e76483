/*
 * Tests a composite model against another model by running one sub-pair per element, and casts
 * line segments against the elements. Registration installs LokcCompositeIntersect for every
 * pairing in the composite's row of the interaction table, along with the composite line-segment
 * function. Intersection screens each element by disabled status, by the cached bounds that the
 * composite's bounds function writes, and by the optional global filter. The contacts from each
 * element land one after another in a single scratch buffer and are then simplified into the
 * caller's result. The line-segment cast keeps the nearest element hit.
 */
#include "kcd/src/util/kcdcompositeinteractions.h"

#include <cstring>

#include "kaglobals/include/kapool.h"
#include "kcd/src/frame/kcdcompositemodel.h"
#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/util/kasfcore.h"
#include "kcd/src/util/kcdcompositegeometry.h"

namespace {

// Null means no filtering: filtersAccept then accepts every element.
LokcIntersectFilterAcceptFn sFilterAccept = nullptr;

// Cached bounds (x min, x max, y min, y max, z min, z max) overlap on every
// axis; touching intervals overlap.
bool boundsOverlap(const LokcInterval a, const LokcInterval b)
{
    // Example: x ranges [0, 1] and [1, 2] overlap because neither maximum is below the other's
    // minimum.
    for (int i = 0; i < 3; ++i)
        if (a[2 * i + 1] < b[2 * i] || b[2 * i + 1] < a[2 * i])
            return false;
    return true;
}

// The element's filter, then the other model's when it is another one.
bool filtersAccept(const LokcModel *element, const LokcModel *other)
{
    if (!sFilterAccept)
        return true;
    // Both calls pass the element's user data first and the other model's second, whichever model
    // owns the filter.
    if (element->mIntersectFilter && !sFilterAccept(element->mIntersectFilter, element->mUserData, other->mUserData))
        return false;
    // A filter shared by both models is skipped here so that it is consulted only once per pair.
    if (other->mIntersectFilter && other->mIntersectFilter != element->mIntersectFilter &&
        !sFilterAccept(other->mIntersectFilter, element->mUserData, other->mUserData))
        return false;
    return true;
}

// A contact of the pair (other, element) seen from (element, other): the
// normal reversed, the feature bytes, the primitive indices and the stamped
// models exchanged, so that each side's data stays with its model and the
// first model is the element, as the normal says. The point stays where the
// element's pair test put it, within the separation of both surfaces (each
// pair test places its points by its own rule, so no single shift takes them
// "to the other surface": moving them by the separation put them off both).
void turnAbout(LokcContact &contact)
{
    contact.normal = -contact.normal;
    // The two bytes of dims swap places, for example 0x0102 becomes 0x0201, so each model keeps
    // its own feature byte.
    contact.dims = static_cast<uint16_t>((contact.dims >> 8) | ((contact.dims & 0xff) << 8));
    const int32_t index = contact.index1;
    contact.index1 = contact.index2;
    contact.index2 = index;
    LokcModel *model = contact.model1;
    contact.model1 = contact.model2;
    contact.model2 = model;
}

} // namespace

void LokcSetIntersectFilterAcceptFn(LokcIntersectFilterAcceptFn function) { sFilterAccept = function; }

LokcIntersectFilterAcceptFn LokcGetIntersectFilterAcceptFn(void) { return sFilterAccept; }

int LokcCompositeRegisterInteractions(void)
{
    LokcInteractions interactions;
    // Only intersectFn is set, so every other handler stays at its cleared value for every type
    // paired with a composite.
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcCompositeIntersect;
    const int size = LokcGeometryGetTypeTableSize();
    for (int type = 0; type < size; ++type)
        LokcInteractionTableSetElement(kLokcGeometryComposite, type, &interactions, nullptr);
    LokcCompositeRegisterLineSegment();
    return 1;
}

int LokcCompositeIntersect(LokcModelPair *p, LokcIntersectResult *result)
{
    if (!p) {
        LokcError(gLokcCoreErrorList, kLokcErrorInvalidModelPair, "LokcCompositeIntersect");
        return 0;
    }
    if (!result) {
        LokcError(gLokcCoreErrorList, kLokcErrorInvalidIntersectResult, "LokcCompositeIntersect");
        return 0;
    }
    if (!p->model1 || !p->model2) {
        LokcError(gLokcCoreErrorList, kLokcErrorPairWithNullModel, "LokcCompositeIntersect");
        return 0;
    }
    if (!LokcModelIsComposite(p->model1)) {
        LokcReportAssertionFailure("((p->model1->mGeometry)->mID) == LokcCompositeGetTypeId()");
        return 0;
    }
    LokcModel *A = p->model1, *B = p->model2;
    result->pair = p;
    result->contactCount = 0;
    result->groupCount = 0;
    result->touch = 0;
    result->normal.clear();
    const LokcComposite *c = static_cast<const LokcComposite *>(A->mGeometry);
    // A disabled other model or an empty composite returns 0 after result has been reset, so the
    // caller still sees a cleared result.
    if (B->mTemporaryDisabledStatus != 0 || c->m_elemCount == 0)
        return 0;
    LokcRequest *request = p->request;
    if (!request) {
        LokcError(gLokcCoreErrorList, kLokcErrorPairWithoutRequest, "LokcCompositeIntersect");
        return 0;
    }

    // The scratch buffer: a record of the result's contact pool, or, for a
    // result that carries none, a small buffer of our own.
    LokPool *pool = result->contactPool;
    // Used only when result has no pool; capacity then stays at kLokcCompositeLocalContactCount.
    LokcContact local[kLokcCompositeLocalContactCount];
    LokcContact *buffer = local;
    int capacity = kLokcCompositeLocalContactCount;
    if (pool) {
        buffer = static_cast<LokcContact *>(LokPoolGetStruct(pool));
        if (!buffer) {
            LokcError(gLokcCoreErrorList, kLokcErrorAllocationFailed, "LokcCompositeIntersect scratch contacts");
            return 0;
        }
        capacity = LokPoolGetStructSize(pool) / static_cast<int>(sizeof(LokcContact));
    }
    // Every return made after the pool record was taken calls this, so the record goes back to the
    // pool.
    auto release = [&] {
        if (pool)
            LokPoolPutStruct(pool, buffer);
    };
    int used = 0, free = capacity;
    // With contactMaxCount 0 only touching matters; the loop then ends at the first touching
    // element.
    const bool contactsWanted = request->contactMaxCount != 0;

    for (int e = 0; e < c->m_elemCount; ++e) {
        // Once the buffer is full, the remaining elements are not tested, so touch reflects only
        // the elements already tried.
        if (contactsWanted && free < 1) {
            if (pool)
                pool->flags = 1;
            break;
        }
        LokcModel *E = c->m_models[e];
        if (E->mTemporaryDisabledStatus != 0 || !boundsOverlap(E->mBounds, B->mBounds) || !filtersAccept(E, B))
            continue;
        LokcIntersectResult element;
        std::memset(&element, 0, sizeof(element));
        // Each element writes just past the contacts already collected, so all contacts stay
        // contiguous for LokcContactSimplify.
        element.contacts = buffer + used;
        element.contactMaxCount = free;
        element.contactPool = pool;

        LokcModelPair pair;
        LokcModelPairInit(&pair, B, E);
        // k counts how many models in the sub-pair are composites; the plain hello is used only
        // for a pair of two non-composites when contacts are wanted.
        const int k = (LokcModelIsComposite(B) ? 1 : 0) + (LokcModelIsComposite(E) ? 1 : 0);
        if (contactsWanted && k == 0)
            LokcHello(&pair);
        else
            LokcHelloWithRequest(&pair, request);
        LokcIntersect(&pair, &element);
        LokcGoodbye(&pair);
        if (!element.touch)
            continue;

        result->touch = 1;
        // If the sub-pair carries no request or asks for no contacts, touching alone answers the
        // query.
        if (!pair.request || pair.request->contactMaxCount == 0) {
            release();
            return 1;
        }
        LOKC_ASSERT(element.contactMaxCount > 0);
        if (pair.model2 != B) {
            // Not exchanged by the hello: the contacts point from the element
            // towards the other model.
            for (int k2 = 0; k2 < element.contactCount; ++k2)
                turnAbout(element.contacts[k2]);
            element.normal = -element.normal;
        }
        // The element's normal is summed unweighted, and the sum is normalised after the loop to
        // give one pair normal.
        used += element.contactCount;
        result->normal += element.normal;
        free -= element.contactCount;
        if (free < 1) {
            if (pool)
                pool->flags = 1;
            break;
        }
    }

    if (result->touch) {
        result->normal.normalize();
        const lsVec3 normal = result->normal;
        result->contactCount = LokcContactSimplify(normal, buffer, used, result);
        // This runs only for a pair of top-level models: a contact whose first model carries a tag
        // other than A's has its models and indices exchanged.
        if (!A->mParent && !B->mParent)
            for (int k = 0; k < result->contactCount; ++k) {
                LokcContact &contact = result->contacts[k];
                if (contact.model1 && contact.model1->mTag != A->mTag) {
                    LokcModel *model = contact.model1;
                    contact.model1 = contact.model2;
                    contact.model2 = model;
                    const int32_t index = contact.index1;
                    contact.index1 = contact.index2;
                    contact.index2 = index;
                }
            }
    }
    // The overflow is reported, but the touch result is still returned.
    if (result->contactCount > result->contactMaxCount)
        LokcError(gLokcCoreErrorList, kLokcErrorContactPoolFull, "");
    release();
    return result->touch;
}

void LokcCompositeRegisterLineSegment(void)
{
    LokcSetLineSegmentFn(kLokcGeometryComposite, LokcCompositeModelLineSegment);
}

int LokcCompositeModelLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                                  LokcLineSegmentResult *result)
{
    return LokcCompositeLineSegment(model, p0, p1, nullptr, nullptr, result);
}

int LokcCompositeLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                             LokcCompositeElementFilterFn filter, void *filterData, LokcLineSegmentResult *result)
{
    if (!p0 || !p1 || !model || !result) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcCompositeLineSegment");
        return 0;
    }
    if (!LokcModelIsComposite(model)) {
        LokcReportAssertionFailure("((LokcModelGetGeometry(model))->mID) == LokcCompositeGetTypeId()");
        return 0;
    }
    const LokcComposite *c = static_cast<const LokcComposite *>(model->mGeometry);
    // 1e25 marks "no hit yet": any real hit nearer than that replaces it, and the return value
    // tests whether one did.
    result->distance = 1e25;
    LokcLineSegmentResult element;
    std::memset(&element, 0, sizeof(element));
    for (int e = 0; e < c->m_elemCount; ++e) {
        LokcModel *E = c->m_models[e];
        // Elements without geometry, or without a registered line-segment function, are passed
        // over without an error.
        if (E->mTemporaryDisabledStatus != 0 || (filter && !filter(filterData, E)) || !E->mGeometry)
            continue;
        LokcLineSegmentFn function = LokcGetLineSegmentFn(E->mGeometry->mID);
        if (!function)
            continue;
        // Both fields are reset for each element, so a value left by an earlier element is not
        // reported for this one.
        element.primitiveModel = nullptr;
        element.faceIndex = -1;
        if (function(E, p0, p1, &element) && element.distance < result->distance) {
            result->position = element.position;
            result->normal = element.normal;
            result->distance = element.distance;
            result->faceIndex = element.faceIndex;
            result->model = E;
            // A composite element passes on the inner model its own cast found, while any other
            // element is itself the model that was hit.
            result->primitiveModel = LokcModelIsComposite(E) ? element.primitiveModel : E;
        }
    }
    return result->distance < 1e25;
}
