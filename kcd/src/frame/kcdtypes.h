#ifndef KCDTYPES_H
#define KCDTYPES_H

// Forward declarations of the collision module's records, for headers that
// pass them by pointer only.

struct LokcGeometry;          // head of every geometry record
struct LokcModel;             // a geometry placed in the world
struct LokcModelPair;         // two models whose bounds overlap
struct LokcRequest;           // what a pair test is asked for
struct LokcIntersectResult;   // the output of one pair test
struct LokcSafeTimeResult;    // a pair and its safe time
struct LokcDistanceRequest;   // the limits of a distance search
struct LokcDistanceResult;    // a distance and its closest points
struct LokcLineSegmentResult; // the hit of a line-segment query

class CxSpace; // the broad-phase interface behind every space
typedef CxSpace *LokcSpace;

#endif
