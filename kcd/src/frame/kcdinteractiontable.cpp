/*
 * Owns the global N x N interaction table and the per-type line-segment table.
 * LokcInteractionTableInit allocates both zeroed, registrars fill them through the setters, and
 * lookups read them by geometry type id. Every id passes through checkTypes, which compares it
 * with the table size, so every id is rejected until Init succeeds and again after Term. Readers
 * given a bad id get a shared scratch element that is zeroed on each use, so they never see null.
 * Element (a, b) and its mirror (b, a) are written together and differ only in the swap flag.
 */
#include "kcd/src/frame/kcdinteractiontable.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/util/kasfcore.h"

// Size 0 with no array, so every id check fails before Init.
LokcInteractionTable gLokcInteractionTable = {0, nullptr};

namespace {

// One slot per type id, allocated and freed together with the interaction table's array.
LokcLineSegmentFn *gLokcLineSegmentTable = nullptr;

// What the readers hand out for ids out of range. Cleared on every use, so a
// caller that writes into it changes nothing a later reader sees.
LokcInteractionTableElement sEmptyElement;

LokcInteractionTableElement *emptyElement()
{
    std::memset(&sEmptyElement, 0, sizeof(sEmptyElement));
    return &sEmptyElement;
}

// The upper bound is the table size, which is 0 outside a successful Init, so this also keeps
// unallocated tables from being indexed.
bool validType(int type) { return type >= 0 && type < gLokcInteractionTable.size; }

// One warning per check, whichever of the ids is out of range.
bool checkTypes(int a, int b)
{
    if (validType(a) && validType(b))
        return true;
    LokcError(gLokcCoreErrorList, kLokcErrorInvalidTypeId, "");
    return false;
}

bool checkType(int type) { return checkTypes(type, type); }

LokcInteractionTableElement *element(int a, int b)
{
    // Laid out by b, then a: with size 13, (2, 5) is at 2 + 5 * 13 = 67 and (5, 2) is at 5 + 2 *
    // 13 = 31. Callers must have checked both ids first.
    return &gLokcInteractionTable.array[a + b * gLokcInteractionTable.size];
}

// A model without geometry gets -1, which validType rejects, so a lookup for it warns and falls
// back to the empty element.
int modelType(const LokcModel *model) { return model->mGeometry ? model->mGeometry->mID : -1; }

// Function addresses print in full width.
template <typename F>
uintptr_t address(F *function)
{
    return reinterpret_cast<uintptr_t>(function);
}

} // namespace

bool LokcInteractionTableInit(int size)
{
    size_t n = static_cast<size_t>(size);
    // Size stays 0 while allocating, so a failed Init leaves every id rejected.
    gLokcInteractionTable.size = 0;
    gLokcInteractionTable.array = static_cast<LokcInteractionTableElement *>(
        KaMemoryAPI.createZeroed(n * n * sizeof(LokcInteractionTableElement)));
    gLokcLineSegmentTable =
        static_cast<LokcLineSegmentFn *>(KaMemoryAPI.createZeroed(n * sizeof(LokcLineSegmentFn)));
    // Either allocation may fail; both are released and nulled so nothing partial is kept.
    if (!gLokcInteractionTable.array || !gLokcLineSegmentTable) {
        KaMemoryAPI.destroy(gLokcInteractionTable.array);
        KaMemoryAPI.destroy(gLokcLineSegmentTable);
        gLokcInteractionTable.array = nullptr;
        gLokcLineSegmentTable = nullptr;
        return false;
    }
    gLokcInteractionTable.size = size;
    return true;
}

void LokcInteractionTableTerm(void)
{
    LOKC_ASSERT(gLokcInteractionTable.array);
    KaMemoryAPI.destroy(gLokcInteractionTable.array);
    KaMemoryAPI.destroy(gLokcLineSegmentTable);
    gLokcInteractionTable.array = nullptr;
    gLokcInteractionTable.size = 0;
    gLokcLineSegmentTable = nullptr;
}

void LokcInteractionTableSetElement(int a, int b, const LokcInteractions *interactions,
                                    LokcInteractionBrokerFn broker)
{
    if (!interactions) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcInteractions");
        return;
    }
    if (!checkTypes(a, b))
        return;
    LokcInteractionTableElement *ab = element(a, b);
    // Element (a, b) sees the models as given, and (b, a) is flagged so callers exchange them.
    // When a == b there is one element, and its swap flag stays 0.
    ab->swap = 0;
    LokcInteractionsCopy(interactions, &ab->interactions);
    ab->brokerFn = broker;
    if (a != b) {
        LokcInteractionTableElement *ba = element(b, a);
        ba->swap = 1;
        LokcInteractionsCopy(interactions, &ba->interactions);
        ba->brokerFn = broker;
    }
}

