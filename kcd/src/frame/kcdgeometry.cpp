/*
 * Keeps a per-type registry of geometry functions and dispatches geometry calls through it.
 * LokcGeometryTypesInit allocates seven parallel tables of N slots indexed by type id, and
 * LokcGeometryRegisterType fills one slot in each. Every dispatcher checks that the geometry's id
 * names a registered slot before calling through a table. A type counts as registered when its
 * destroy slot is non-null, and registration sets that slot only together with the other six.
 * LokcGeometryTypesTerm frees the tables and zeroes both counts, after which every id is out of
 * range.
 */
#include "kcd/src/frame/kcdgeometry.h"

#include <cmath>
#include <cstdio>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/util/kasfcore.h"

namespace {

// Registry state, from LokcInit to LokcTerm. The seven tables hold N entries
// each, indexed by type id, zero-filled at creation.
int gLokcGeometryTypeTableSize = 0;
// One past the highest id registered, not the number of registrations: registering only id 20
// gives 21.
int gLokcGeometryRegisteredTypeCount = 0;
LokcGeometryDestroyFn *gLokcGeometryDestroyFn_table = nullptr;
LokcGeometryGetAABBFn *gLokcGeometryGetAABBFn_table = nullptr;
LokcGeometryGetXYBoundsFn *gLokcGeometryGetXYBoundsFn_table = nullptr;
LokcGeometryGetBSphereFn *gLokcGeometryGetBSphereFn_table = nullptr;
LokcGeometryGetExtremePointFn *gLokcGeometryGetExtremePointFn_table = nullptr;
LokcGeometryGetMassPropertiesFn *gLokcGeometryGetMassPropertiesFn_table = nullptr;
const char **gLokcGeometryName_table = nullptr;

// Returned instead of a name for any id without a registration, so name queries never return null.
const char kUnknownGeometryType[] = "UnknownGeometryType";

// Dispatchers call through the tables only for a valid geometry, so an
// unregistered or out-of-range type id never reads outside them.
bool checkGeometry(const LokcGeometry *geometry)
{
    if (LokcGeometryIsValid(geometry))
        return true;
    // Only the debug configuration reports; otherwise the call just does nothing.
    if (KA_DEBUG)
        LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyFatal,
                  "Attempt to use an LokcGeometry function call with an invalid LokcGeometry object. ( Use "
                  "of unregistered geometry type or null pointer?)");
    return false;
}

template <typename T>
void freeTable(T *&table)
{
    // The casts give KaMemoryAPI.destroy a plain void pointer for every table type, including the
    // table of const char pointers.
    KaMemoryAPI.destroy(const_cast<void *>(static_cast<const void *>(table)));
    table = nullptr;
}

template <typename T>
bool makeTable(T *&table, int size)
{
    // Zero-filled, so every slot reads as unregistered until LokcGeometryRegisterType writes it.
    table = static_cast<T *>(KaMemoryAPI.createZeroed(sizeof(T) * static_cast<size_t>(size)));
    return table != nullptr;
}

void freeTables()
{
    freeTable(gLokcGeometryDestroyFn_table);
    freeTable(gLokcGeometryGetAABBFn_table);
    freeTable(gLokcGeometryGetXYBoundsFn_table);
    freeTable(gLokcGeometryGetBSphereFn_table);
    freeTable(gLokcGeometryGetExtremePointFn_table);
    freeTable(gLokcGeometryGetMassPropertiesFn_table);
    freeTable(gLokcGeometryName_table);
}

// Replaces a and b by their mean; true when they differed by 1e-14 or more,
// or either is not a number.
bool geometrySymmetrise(KaReal &a, KaReal &b)
{
    // Written as not-less-than, so a NaN on either side makes the comparison false and counts as a
    // difference.
    bool differ = !(std::fabs(a - b) < 1e-14);
    KaReal mean = (a + b) / 2;
    a = mean;
    b = mean;
    return differ;
}

} // namespace

