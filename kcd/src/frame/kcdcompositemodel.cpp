/*
 * Builds and tears down models whose geometry is a composite, and keeps each element model tied to
 * its composite. On add, an element's parent becomes the composite model, its reference transform
 * points into the composite's mGlobalTM, and it takes the composite's velocity pointers; on
 * removal or destruction letGo clears those links again. Every entry point goes through
 * compositeOf, which reports a null model as an error and a non-composite one as an assertion
 * failure, then returns null so the caller gives 0 or null. Creation installs
 * LokcCompositeModelVelocityPtrsSetter, so velocity pointers set on a composite reach nested
 * composites element by element. Destruction leaves any space and parent composite, frees the
 * elements' links and the geometry, then returns the record to the pool.
 */
#include "kcd/src/frame/kcdcompositemodel.h"

#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdframe.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/util/kasfcore.h"
#include "kcd/src/util/kcdcompositegeometry.h"

namespace {

// Shared null check: a null model is reported to the core error list as an invalid model and gives
// false; any non-null model passes, composite or not.
bool compositeModelCheckModel(const LokcModel *model)
{
    if (model)
        return true;
    LokcError(gLokcCoreErrorList, kLokcErrorInvalidModel, "");
    return false;
}

// The model and its geometry, which must be a composite.
LokcGeometry *compositeOf(LokcModel *model)
{
    if (!compositeModelCheckModel(model))
        return nullptr;
    // A non-composite model is an assertion failure rather than an error; the null result makes
    // every caller return 0 or null without touching the model.
    if (!LokcModelIsComposite(model)) {
        LokcReportAssertionFailure("((model->mGeometry)->mID) == LokcCompositeGetTypeId()");
        return nullptr;
    }
    return model->mGeometry;
}

void initModel(LokcModel *model)
{
    // No pre-update runs for the composite model itself; its transform is composed in
    // LokcCompositeModelUpdateTransforms. The composite setter makes later velocity-pointer
    // changes reach every element.
    model->mPreUpdate = nullptr;
    model->mSetVelocityPtrs = LokcCompositeModelVelocityPtrsSetter;
}

void callSetter(LokcModel *element, KaReal *linear, KaReal *angular)
{
    // An element's own setter comes first, so a nested composite passes the pointers on to its own
    // elements; a model without one falls back to LokcModelSetVelocityPtrs.
    if (element->mSetVelocityPtrs)
        element->mSetVelocityPtrs(element, linear, angular);
    else
        LokcModelSetVelocityPtrs(element, linear, angular);
}

// An element leaving its composite: no parent, no reference transform, no
// velocity pointers (its own elements are told in turn by the setter).
void letGo(LokcModel *element)
{
    if (!element)
        return;
    element->mParent = nullptr;
    element->mRefTM = nullptr;
    // Null pointers go through the setter too, so a nested composite clears its own elements'
    // velocity pointers as well.
    callSetter(element, nullptr, nullptr);
}

} // namespace

LokcModel *LokcCompositeModelCreateInPool(int elementMaxCount, LokPool *pool)
{
    LokcGeometry *composite = LokcCompositeCreate(elementMaxCount);
    if (!composite)
        return nullptr;
    // The geometry is made first; when no model record can be had it is destroyed again, so a
    // failure leaves nothing behind.
    LokcModel *model = LokcModelCreateInPool(composite, pool);
    if (!model) {
        LokcCompositeDestroy(composite);
        return nullptr;
    }
    initModel(model);
    return model;
}

LokcModel *LokcCompositeModelCreate(int elementMaxCount)
{
    if (!gLokcFramework) {
        // Without an initialised framework there is no default pool: the assertion fires and null
        // is returned.
        LOKC_ASSERT(gLokcFramework);
        return nullptr;
    }
    return LokcCompositeModelCreateInPool(elementMaxCount, &gLokcFramework->modelPool);
}

LokcModel *LokcCompositeModelCreateFromGeometry(LokcGeometry *composite)
{
    // Only composite geometry is accepted; a null or other type is an assertion failure with a
    // null result.
    if (!composite || composite->mID != kLokcGeometryComposite) {
        LokcReportAssertionFailure("((composite)->mID) == LokcCompositeGetTypeId()");
        return nullptr;
    }
    LokcModel *model = LokcModelCreate(composite);
    if (!model)
        return nullptr;
    initModel(model);
    const int count = LokcCompositeGetElementCount(composite);
    // Elements already in the geometry are adopted (parent and reference transform); their
    // velocity pointers are left as they are.
    for (int e = 0; e < count; ++e) {
        LokcModel *element = LokcCompositeGetElementModel(composite, e);
        element->mParent = model;
        element->mRefTM = model->mGlobalTM;
    }
    return model;
}

void LokcCompositeModelDestroyInPool(LokcModel *model, LokPool *pool)
{
    LokcGeometry *composite = compositeOf(model);
    // Nothing is touched for a null or non-composite model or a null pool.
    if (!composite || !pool)
        return;
    // The model goes back into this pool, so the pool must hand out LokcModel-sized records.
    LOKC_ASSERT(LokPoolGetStructSize(pool) == sizeof(LokcModel));
    // The model leaves any space and any parent composite before its geometry is freed, so neither
    // keeps pointing at a record that is about to be reused.
    LokcModelLeaveSpaceBeforeDestroy(model);
    LokcModelLeaveCompositeBeforeDestroy(model);
    // The elements outlive the composite: each lets go of it as a removed
    // element does (parent, reference transform into this record, velocity
    // pointers), so none reads the record once it is back in the pool.
    const int count = LokcCompositeGetElementCount(composite);
    for (int e = 0; e < count; ++e)
        letGo(LokcCompositeGetElementModel(composite, e));
    LokcCompositeDestroy(composite);
    // Cleared so the pooled record no longer points at the freed geometry.
    model->mGeometry = nullptr;
    LokPoolPutStruct(pool, model);
}

