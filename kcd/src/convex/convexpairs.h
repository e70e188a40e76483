#ifndef CONVEXPAIRS_H
#define CONVEXPAIRS_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/convex/cnvcreate.h"
#include "kcd/src/convex/convexconvex.h"
#include "kcd/src/frame/kcdinteractions.h"

// The pair tests in which one model is a convex mesh: Convex against Convex,
// Box, Sphere, Cylinder and Capsule decide contact with the cached GJK and
// build contacts with cnvContactsFromFeatures (convexconvex.h). Each pair
// keeps a LokcConvexCache from its hello to its goodbye, so GJK starts every
// step from the previous step's simplex. The cache refers to the vertices of
// the pair's geometries: a geometry must not be replaced or destroyed while a
// pair of its model lives (say goodbye first). Boxes and capsules enter GJK through
// shared polyhedra that every test rewrites, one set per thread: tests of
// different pairs may run at the same time on different threads.
//
// The first model of a test has the first type of its element; contact
// normals point from the second model towards the first; separations are
// negative when the models overlap (m). A test writes at most
// min(request contactMaxCount, result contactMaxCount) contacts and never more
// than the caller's array holds. Contacts carry the feature dimensions of
// convexconvex.h; Capsule-Convex sets the first primitive index to -1 or +1
// for a contact at the capsule's lower or upper end, 0 along its side.

// The process-wide pool of pair caches: records in blocks of `blockSize`,
// never freed before LokcConvexTerminate. LokcConvexPairHello and
// LokcConvexPairGoodbye take turns on it under a lock.
struct LokcConvexCachePool {
    struct Directory {
        struct Entry {
            LokcConvexCache *block;
            int count;
        } entries[100];
        int count;
        Directory *next;
    };
    int blockSize;              // 100
    int recordCount;            // records allocated so far
    LokcConvexCache **freeBegin; // the free stack, recordCount entries
    LokcConvexCache **freeTop;
    Directory *directory;       // newest directory block first

    // A free record, growing the pool by a block when none is free; null
    // when memory runs out.
    LokcConvexCache *take();
    // Adds n records; false (nothing added) when memory runs out.
    bool grow(int n);
    void giveBack(LokcConvexCache *cache);
    // Frees every block, the free stack and the directory.
    void destroy();
};

extern LokcConvexCachePool *gLokcConvexCachePool;

// The cube [-1, 1]^3 as a hull, its vertices then scaled to the half extents
// (m) given (facets and normals stay): the calling thread's, built on its
// first use (null when it cannot be built or kept for LokcTerm), freed when
// the thread ends or by LokcTerm.
CnvPolyhedron *cnvSetSharedBoxHull(const KaReal halfExtents[3]);
// The calling thread's capsule axis segment, reshaped to (0, 0, h) and
// (0, 0, -h); made on the thread's first use (null as the box hull), freed
// when the thread ends or by LokcTerm.
CnvPolyhedron *LokcConvexSharedCapsuleSegment(KaReal h);

// Creates the pool when there is none and registers, with LokcConvexTerminate
// as a termination callback: Convex-Convex, Box-, Sphere- and
// Cylinder-Convex, Convex-Plane (convexplane.h) and the convex line segment
// (convexlinesegment.h). 1, or 0 (nothing registered) when the pool cannot
// be created.
int LokcConvexRegisterInteractions(void);
// Each sets its element (hello, goodbye and intersect; nothing else) and
// returns 1.
int LokcConvexConvexRegister(void);
int LokcBoxConvexRegister(void);
int LokcSphereConvexRegister(void);
int LokcCylinderConvexRegister(void);
int LokcConvexCapsuleRegister(void);

// Takes a cache from the pool (its simplex count 0) as the pair's data and
// returns the pair; null with warning 26 when the pool cannot give one (the
// pair's tests then report no touch).
void *LokcConvexPairHello(LokcModelPair *pair);
// Returns the pair's cache to the pool (nothing for a pair without one) and
// clears the pair's data, so a second goodbye gives nothing back twice.
void LokcConvexPairGoodbye(LokcModelPair *pair);
// Destroys the pool and the shared box hull.
void LokcConvexTerminate(void);

// The intersect functions (pair-test contract of kcdinteractions.h).
int LokcConvexConvexIntersect(LokcModelPair *pair, LokcIntersectResult *result);
int LokcBoxConvexIntersect(LokcModelPair *pair, LokcIntersectResult *result);
int LokcSphereConvexIntersect(LokcModelPair *pair, LokcIntersectResult *result);
int LokcCylinderConvexIntersect(LokcModelPair *pair, LokcIntersectResult *result);
int LokcCapsuleConvexIntersect(LokcModelPair *pair, LokcIntersectResult *result);

#endif
