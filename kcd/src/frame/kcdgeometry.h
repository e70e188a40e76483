#ifndef KCDGEOMETRY_H
#define KCDGEOMETRY_H

#include <cstdint>

#include "kaglobals/include/katypes.h"

// The geometry type registry. Every geometry record begins with its 16-bit
// type id `mID`; the registry keeps, per type id, the type's name and its six
// functions, and the rest of the module reaches a geometry's behaviour only
// through the dispatchers below. Types register once, after LokcInit and
// before any geometry of the type is created; a registration lasts until
// LokcTerm, and registering an id again replaces the earlier registration.
//
// Transforms are KaMatrix4 rigid transforms (rotation rows 0-2, translation in
// row 3), read in place as lsTransform. Lengths are in metres.
//
// A type id is registered when it lies in 0 .. N - 1 (N the table size) and
// its destroy function is set; a geometry is valid when it is not null and its
// type id is registered. A dispatcher given an invalid geometry calls nothing
// and writes nothing (its result is 0); the debug configuration first reports
// the fatal error 0 "Attempt to use an LokcGeometry function call with an
// invalid LokcGeometry object. ( Use of unregistered geometry type or null
// pointer?)".

// The built-in type ids. 7 is unused; 12 is not registered by this module
// (the class layer gives it to particle-system models); 13 .. N - 1 are free
// for the host's types.
enum LokcGeometryTypeId {
    kLokcGeometryPlane = 0,
    kLokcGeometrySphere = 1,
    kLokcGeometryBox = 2,
    kLokcGeometryCylinder = 3,
    kLokcGeometryCone = 4,
    kLokcGeometryTriangleList = 5,
    kLokcGeometryCapsule = 6,
    kLokcGeometryRGHeightField = 8,
    kLokcGeometryConvex = 9,
    kLokcGeometryTriangleMesh = 10,
    kLokcGeometryComposite = 11,
    kLokcGeometryParticleSystem = 12,
    kLokcGeometryReservedTypeCount = 13, // ids below this belong to the system
};

// The common head of every geometry record; the type's own fields follow it.
struct LokcGeometry {
    int16_t mID;
};

// x min, x max, y min, y max, z min, z max.
typedef KaReal LokcInterval[6];

// The six functions of a type, each taking the geometry first.
// Frees the geometry record and everything it owns.
typedef void (*LokcGeometryDestroyFn)(LokcGeometry *geometry);
// World axis-aligned box of the geometry placed by `transform`, written as the
// two corners and as the interval record.
typedef void (*LokcGeometryGetAABBFn)(LokcGeometry *geometry, const KaReal *transform, KaVector3 min,
                                      KaVector3 max, LokcInterval interval);
// x min, x max, y min, y max of the placed geometry.
typedef void (*LokcGeometryGetXYBoundsFn)(LokcGeometry *geometry, const KaReal *transform,
                                          KaReal bounds[4]);
// A sphere enclosing the geometry, in the geometry's own frame.
typedef void (*LokcGeometryGetBSphereFn)(LokcGeometry *geometry, KaVector3 centre, KaReal *radius);
// The world point of the placed geometry farthest along the world direction.
typedef void (*LokcGeometryGetExtremePointFn)(LokcGeometry *geometry, const KaReal *transform,
                                              const KaVector3 direction, KaVector3 point);
// Centre-of-mass frame relative to the geometry's frame (a KaMatrix4), the
// inertia tensor for unit mass about it (3 x 3 row-major, kg m^2 per kg) and
// the volume (m^3); returns 1 from the built-in types.
typedef int16_t (*LokcGeometryGetMassPropertiesFn)(LokcGeometry *geometry, KaReal *comTransform,
                                                   KaReal *inertia, KaReal *volume);

// Registers type `id` under `name` (kept by pointer) with its six functions,
// replacing an earlier registration of the id; returns the id. An id outside
// 0 .. N - 1 is the fatal error 21 (context " in LokcGeometryRegisterType.");
// a null name or function is refused with a warning (code 1). A refused registration
// stores nothing, leaves the registered count alone and returns -1.
int16_t LokcGeometryRegisterType(int id, const char *name, LokcGeometryDestroyFn destroy,
                                 LokcGeometryGetAABBFn bounds, LokcGeometryGetXYBoundsFn xyBounds,
                                 LokcGeometryGetBSphereFn bSphere, LokcGeometryGetExtremePointFn support,
                                 LokcGeometryGetMassPropertiesFn massProperties);

// Stores `id` as the record's mID and returns the record; called by every
// geometry creator before anything else. A null record is returned as null.
LokcGeometry *LokcGeometryInitObject(LokcGeometry *geometry, int id);

// Dispatchers: each calls the function registered for the geometry's type with
// its arguments unchanged.
// Frees the geometry; a null geometry is ignored without a message.
void LokcGeometryDestroy(LokcGeometry *geometry);
void LokcGeometryGetAABB(LokcGeometry *geometry, const KaReal *transform, KaVector3 min, KaVector3 max,
                         LokcInterval interval);
// The bounds function registered for type `id`; null for an id out of the
// table or not registered.
LokcGeometryGetAABBFn LokcGeometryGetBoundsFunction(int id);
void LokcGeometryGetXYBounds(LokcGeometry *geometry, const KaReal *transform, KaReal bounds[4]);
void LokcGeometryGetBSphere(LokcGeometry *geometry, KaVector3 centre, KaReal *radius);
void LokcGeometryGetExtremePoint(LokcGeometry *geometry, const KaReal *transform, const KaVector3 direction,
                                 KaVector3 point);
// The type's mass properties with the inertia tensor made exactly symmetric:
// each off-diagonal pair ((1,0)-(0,1), (2,0)-(0,2), (2,1)-(1,2)) is replaced by
// its mean, after warning 40 when a pair differs by 1e-14 or more (or is not
// a number). Returns the type function's result, 0 for an invalid geometry.
int16_t LokcGeometryGetMassProperties(LokcGeometry *geometry, KaReal *comTransform, KaReal *inertia,
                                      KaReal *volume);

bool LokcGeometryTypeIsRegistered(int id);
bool LokcGeometryIsValid(const LokcGeometry *geometry);
// The registered name, or "UnknownGeometryType" for an id not registered.
const char *LokcGeometryTypeGetName(int id);
// The name of the geometry's type ("UnknownGeometryType" for a null geometry).
const char *LokcGeometryGetTypeName(const LokcGeometry *geometry);

// N: the number of type slots (0 outside LokcInit .. LokcTerm).
int16_t LokcGeometryGetTypeTableSize(void);
// One more than the highest id registered, 0 when none.
int16_t LokcGeometryGetRegisteredTypeCount(void);
// Prints the registered count and, for every id below it, its name to
// standard output.
void LokcGeometryShowTypes(void);

// Splits an interval record into its min corner (x, y, z min) and max corner.
void LokcConvertBounds(const LokcInterval interval, KaVector3 min, KaVector3 max);

// Called by LokcInit and LokcTerm. Init makes N = extraTypeCount + 13 zeroed
// slots and returns false (nothing kept) when memory runs out; Term frees the
// tables and sets N and the registered count to 0.
bool LokcGeometryTypesInit(int extraTypeCount);
void LokcGeometryTypesTerm(void);

// Sets the registered count to 0 (the registrations stay in the tables).
void LokcGeometryResetTypeCount(void);
// True when the id differs from -1, the value of a type-id variable not yet set.
bool LokcGeometryTypeIdIsSet(int id);

#endif