void LokcModelLeaveCompositeBeforeDestroy(LokcModel *model)
{
    LokcModel *parent = model ? model->mParent : nullptr;
    // A null model or one whose parent is not a composite has nothing to leave.
    if (!LokcModelIsComposite(parent))
        return;
    const int count = LokcCompositeGetElementCount(parent->mGeometry);
    // Linear search for the model's slot; only the first match is removed.
    for (int e = 0; e < count; ++e)
        if (LokcCompositeGetElementModel(parent->mGeometry, e) == model) {
            LokcCompositeModelRemoveElement(parent, e);
            return;
        }
}

void LokcCompositeModelDestroy(LokcModel *model)
{
    if (!gLokcFramework) {
        LOKC_ASSERT(gLokcFramework);
        return;
    }
    LokcCompositeModelDestroyInPool(model, &gLokcFramework->modelPool);
}

int LokcCompositeModelAddElement(LokcModel *model, LokcModel *element, KaReal *relative)
{
    LokcGeometry *composite = compositeOf(model);
    if (!composite)
        return 0;
    if (!element) {
        LokcReportAssertionFailure("elemModel");
        return 0;
    }
    // The old links are saved because the geometry call may refuse the element (returning 0), and
    // a refused element must be put back exactly as it was, relative transform included.
    LokcModel *oldParent = element->mParent;
    KaReal *oldReference = element->mRefTM;
    KaReal *oldRelative = element->mRelTM;
    element->mParent = model;
    element->mRefTM = model->mGlobalTM;
    const int count = LokcCompositeAddElement(composite, element, relative);
    if (!count) {
        element->mParent = oldParent;
        element->mRefTM = oldReference;
        element->mRelTM = oldRelative;
        return 0;
    }
    // Only after the geometry accepts the element does it take the composite's velocity pointers.
    callSetter(element, model->mLinearVelocity, model->mAngularVelocity);
    return count;
}

int LokcCompositeModelRemoveElement(LokcModel *model, int index)
{
    // The element is fetched before removal, since the index no longer names it afterwards; letGo
    // then clears its links.
    LokcModel *element = LokcCompositeModelGetElement(model, index);
    if (!element)
        return 0;
    const int count = LokcCompositeRemoveElement(model->mGeometry, index);
    letGo(element);
    return count;
}

LokcModel **LokcCompositeModelRemoveAllElements(LokcModel *model)
{
    LokcGeometry *composite = compositeOf(model);
    if (!composite)
        return nullptr;
    // Element transforms are brought up to date before the elements are handed back.
    LokcCompositeModelUpdateTransforms(model);
    return LokcCompositeRemoveAllElements(composite);
}

void LokcCompositeModelBuild(LokcModel *model)
{
    LokcGeometry *composite = compositeOf(model);
    if (composite)
        LokcCompositeBuildBSphere(composite);
}

void LokcCompositeModelUpdateTransforms(LokcModel *model)
{
    LokcGeometry *composite = compositeOf(model);
    if (!composite)
        return;
    // Order matters: the model's own global transform is composed from its relative one first, and
    // the elements are then written from that fresh mGlobalTM.
    if (model->mRelTM)
        LokcModelComposeTransforms(model);
    if (model->mGlobalTM)
        LokcCompositeUpdateElementTransforms(composite, model->mGlobalTM);
}

int LokcCompositeModelSetVelocityPtrs(LokcModel *model, KaReal *linearVelocity, KaReal *angularVelocity)
{
    LokcGeometry *composite = compositeOf(model);
    if (!composite)
        return 0;
    model->mLinearVelocity = linearVelocity;
    model->mAngularVelocity = angularVelocity;
    const int count = LokcCompositeGetElementCount(composite);
    for (int e = 0; e < count; ++e)
        callSetter(LokcCompositeGetElementModel(composite, e), linearVelocity, angularVelocity);
    return count;
}

// Adapter with the void signature of a model's setter slot; the returned element count is dropped.
void LokcCompositeModelVelocityPtrsSetter(LokcModel *model, KaReal *linearVelocity, KaReal *angularVelocity)
{
    LokcCompositeModelSetVelocityPtrs(model, linearVelocity, angularVelocity);
}

LokcModel *LokcCompositeModelGetElement(LokcModel *model, int index)
{
    LokcGeometry *composite = compositeOf(model);
    return composite ? LokcCompositeGetElementModel(composite, index) : nullptr;
}

KaReal *LokcCompositeModelGetElementTransform(LokcModel *model, int index)
{
    LokcModel *element = LokcCompositeModelGetElement(model, index);
    return element ? element->mRelTM : nullptr;
}

int LokcCompositeModelGetElementCount(LokcModel *model)
{
    LokcGeometry *composite = compositeOf(model);
    return composite ? LokcCompositeGetElementCount(composite) : 0;
}

int LokcCompositeModelGetElementMaxCount(LokcModel *model)
{
    LokcGeometry *composite = compositeOf(model);
    return composite ? LokcCompositeGetElementMaxCount(composite) : 0;
}

bool LokcModelIsComposite(const LokcModel *model)
{
    return model && model->mGeometry && model->mGeometry->mID == kLokcGeometryComposite;
}

LokcModel *LokcModelGetParent(LokcModel *model) { return compositeModelCheckModel(model) ? model->mParent : nullptr; }
