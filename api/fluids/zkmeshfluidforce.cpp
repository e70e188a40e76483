// Fluid forces on meshes, triangle by triangle in the geometry's own frame:
// each triangle clipped at the fluid surface adds drag at three points of
// its wet part, and the wet parts together give the submerged volume and
// its centroid, where one buoyancy force acts.

#include "api/fluids/zkmeshfluidforce.h"

#include <cfloat>
#include <cmath>

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkconvexmesh.h"
#include "api/collision/zktrianglemesh.h"
#include "api/collision/zktrianglemeshdata.h"
#include "api/fluids/zkfluidforceaccumulator.h"
#include "api/fluids/zkfluidforces.h"
#include "api/fluids/zkfluidshapesupport.h"
#include "api/fluids/zkfluidstate.h"
#include "api/fluids/zkmeshfluidclip.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"
#include "api/terrain/zkterrain.h"

namespace Zk {

namespace ZkMeshFluid {

namespace {

const char *const kNames[] = {"ZkAddTriangleMeshDataFluidInteractionForce",
                              "ZkAddTriangleMeshFluidInteractionForcePlanar", "ZkAddConvexMeshFluidInteractionForce"};

bool meshFluidFinite(const ZkVector3 &v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Components of a world vector along T's axes.
ZkVector3 local(const ZkTransform &T, const ZkVector3 &v)
{
    return ZkVector3(v.dot(T.getRow(0)), v.dot(T.getRow(1)), v.dot(T.getRow(2)));
}

void meshFluidRefuse(ZkCollisionGeometry *geometry, Method method)
{
    const ZkGeometry *shape = geometry->getGeometry();
    const char *name = geometry->getName();
    ZkWarning(0, "%s: geometry type %s, appearing in collision geometry with name %s, is not supported.\n",
              kNames[method], shape ? shape->getClassName() : "null", name ? name : "");
}

// The triangles of a mesh-data shape (exactly a triangle mesh or a
// terrain), null for any other.
const ZkTriangleMeshData *meshDataOf(ZkGeometry *shape)
{
    if (shape && shape->isOfExactClassType(ZkTriangleMesh::getStaticClassType()))
        return static_cast<ZkTriangleMesh *>(shape)->getMeshData();
    if (shape && shape->isOfExactClassType(ZkTerrain::getStaticClassType()))
        return static_cast<ZkTerrain *>(shape)->getMeshData();
    return nullptr;
}

} // namespace

bool addMeshFluidForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid, Method method, Buoyancy *out)
{
    if (out)
        *out = Buoyancy();
    if (!geometry || !fluid)
        return false;
    ZkGeometry *shape = geometry->getGeometry();

    // Which shapes each method reads.
    const ZkTriangleMeshData *meshData = nullptr;
    const ZkTriangleMesh *mesh = nullptr;
    const ZkConvexMesh *hull = nullptr;
    if (method == kMeshData)
        meshData = meshDataOf(shape);
    else if (method == kPlanar && shape && shape->isOfClassType(ZkTriangleMesh::getStaticClassType()))
        mesh = static_cast<const ZkTriangleMesh *>(shape);
    else if (method == kConvex && shape && shape->isOfClassType(ZkConvexMesh::getStaticClassType()))
        hull = static_cast<const ZkConvexMesh *>(shape);
    if (!meshData && !mesh && !hull) {
        meshFluidRefuse(geometry, method);
        return false;
    }

    const ZkTransform &T = geometry->getTransform();
    const ZkVector3 &t = T.getTranslation();
    const ZkVector3 &u = fluid->getUpVector();
    for (int i = 0; i < 4; ++i)
        if (!meshFluidFinite(T.getRow(i))) {
            ZkWarning(0, "%s: geometry placement is not valid; no fluid force.\n", kNames[method]);
            return false;
        }

    // Whether the geometry reaches the fluid, or lies entirely under it; λ
    // is the surface height in the frame (along u_L) for the methods with
    // one flat level.
    bool full = false;
    double lambda = 0.0;
    if (method == kMeshData) {
        // The world box's lowest and highest points along up (the box's
        // corner farthest down or up), against the lowest and highest level
        // over it.
        double lo[3] = {t[0], t[1], t[2]}, hi[3] = {t[0], t[1], t[2]};
        geometry->getBoundingBox(lo, hi);
        double Lmin = -DBL_MAX, Lmax = -DBL_MAX;
        fluid->getMinMaxLevel(lo, hi, &Lmin, &Lmax);
        double bottom = 0.0, top = 0.0;
        for (int i = 0; i < 3; ++i) {
            bottom += std::fmin(lo[i] * u[i], hi[i] * u[i]);
            top += std::fmax(lo[i] * u[i], hi[i] * u[i]);
        }
        if (!(bottom <= Lmax))
            return false;
        full = top <= Lmin;
    } else {
        double S[3] = {t[0], t[1], t[2]}, r = -1.0;
        geometry->getBoundingSphere(S, &r);
        if (!(r >= 0.0))
            return false;
        const double L = fluid->getLevel(S);
        const double h = ZkVector3(S).dot(u);
        if (!(h - r < L))
            return false;
        full = L >= h + r;
        // The surface point under T's origin, W = t − u (t·u − L), is u_L λ
        // in the frame.
        lambda = L - t.dot(u);
        if (!full && mesh) {
            // The mesh's root box, in the frame: its half height along u_L.
            double B[4][4], e[3];
            mesh->getOrientedBoundingBox(B, &e[0], &e[1], &e[2]);
            const ZkVector3 uL = local(T, u);
            double s = 0.0;
            for (int i = 0; i < 3; ++i)
                s += std::fabs(ZkVector3(B[i]).dot(uL)) * e[i];
            const double zB = ZkVector3(B[3]).dot(uL);
            if (zB - s >= lambda)
                return false;
            full = lambda >= zB + s;
        } else if (!full) {
            // The hull's highest and lowest points along u.
            double tm[4][4], p[3];
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    tm[i][j] = T[i][j];
            double dir[3] = {u[0], u[1], u[2]};
            hull->getExtremePoint(tm, dir, p);
            if (ZkVector3(p).dot(u) <= L) {
                full = true;
            } else {
                dir[0] = -u[0];
                dir[1] = -u[1];
                dir[2] = -u[2];
                hull->getExtremePoint(tm, dir, p);
                if (ZkVector3(p).dot(u) >= L)
                    return false;
            }
        }
    }

    // Local quantities: up, the velocities of the fluid and of the frame's
    // origin, the spin, one density for the whole geometry and the drag
    // coefficients.
    ZkPart *part = ZkFluidPartOf(geometry);
    const ZkCollisionGeometry::FluidInteractionData *record = geometry->getFluidInteractionData();
    const double k = record ? record->mBuoyancyScale : 1.0;
    const ZkVector3 uL = local(T, u);
    ZkVector3 vf, v0, omega;
    fluid->getVelocity(t.data(), vf.data());
    if (part) {
        part->getVelocityAtPoint(t.data(), v0.data());
        part->getAngularVelocity(omega.data());
    }
    FluidForceAccumulator acc(geometry, fluid);
    acc.setReferencePoint(T.inverseTransform(acc.getReferencePoint()));
    DragInput drag;
    drag.vf = local(T, vf);
    drag.v0 = local(T, v0);
    drag.omega = local(T, omega);
    drag.rho = fluid->densityAt(t.data());
    drag.C = record ? ZkVector3(record->mDragCoefficients)
                    : ZkVector3(ZkFluidState::sFaceDragCoeff, ZkFluidState::sFaceDragCoeff,
                                ZkFluidState::sFaceDragCoeff);
    drag.acc = &acc;

    double V = 0.0;
    ZkVector3 M(0, 0, 0);
    WetPart wet;
    if (meshData) {
        // Each triangle clipped at the level over its own centroid; the wet
        // volume as columns up to the surface.
        const unsigned n = meshData->getTriangleCount();
        for (unsigned i = 0; i < n; ++i) {
            ZkVector3 *a, *b, *c;
            meshData->getTriangleVertexPointers(i, &a, &b, &c);
            const ZkVector3 &normal = meshData->getTriangleNormal(i);
            const ZkVector3 centroid = (*a + *b + *c) * 0.3333333333333333;
            const ZkVector3 cw = T.transform(centroid);
            const double li = fluid->getLevel(cw.data()) - t.dot(u);
            const double delta[3] = {a->dot(uL) - li, b->dot(uL) - li, c->dot(uL) - li};
            clipTriangle(*a, *b, *c, delta, false, wet);
            for (int w = 0; w < wet.count; ++w) {
                addTriangleDrag(wet.t[w][0], wet.t[w][1], wet.t[w][2], normal, drag);
                if (!full)
                    addColumnVolume(wet.t[w][0], wet.t[w][1], wet.t[w][2], wet.depth[w][0], wet.depth[w][1],
                                    wet.depth[w][2], uL, M, V);
            }
        }
    } else if (mesh) {
        const ZkVector3 W = uL * lambda;
        const int n = mesh->getTriangleCount();
        for (int i = 0; i < n; ++i) {
            double *pa, *pb, *pc;
            mesh->getTriangleVertexPtrs(i, &pa, &pb, &pc);
            ZkVector3 normal;
            mesh->getTriangleNormal(i, &normal);
            const ZkVector3 a(pa), b(pb), c(pc);
            const double delta[3] = {a.dot(uL) - lambda, b.dot(uL) - lambda, c.dot(uL) - lambda};
            clipTriangle(a, b, c, delta, false, wet);
            for (int w = 0; w < wet.count; ++w) {
                addTriangleDrag(wet.t[w][0], wet.t[w][1], wet.t[w][2], normal, drag);
                if (!full)
                    addTetrahedronVolume(wet.t[w][0], wet.t[w][1], wet.t[w][2], W, M, V);
            }
        }
    } else {
        // Polygon fans (x0, x_j, x_j−1): the hull's loops run clockwise seen
        // from outside, so the fan's triangles turn counter-clockwise about
        // the outward normal. A corner exactly at the surface is dry.
        const ZkVector3 W = uL * lambda;
        const int n = hull->getPolygonCount();
        for (int f = 0; f < n; ++f) {
            ZkVector3 normal;
            hull->getPolygonNormal(f, normal.data());
            const int count = hull->getPolygonVertexCount(f);
            if (count < 3)
                continue;
            const ZkVector3 x0(hull->getPolygonVertexPtr(f, 0));
            ZkVector3 prev(hull->getPolygonVertexPtr(f, 1));
            for (int j = 2; j < count; ++j) {
                const ZkVector3 xj(hull->getPolygonVertexPtr(f, j));
                const double delta[3] = {x0.dot(uL) - lambda, xj.dot(uL) - lambda, prev.dot(uL) - lambda};
                clipTriangle(x0, xj, prev, delta, true, wet);
                for (int w = 0; w < wet.count; ++w) {
                    addTriangleDrag(wet.t[w][0], wet.t[w][1], wet.t[w][2], normal, drag);
                    if (!full)
                        addTetrahedronVolume(wet.t[w][0], wet.t[w][1], wet.t[w][2], W, M, V);
                }
                prev = xj;
            }
        }
    }

    // The volume: the shape's own when fully submerged (a shape whose
    // volume cannot be had, an open surface, gets drag only); otherwise the
    // wet sum, and nothing at all below 1e-7 m³.
    bool buoyant = true;
    if (full) {
        V = shape->getVolume();
        M = shape->getCOM();
        buoyant = V > 0.0;
    }
    const ZkVector3 F = uL * (fluid->getGravityMagnitude() * (k * V * drag.rho));
    // A vertex or level that is not a number must reach neither the sums
    // nor the part, in either configuration.
    if (!std::isfinite(V) || !meshFluidFinite(M) || (buoyant && !meshFluidFinite(F)) ||
        !meshFluidFinite(acc.getForce()) || !meshFluidFinite(acc.getTorque())) {
        ZkWarning(0,
                  "%s: NaN detected during force computation. Skipping fluid interfaction force application.\n",
                  kNames[method]);
        acc.clearTotals();
        acc.apply();
        return false;
    }
    if (!full) {
        if (!(V > 1e-7)) {
            acc.clearTotals();
            acc.apply();
            return false;
        }
        M = M / V;
    }
    if (out) {
        out->volume = buoyant ? V : 0.0;
        out->centre = T.transform(M);
        out->fullySubmerged = full;
    }
    if (buoyant)
        acc.add(F, M);
    acc.rotateTotals(T);
    acc.apply();
    return true;
}

} // namespace ZkMeshFluid

bool ZkAddTriangleMeshDataFluidInteractionForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid)
{
    return ZkMeshFluid::addMeshFluidForce(geometry, fluid, ZkMeshFluid::kMeshData, nullptr);
}

bool ZkAddTriangleMeshFluidInteractionForcePlanar(ZkCollisionGeometry *geometry, const ZkFluidState *fluid)
{
    return ZkMeshFluid::addMeshFluidForce(geometry, fluid, ZkMeshFluid::kPlanar, nullptr);
}

bool ZkAddConvexMeshFluidInteractionForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid)
{
    return ZkMeshFluid::addMeshFluidForce(geometry, fluid, ZkMeshFluid::kConvex, nullptr);
}

} // namespace Zk