bool LokcGeometryTypesInit(int extraTypeCount)
{
    int size = extraTypeCount + kLokcGeometryReservedTypeCount;
    // The size stays 0 until every table exists, so a failed init leaves every id out of range.
    gLokcGeometryTypeTableSize = 0;
    gLokcGeometryRegisteredTypeCount = 0;
    // Stops at the first failed allocation; freeTables then frees whichever tables were made and
    // nulls all seven pointers.
    bool made = makeTable(gLokcGeometryDestroyFn_table, size) && makeTable(gLokcGeometryGetAABBFn_table, size) &&
                makeTable(gLokcGeometryGetXYBoundsFn_table, size) &&
                makeTable(gLokcGeometryGetBSphereFn_table, size) &&
                makeTable(gLokcGeometryGetExtremePointFn_table, size) &&
                makeTable(gLokcGeometryGetMassPropertiesFn_table, size) && makeTable(gLokcGeometryName_table, size);
    if (!made) {
        freeTables();
        return false;
    }
    gLokcGeometryTypeTableSize = size;
    return true;
}

void LokcGeometryTypesTerm(void)
{
    gLokcGeometryTypeTableSize = 0;
    gLokcGeometryRegisteredTypeCount = 0;
    freeTables();
}

int16_t LokcGeometryRegisterType(int id, const char *name, LokcGeometryDestroyFn destroy,
                                 LokcGeometryGetAABBFn bounds, LokcGeometryGetXYBoundsFn xyBounds,
                                 LokcGeometryGetBSphereFn bSphere, LokcGeometryGetExtremePointFn support,
                                 LokcGeometryGetMassPropertiesFn massProperties)
{
    // A negative id, or one at or beyond the table size, is error 21 and returns -1 with every
    // table unchanged.
    if (id < 0 || id >= gLokcGeometryTypeTableSize) {
        LokcError(gLokcCoreErrorList, kLokcErrorTypeRegistration, " in LokcGeometryRegisterType.");
        return -1;
    }
    // Checked before any slot is written, so a rejected call never leaves a half-filled type.
    if (!name || !destroy || !bounds || !xyBounds || !bSphere || !support || !massProperties) {
        char context[160];
        std::snprintf(context, sizeof(context),
                      "LokcGeometryRegisterType: type %d needs a name and all six functions; not registered.",
                      id);
        LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyWarning, context);
        return -1;
    }
    // The count only rises: registering an id again overwrites its slots without changing it.
    if (id + 1 > gLokcGeometryRegisteredTypeCount)
        gLokcGeometryRegisteredTypeCount = id + 1;
    gLokcGeometryDestroyFn_table[id] = destroy;
    gLokcGeometryGetAABBFn_table[id] = bounds;
    gLokcGeometryGetXYBoundsFn_table[id] = xyBounds;
    gLokcGeometryGetBSphereFn_table[id] = bSphere;
    gLokcGeometryGetExtremePointFn_table[id] = support;
    gLokcGeometryGetMassPropertiesFn_table[id] = massProperties;
    gLokcGeometryName_table[id] = name;
    return static_cast<int16_t>(id);
}

LokcGeometry *LokcGeometryInitObject(LokcGeometry *geometry, int id)
{
    // No range or registration check here; an unregistered id is caught later by checkGeometry in
    // each dispatcher.
    if (geometry)
        geometry->mID = static_cast<int16_t>(id);
    return geometry;
}

void LokcGeometryDestroy(LokcGeometry *g)
{
    // Testing for null first makes destroying null silent, even in the debug configuration.
    if (!g || !checkGeometry(g))
        return;
    LOKC_ASSERT(gLokcGeometryDestroyFn_table[g->mID]);
    gLokcGeometryDestroyFn_table[g->mID](g);
}

void LokcGeometryGetAABB(LokcGeometry *geometry, const KaReal *transform, KaVector3 min, KaVector3 max,
                         LokcInterval interval)
{
    if (checkGeometry(geometry))
        gLokcGeometryGetAABBFn_table[geometry->mID](geometry, transform, min, max, interval);
}

// Returns the raw slot, which is null with no error for an id out of range or not registered.
LokcGeometryGetAABBFn LokcGeometryGetBoundsFunction(int id)
{
    return id >= 0 && id < gLokcGeometryTypeTableSize ? gLokcGeometryGetAABBFn_table[id] : nullptr;
}

