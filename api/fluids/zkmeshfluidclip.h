#ifndef ZKMESHFLUIDCLIP_H
#define ZKMESHFLUIDCLIP_H

#include "api/foundation/zkvector3.h"

namespace Zk {

class FluidForceAccumulator;

// The pieces the mesh fluid functions are made of, all in the geometry's own
// frame (metres, m/s, kg/m^3): clipping a triangle at the fluid surface,
// signed areas and volumes, the column and tetrahedron volumes that sum to
// the wet volume of a closed surface, and the drag of a wet triangle.
namespace ZkMeshFluid {

// The wet part of a triangle: none, the whole triangle, one triangle or two,
// each in the orientation of the triangle clipped, with the depth of each
// corner below the surface (0 at cut points).
struct WetPart {
    int count = 0;
    ZkVector3 t[2][3];
    double depth[2][3];
};

// Clips (t0, t1, t2) whose corners lie δ_k above the surface (δ_k = t_k · up
// − level): a corner is wet when δ ≤ 0, or δ < 0 when strict (convex
// meshes). With j the last wet corner in index order, a cut between a wet
// corner p and a dry one r lies at p + (r − p) δ_p/(δ_p − δ_r); one wet
// corner gives (t_j, cut towards t_j+1, cut towards t_j+2); two give the
// quadrilateral as (w1, w2, J) and (w1, J, G), w1 → w2 → r turning as the
// triangle does, G and J the cuts on w1–r and w2–r.
void clipTriangle(const ZkVector3 &t0, const ZkVector3 &t1, const ZkVector3 &t2, const double delta[3], bool strict,
                  WetPart &out);

// ½ n · ((t1 − t0) × (t2 − t0)): the area, signed by the normal n (m²).
double triangleArea(const ZkVector3 &t0, const ZkVector3 &t1, const ZkVector3 &t2, const ZkVector3 &n);
// ((e1 × e2) · e3) / 6 (m³).
double tetrahedronVolume(const ZkVector3 &e1, const ZkVector3 &e2, const ZkVector3 &e3);
// The tetrahedron of a wet triangle and the surface point W: volume x =
// −tetrahedronVolume(t1 − t0, t2 − t0, W − t0), positive for a triangle
// facing away from W; V += x, M += x × centroid. Over a closed surface with
// outward triangles, clipped at a flat surface through W, V is the wet
// volume and M / V its centroid.
void addTetrahedronVolume(const ZkVector3 &t0, const ZkVector3 &t1, const ZkVector3 &t2, const ZkVector3 &W,
                          ZkVector3 &M, double &V);
// The column between a wet triangle (corners at depths d0, d1, d2 ≥ 0 below
// the surface, up the unit vector up) and the surface: three tetrahedra up
// to the shallowest corner's depth and a prism above it, added with the
// sign −1 when the triangle, in the order given, faces up, +1 otherwise. Over
// a closed surface with outward triangles the columns under the bottom add
// and those over the top subtract, leaving the wet volume (V) and its first
// moment (M).
void addColumnVolume(const ZkVector3 &t0, const ZkVector3 &t1, const ZkVector3 &t2, double d0, double d1, double d2,
                     const ZkVector3 &up, ZkVector3 &M, double &V);

// What the drag of a mesh reads: the velocity of the frame's origin v0,
// the angular velocity ω, the fluid's velocity vf, the drag coefficients C
// per local axis and the density ρ, with the accumulator that sums it.
struct DragInput {
    ZkVector3 v0, omega, vf, C;
    double rho = 0.0;
    FluidForceAccumulator *acc = nullptr;
};
// Drag of the area a around P facing n: with w = v0 + ω × P − vf and
// s = n · w, nothing unless s > 1e-7 (the surface advances into the
// fluid); otherwise ½ n s² a ρ against n, component by component times C.
void addPointDrag(const ZkVector3 &P, const ZkVector3 &n, double a, const DragInput &in);
// A third of the (signed) area at each of the three points halfway between
// the centroid and a corner.
void addTriangleDrag(const ZkVector3 &t0, const ZkVector3 &t1, const ZkVector3 &t2, const ZkVector3 &n,
                     const DragInput &in);

} // namespace ZkMeshFluid

} // namespace Zk

#endif
