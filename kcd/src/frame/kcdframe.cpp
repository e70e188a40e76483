/*
 * Runs the collision module's lifetime. LokcInit builds the framework record, then the geometry
 * type tables, the model pool, the default request and the interaction table in that order, and
 * undoes the earlier steps if a later allocation fails. LokcTerm frees the tables and then drains
 * the termination callback list. Every other function here checks gLokcFramework first; AddRef and
 * Release move its init count, and a release to 0 ends in LokcTerm.
 */
#include "kcd/src/frame/kcdframe.h"

#include <cstring>

#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/util/kasfcore.h"

LokcFramework *gLokcFramework = nullptr;

namespace {

// The single-precision 0.005, widened.
const KaReal kKcdFrameDefaultContactTolerance = static_cast<KaReal>(0.005f);

// Fatal error 5; what names the object that could not be allocated.
void kcdFrameAllocationFailed(const char *what)
{
    LokcError(gLokcCoreErrorList, kLokcErrorAllocationFailed, what);
}

} // namespace

void LokcInit(int extraTypeCount, int modelCount)
{
    // A second start would drop the tables, the models and the registrations
    // of the first: refused, the framework goes on as it is.
    if (gLokcFramework) {
        LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyWarning,
                  "LokcInit: the collision framework is already initialised; refused (LokcTerm comes first).");
        return;
    }
    // The 32754 in the message is the 32767-slot limit less the reserved slots, so N never exceeds
    // 32767.
    if (extraTypeCount < 0 || extraTypeCount > kLokcMaxGeometryTypeCount - kLokcGeometryReservedTypeCount) {
        LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyFatal,
                  "LokcInit: the number of extra geometry types must lie in 0 .. 32754.");
        return;
    }
    const int typeCount = extraTypeCount + kLokcGeometryReservedTypeCount;

    // Every field of the record is set explicitly below before any later step can fail.
    LokcFramework *framework = static_cast<LokcFramework *>(KaMemoryAPI.create(sizeof(LokcFramework)));
    if (!framework) {
        kcdFrameAllocationFailed("LokcFramework");
        return;
    }
    // Published before the sub-initialisers run, and cleared on every failure path, so a failed
    // start leaves no framework.
    gLokcFramework = framework;
    // Stays 0 until the last step, so LokcFrameworkGetInitCount reads 0 while LokcInit is still
    // running.
    framework->initCount = 0;
    framework->terminationCallbacks = nullptr;
    std::memset(&framework->modelPool, 0, sizeof(framework->modelPool));
    framework->defaultContactTolerance = kKcdFrameDefaultContactTolerance;
    LokcResetContactParameters();

    if (!LokcGeometryTypesInit(extraTypeCount)) {
        KaMemoryAPI.destroy(framework);
        gLokcFramework = nullptr;
        kcdFrameAllocationFailed("LokcGeometry type tables");
        return;
    }
    // On a pool failure the pool's own term runs too, to free whatever part of the pool was built,
    // before the type tables and the record go.
    if (!LokcModelPoolInit(modelCount)) {
        LokcGeometryTypesTerm();
        LokcModelPoolTerm();
        KaMemoryAPI.destroy(framework);
        gLokcFramework = nullptr;
        kcdFrameAllocationFailed("LokcModel");
        return;
    }

    LokcRequestInit(LokcGetModuleDefaultRequest());
    LokcSetDefaultRequest(LokcGetModuleDefaultRequest());

    // Unwinds the type tables, the pool and the record, in the same order as the pool failure
    // path.
    if (!LokcInteractionTableInit(typeCount)) {
        LokcGeometryTypesTerm();
        LokcModelPoolTerm();
        KaMemoryAPI.destroy(framework);
        gLokcFramework = nullptr;
        kcdFrameAllocationFailed("LokcInteractionTable");
        return;
    }

    LokcSetHelloCallback(nullptr, nullptr);
    // Reached only when every step succeeded.
    framework->initCount = 1;
}

void LokcTerm(void)
{
    LokcFramework *framework = gLokcFramework;
    if (!framework) {
        LokcError(gLokcCoreErrorList, kLokcErrorAlreadyTerminated, "");
        return;
    }
    LokcGeometryTypesTerm();
    LokcModelPoolTerm();
    LokcInteractionTableTerm();

    // Newest first. A node is unlinked before its callback runs, so a
    // callback that adds another sees it run next.
    while (LokcTerminationCallbackNode *node = framework->terminationCallbacks) {
        framework->terminationCallbacks = node->next;
        node->function();
        KaMemoryAPI.destroy(node);
    }

    // Freed only after the list is empty, so a callback can still add nodes through
    // LokcAddTerminationCallback while the list drains.
    KaMemoryAPI.destroy(framework);
    gLokcFramework = nullptr;
}

int LokcFrameworkAddRef(void)
{
    LOKC_ASSERT(gLokcFramework);
    if (!gLokcFramework)
        return 0;
    // Pre-increment: the first AddRef after LokcInit returns 2.
    return ++gLokcFramework->initCount;
}

int LokcFrameworkRelease(void)
{
    LOKC_ASSERT(gLokcFramework);
    if (!gLokcFramework)
        return 0;
    // A release from 3 returns 2 and keeps the framework; a release from 1 falls through to
    // LokcTerm.
    if (--gLokcFramework->initCount > 0)
        return gLokcFramework->initCount;
    LokcTerm();
    return 0;
}

int LokcFrameworkGetInitCount(void) { return gLokcFramework ? gLokcFramework->initCount : 0; }

LokcTerminationCallbackNode *LokcAddTerminationCallback(LokcTerminationCallback callback)
{
    LOKC_ASSERT(gLokcFramework);
    if (!gLokcFramework)
        return nullptr;
    if (!callback) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcAddTerminationCallback");
        return nullptr;
    }
    LokcTerminationCallbackNode *node =
        static_cast<LokcTerminationCallbackNode *>(KaMemoryAPI.create(sizeof(LokcTerminationCallbackNode)));
    if (!node) {
        kcdFrameAllocationFailed("LokcTerminationCallbackNode");
        return nullptr;
    }
    node->function = callback;
    // Linked at the head, so LokcTerm runs this callback before every callback added earlier.
    node->next = gLokcFramework->terminationCallbacks;
    gLokcFramework->terminationCallbacks = node;
    return node;
}