void LokcGeometryGetXYBounds(LokcGeometry *geometry, const KaReal *transform, KaReal bounds[4])
{
    if (checkGeometry(geometry))
        gLokcGeometryGetXYBoundsFn_table[geometry->mID](geometry, transform, bounds);
}

void LokcGeometryGetBSphere(LokcGeometry *geometry, KaVector3 centre, KaReal *radius)
{
    if (checkGeometry(geometry))
        gLokcGeometryGetBSphereFn_table[geometry->mID](geometry, centre, radius);
}

void LokcGeometryGetExtremePoint(LokcGeometry *geometry, const KaReal *transform, const KaVector3 direction,
                                 KaVector3 point)
{
    if (checkGeometry(geometry))
        gLokcGeometryGetExtremePointFn_table[geometry->mID](geometry, transform, direction, point);
}

int16_t LokcGeometryGetMassProperties(LokcGeometry *geometry, KaReal *comTransform, KaReal *inertia,
                                      KaReal *volume)
{
    // An invalid geometry returns 0 and leaves comTransform, inertia and volume untouched.
    if (!checkGeometry(geometry))
        return 0;
    int16_t result = gLokcGeometryGetMassPropertiesFn_table[geometry->mID](geometry, comTransform, inertia, volume);
    // Row-major 3 x 3: (i, j) is inertia[3 i + j].
    bool differ = geometrySymmetrise(inertia[3], inertia[1]);
    // Each symmetrise call sits left of the || so all three pairs are averaged even after an
    // earlier pair differed. For example, inertia[1] = 2 and inertia[3] = 2.1 both become 2.05,
    // and warning 40 follows.
    differ = geometrySymmetrise(inertia[6], inertia[2]) || differ;
    differ = geometrySymmetrise(inertia[7], inertia[5]) || differ;
    if (differ)
        LokcError(gLokcCoreErrorList, kLokcErrorNonSymmetricInertia, "");
    return result;
}

bool LokcGeometryTypeIsRegistered(int id)
{
    // An in-range id with a null destroy slot is unregistered. Because registration sets all seven
    // slots together, a non-null destroy slot means the other six are set too.
    return id >= 0 && id < gLokcGeometryTypeTableSize && gLokcGeometryDestroyFn_table[id] != nullptr;
}

bool LokcGeometryIsValid(const LokcGeometry *geometry)
{
    return geometry && LokcGeometryTypeIsRegistered(geometry->mID);
}

const char *LokcGeometryTypeGetName(int id)
{
    return LokcGeometryTypeIsRegistered(id) ? gLokcGeometryName_table[id] : kUnknownGeometryType;
}

const char *LokcGeometryGetTypeName(const LokcGeometry *geometry)
{
    return geometry ? LokcGeometryTypeGetName(geometry->mID) : kUnknownGeometryType;
}

int16_t LokcGeometryGetTypeTableSize(void) { return static_cast<int16_t>(gLokcGeometryTypeTableSize); }

int16_t LokcGeometryGetRegisteredTypeCount(void) { return static_cast<int16_t>(gLokcGeometryRegisteredTypeCount); }

void LokcGeometryShowTypes(void)
{
    std::printf("\nLokcGeometryShowTypes:");
    std::printf("      ( #types registered: %d )\n", gLokcGeometryRegisteredTypeCount);
    // Walks every id below one past the highest registered, so ids never registered print
    // UnknownGeometryType.
    for (int id = 0; id < gLokcGeometryRegisteredTypeCount; ++id)
        std::printf("   index #%d: %s \n", id, LokcGeometryTypeGetName(id));
    std::printf("\n");
}

void LokcConvertBounds(const LokcInterval interval, KaVector3 min, KaVector3 max)
{
    // The interval holds each axis as min then max: x min, x max, y min, y max, z min, z max.
    min[0] = interval[0];
    min[1] = interval[2];
    min[2] = interval[4];
    max[0] = interval[1];
    max[1] = interval[3];
    max[2] = interval[5];
}

// Clears only the count; the table slots, and so LokcGeometryTypeIsRegistered, are unchanged.
void LokcGeometryResetTypeCount(void) { gLokcGeometryRegisteredTypeCount = 0; }

// -1 is the value LokcGeometryRegisterType returns when it refuses a registration.
bool LokcGeometryTypeIdIsSet(int id) { return id != -1; }