void LokcInteractionTableSetDistanceFn(int a, int b, LokcDistanceFn distance)
{
    // The result is not acted on. With an out-of-range id, the fetches below return the scratch
    // element, so the assignment lands there and the next reader clears it.
    checkTypes(a, b);
    LokcInteractionTableGetElement(a, b)->interactions.distanceFn = distance;
    if (a != b)
        LokcInteractionTableGetElement(b, a)->interactions.distanceFn = distance;
}

void LokcInteractionTableSetApproximateDistanceFn(int a, int b, LokcApproximateDistanceFn approximate)
{
    checkTypes(a, b);
    LokcInteractionTableGetElement(a, b)->interactions.approximateDistanceFn = approximate;
    if (a != b)
        LokcInteractionTableGetElement(b, a)->interactions.approximateDistanceFn = approximate;
}

LokcInteractionTableElement *LokcInteractionTableGetElement(int a, int b)
{
    return checkTypes(a, b) ? element(a, b) : emptyElement();
}

LokcInteractions *LokcInteractionTableLookup(LokcModelPair *pair, int *swap)
{
    LokcInteractionTableElement *found;
    if (!pair) {
        LokcError(gLokcCoreErrorList, kLokcErrorInvalidModelPair, "LokcInteractionTableLookup");
        found = emptyElement();
    } else if (!pair->model1 || !pair->model2) {
        LokcError(gLokcCoreErrorList, kLokcErrorPairWithNullModel, "LokcInteractionTableLookup");
        found = emptyElement();
    } else {
        // The first model's type is a, so a pair given in the reverse of the registered order
        // lands on the element with swap 1.
        found = LokcInteractionTableGetElement(modelType(pair->model1), modelType(pair->model2));
    }
    // Swap comes from the element itself, whatever any broker returns.
    if (swap)
        *swap = found->swap;
    // Without a broker, the element's own record is returned; for the empty element every function
    // in it is null.
    return found->brokerFn ? found->brokerFn(found, pair) : &found->interactions;
}

void LokcInteractionsClear(LokcInteractions *interactions)
{
    if (interactions)
        std::memset(interactions, 0, sizeof(*interactions));
}

void LokcInteractionsCopy(const LokcInteractions *from, LokcInteractions *to)
{
    if (from && to)
        *to = *from;
}

void LokcSetLineSegmentFn(int type, LokcLineSegmentFn function)
{
    // An out-of-range id stores nothing. Before Init every id is out of range, so the null table
    // is never written.
    if (checkType(type))
        gLokcLineSegmentTable[type] = function;
}

LokcLineSegmentFn LokcGetLineSegmentFn(int type) { return checkType(type) ? gLokcLineSegmentTable[type] : nullptr; }

void LokcInteractionTablePrint(void)
{
    const int n = gLokcInteractionTable.size;
    // Two hex digits per byte of a pointer, e.g. 16 zero-padded digits with 8-byte pointers.
    const int width = static_cast<int>(2 * sizeof(void *));
    std::printf("KcdInteractionTable\n");
    std::printf("\t size: %d\n", n);
    // Running b in the outer loop and a in the inner loop walks the array in memory order, since
    // (a, b) is at a + b n.
    for (int b = 0; b < n; ++b) {
        for (int a = 0; a < n; ++a) {
            const LokcInteractionTableElement *e = element(a, b);
            std::printf("i,j %d %d %s %s \n", a, b, LokcGeometryTypeGetName(a), LokcGeometryTypeGetName(b));
            std::printf("\t\t brokerFn: 0x%0*" PRIxPTR " \n", width, address(e->brokerFn));
            std::printf("\t\t interactions.swap: %x \n", static_cast<unsigned>(e->swap));
            std::printf("\t\t interactions.helloFn: 0x%0*" PRIxPTR " \n", width, address(e->interactions.helloFn));
            std::printf("\t\t interactions.goodbyeFn: 0x%0*" PRIxPTR " \n", width,
                        address(e->interactions.goodbyeFn));
            std::printf("\t\t interactions.intersectFn: 0x%0*" PRIxPTR " \n", width,
                        address(e->interactions.intersectFn));
            std::printf("\t\t interactions.safetimeFn: 0x%0*" PRIxPTR " \n", width,
                        address(e->interactions.safetimeFn));
        }
    }
}
