#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "api/collision/zkconvexmesh.h"
#include "api/collision/zktrianglemesh.h"
#include "api/fluids/zkmeshfluidclip.h"
#include "api/fluids/zkmeshfluidforce.h"
#include "fluid_fixture.h"

namespace test_mesh_fluid_force {

using namespace Zk;
using namespace fluid_fixture;
using ZkMeshFluid::Buoyancy;
using ZkMeshFluid::Method;

ZkVector3 cross(const ZkVector3 &a, const ZkVector3 &b)
{
    ZkVector3 c;
    c.cross(a, b);
    return c;
}

// The polygons of a hull, each corner list turning counter-clockwise about
// its outward normal whatever order the hull keeps (decided here from the
// normal, not from the loop direction under test).
std::vector<std::vector<ZkVector3>> outwardPolygons(const ZkConvexMesh &hull)
{
    std::vector<std::vector<ZkVector3>> polygons;
    for (int f = 0; f < hull.getPolygonCount(); ++f) {
        std::vector<ZkVector3> p;
        for (int j = 0; j < hull.getPolygonVertexCount(f); ++j)
            p.push_back(ZkVector3(hull.getPolygonVertexPtr(f, j)));
        ZkVector3 n, area;
        hull.getPolygonNormal(f, n.data());
        for (size_t j = 1; j + 1 < p.size(); ++j)
            area += cross(p[j] - p[0], p[j + 1] - p[0]);
        if (area.dot(n) < 0)
            std::reverse(p.begin(), p.end());
        polygons.push_back(p);
    }
    return polygons;
}

// A closed triangle mesh of the hull's surface, triangles outward.
ZkTriangleMesh *meshOf(const ZkConvexMesh &hull)
{
    const auto polygons = outwardPolygons(hull);
    int count = 0;
    for (const auto &p : polygons)
        count += static_cast<int>(p.size()) - 2;
    ZkTriangleMesh *mesh = new ZkTriangleMesh(count);
    for (const auto &p : polygons)
        for (size_t j = 1; j + 1 < p.size(); ++j)
            mesh->addTriangleByVertexCopy(p[0].data(), p[j].data(), p[j + 1].data());
    mesh->build();
    return mesh;
}

ZkConvexMesh *cube(double side)
{
    double v[8][3];
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            v[i][k] = (i >> k & 1) ? side / 2 : -side / 2;
    return new ZkConvexMesh(v, 8, 0.0);
}

ZkConvexMesh *randomHull(std::mt19937 &rng)
{
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    double v[30][3];
    for (auto &p : v)
        for (double &x : p)
            x = d(rng) * (1.0 + 0.5 * (&x - p));
    return new ZkConvexMesh(v, 30, 0.0);
}

// The part of a convex polyhedron (world polygons, counter-clockwise
// outward) below the plane x · u = L, by clipping each face and closing the
// cut with a cap; volume and centroid summed over tetrahedra from an inner
// point.
void exactWetVolume(const std::vector<std::vector<ZkVector3>> &faces, const ZkVector3 &u, double L, double *volume,
                    ZkVector3 *centroid)
{
    std::vector<std::vector<ZkVector3>> kept;
    std::vector<ZkVector3> cut;
    for (const auto &f : faces) {
        std::vector<ZkVector3> out;
        for (size_t i = 0; i < f.size(); ++i) {
            const ZkVector3 &p = f[i], &q = f[(i + 1) % f.size()];
            const double dp = p.dot(u) - L, dq = q.dot(u) - L;
            if (dp <= 0)
                out.push_back(p);
            if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0)) {
                const ZkVector3 x = p + (q - p) * (dp / (dp - dq));
                out.push_back(x);
                cut.push_back(x);
            }
        }
        if (out.size() >= 3)
            kept.push_back(out);
    }
    if (cut.size() >= 3) {
        ZkVector3 c;
        for (const ZkVector3 &x : cut)
            c += x / static_cast<double>(cut.size());
        ZkVector3 e1 = cut[0] - c;
        e1.normalize();
        const ZkVector3 e2 = cross(u, e1);
        std::sort(cut.begin(), cut.end(), [&](const ZkVector3 &a, const ZkVector3 &b) {
            return std::atan2((a - c).dot(e2), (a - c).dot(e1)) < std::atan2((b - c).dot(e2), (b - c).dot(e1));
        });
        kept.push_back(cut);
    }
    ZkVector3 o;
    int n = 0;
    for (const auto &f : kept)
        for (const ZkVector3 &x : f) {
            o += x;
            ++n;
        }
    o = o / static_cast<double>(n);
    *volume = 0;
    ZkVector3 m;
    for (const auto &f : kept)
        for (size_t j = 1; j + 1 < f.size(); ++j) {
            const double v = std::fabs(cross(f[j] - f[0], f[j + 1] - f[0]).dot(o - f[0])) / 6.0;
            *volume += v;
            m += (o + f[0] + f[j] + f[j + 1]) * (v / 4.0);
        }
    *centroid = m / *volume;
}

const Method kMethods[] = {ZkMeshFluid::kMeshData, ZkMeshFluid::kPlanar, ZkMeshFluid::kConvex};

// Three parts at the origin: a triangle mesh (read by the mesh-data and
// planar functions) and a convex mesh of one hull, a probing flat fluid
// and a subscriber that records every call.
struct MeshForceTest : FluidScene {
    std::vector<RecordingSub::Call> log;
    ProbePlanar *water = nullptr;
    ZkPart *meshPart = nullptr, *hullPart = nullptr;
    ZkConvexMesh *hull = nullptr;

    void make(ZkConvexMesh *h, double level, bool pass = false)
    {
        hull = h;
        if (!water) {
            water = new ProbePlanar(level);
            water->setSubscriber(new RecordingSub(&log, pass));
            universe->addFluidState(water);
        }
        water->setLevel(level);
        meshPart = part(meshOf(*h), 1000.0, 0, 0, 0);
        hullPart = part(h, 1000.0, 0, 0, 0);
        universe->addEntity(meshPart);
        universe->addEntity(hullPart);
    }
    void drop()
    {
        for (ZkPart *p : {meshPart, hullPart}) {
            universe->removeEntity(p);
            delete p;
        }
    }
    ZkPart *partFor(Method m) { return m == ZkMeshFluid::kConvex ? hullPart : meshPart; }
    ZkCollisionGeometry *geomFor(Method m) { return partFor(m)->getCollisionGeometry(0); }
    bool call(Method m, Buoyancy *b)
    {
        log.clear();
        water->probes.clear();
        return ZkMeshFluid::addMeshFluidForce(geomFor(m), water, m, b);
    }
    void pose(const ZkTransform &T)
    {
        meshPart->setTransform(T);
        hullPart->setTransform(T);
    }
    void setRecord(double scale, double cx, double cy, double cz)
    {
        const double cob[3] = {0, 0, 0}, drag[3] = {cx, cy, cz};
        for (Method m : kMethods)
            geomFor(m)->setFluidInteractionData(cob, drag, scale, 0.0);
    }
};

// A closed unit cube half submerged: volume 0.5, centroid 0.25 below the
// centre, by each function; fully submerged, the shape's own volume and
// centre, with drag still per triangle.
TEST_F(MeshForceTest, UnitCubeHalfAndFullySubmerged)
{
    make(cube(1.0), 0.0);
    for (Method m : kMethods) {
        Buoyancy b;
        ASSERT_TRUE(call(m, &b)) << m;
        EXPECT_NEAR(b.volume, 0.5, 1e-12) << m;
        EXPECT_NEAR(b.centre[2], -0.25, 1e-12) << m;
        EXPECT_NEAR(std::hypot(b.centre[0], b.centre[1]), 0.0, 1e-12) << m;
        EXPECT_FALSE(b.fullySubmerged);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NEAR(log[0].force[2], kWater * kG * 0.5, 1e-9) << m;
        EXPECT_FALSE(log[0].fullySubmerged); // meshes never report it
    }
    water->setLevel(5.0);
    meshPart->setLinearVelocity(1, 0, 0);
    hullPart->setLinearVelocity(1, 0, 0);
    for (Method m : kMethods) {
        Buoyancy b;
        ASSERT_TRUE(call(m, &b)) << m;
        EXPECT_TRUE(b.fullySubmerged);
        EXPECT_NEAR(b.volume, 1.0, 1e-12) << m;
        EXPECT_NEAR(b.centre.length(), 0.0, 1e-12) << m;
        EXPECT_NEAR(log[0].force[0], -0.5 * kWater, 1e-9) << m; // the leading face
        EXPECT_NEAR(log[0].force[2], kWater * kG, 1e-9) << m;
    }
    water->setLevel(-0.6);
    for (Method m : kMethods)
        EXPECT_FALSE(call(m, nullptr)) << m;
    EXPECT_TRUE(log.empty());
}

// For closed meshes at random poses and flat levels the three functions
// agree with each other and with the exact volume and centroid of the
// clipped polyhedron.
TEST_F(MeshForceTest, ThreeFunctionsAgreeWithTheExactClippedPolyhedron)
{
    std::mt19937 rng(106);
    std::uniform_real_distribution<double> angle(-3.1, 3.1), frac(0.05, 0.95);
    for (int shape = 0; shape < 6; ++shape) {
        make(shape == 0 ? cube(1.0) : randomHull(rng), 0.0);
        for (int trial = 0; trial < 5; ++trial) {
            const ZkTransform T(ZkVector3(0.3, -0.2, 0.1), ZkVector3(angle(rng), angle(rng), angle(rng)),
                                ZkEulerAngles::kXYZs);
            pose(T);
            std::vector<std::vector<ZkVector3>> faces = outwardPolygons(*hull);
            double lo = 1e9, hi = -1e9;
            for (auto &f : faces)
                for (ZkVector3 &x : f) {
                    x = T.transform(x);
                    lo = std::min(lo, x[2]);
                    hi = std::max(hi, x[2]);
                }
            const double L = lo + frac(rng) * (hi - lo);
            water->setLevel(L);
            double V;
            ZkVector3 C;
            exactWetVolume(faces, ZkVector3(0, 0, 1), L, &V, &C);
            for (Method m : kMethods) {
                Buoyancy b;
                ASSERT_TRUE(call(m, &b)) << shape << " " << m;
                EXPECT_NEAR(b.volume, V, 1e-9 * V) << shape << " " << trial << " " << m;
                EXPECT_NEAR((b.centre - C).length(), 0.0, 1e-9) << shape << " " << trial << " " << m;
            }
        }
        drop();
    }
}

// The hull keeps its loops clockwise seen from outside, so the fans (x0,
// x_j, x_j−1) turn counter-clockwise about the outward normals: every fan
// triangle has a positive area and the tetrahedra to the origin sum to the
// hull's volume.
TEST(MeshFluidClip, ConvexFansTurnWithTheOutwardNormalOnRandomHulls)
{
    ZkFrame::instance();
    std::mt19937 rng(301);
    for (int h = 0; h < 20; ++h) {
        ZkConvexMesh *hull = randomHull(rng);
        hull->ref();
        double V = 0;
        ZkVector3 M;
        for (int f = 0; f < hull->getPolygonCount(); ++f) {
            ZkVector3 n;
            hull->getPolygonNormal(f, n.data());
            const ZkVector3 x0(hull->getPolygonVertexPtr(f, 0));
            for (int j = 2; j < hull->getPolygonVertexCount(f); ++j) {
                const ZkVector3 xj(hull->getPolygonVertexPtr(f, j)), xp(hull->getPolygonVertexPtr(f, j - 1));
                EXPECT_GT(ZkMeshFluid::triangleArea(x0, xj, xp, n), 0.0) << h << " " << f << " " << j;
                ZkMeshFluid::addTetrahedronVolume(x0, xj, xp, ZkVector3(0, 0, 0), M, V);
            }
        }
        EXPECT_NEAR(V, hull->getVolume(), 1e-12 * V) << h;
        hull->unref();
    }
    ZkFrame::release();
}

// A corner exactly at the surface is wet for triangle meshes and dry for
// convex meshes; the wet parts keep the triangle's orientation, lie under
// the surface and cover exactly the wet share of its area.
TEST(MeshFluidClip, WetPartsOfEveryPattern)
{
    const ZkVector3 t[3] = {ZkVector3(0, 0, 0), ZkVector3(2, 0, 0.5), ZkVector3(0.3, 1.5, 1)};
    const ZkVector3 n = [&] {
        ZkVector3 c = cross(t[1] - t[0], t[2] - t[0]);
        c.normalize();
        return c;
    }();
    const double area = ZkMeshFluid::triangleArea(t[0], t[1], t[2], n);
    ZkMeshFluid::WetPart w;
    const double touching[3] = {0.0, 1.0, 2.0};
    ZkMeshFluid::clipTriangle(t[0], t[1], t[2], touching, false, w);
    EXPECT_EQ(w.count, 1);
    ZkMeshFluid::clipTriangle(t[0], t[1], t[2], touching, true, w);
    EXPECT_EQ(w.count, 0);

    const double cases[][3] = {{-1, 1, 2},  {1, -1, 2},  {1, 2, -1}, {-1, -2, 1}, {-1, 1, -2},
                               {1, -1, -2}, {-1, -2, -3}, {1, 2, 3}};
    for (const auto &d : cases) {
        ZkMeshFluid::clipTriangle(t[0], t[1], t[2], d, false, w);
        // The wet share, from the corner cut fractions.
        int wet = 0;
        for (double x : d)
            wet += x <= 0;
        double share = wet == 3 ? 1 : 0;
        for (int k = 0; k < 3 && (wet == 1 || wet == 2); ++k) {
            const bool odd = wet == 1 ? d[k] <= 0 : d[k] > 0;
            if (!odd)
                continue;
            const double f = d[k] / (d[k] - d[(k + 1) % 3]) * (d[k] / (d[k] - d[(k + 2) % 3]));
            share = wet == 1 ? f : 1 - f;
        }
        double sum = 0;
        for (int i = 0; i < w.count; ++i) {
            const double a = ZkMeshFluid::triangleArea(w.t[i][0], w.t[i][1], w.t[i][2], n);
            EXPECT_GE(a, 0.0) << d[0] << d[1] << d[2];
            sum += a;
            for (int k = 0; k < 3; ++k)
                EXPECT_GE(w.depth[i][k], 0.0);
        }
        EXPECT_NEAR(sum, share * area, 1e-12) << d[0] << d[1] << d[2];
    }
}

// One density serves a whole mesh: the fluid's, read once at the
// geometry's origin, whatever the number of wet triangles.
TEST_F(MeshForceTest, OneDensityPerMeshReadAtItsOrigin)
{
    make(cube(1.0), 0.1);
    meshPart->setPosition(0.3, -0.2, 0.05);
    hullPart->setPosition(0.3, -0.2, 0.05);
    meshPart->setLinearVelocity(0.5, 0.2, -0.4);
    hullPart->setLinearVelocity(0.5, 0.2, -0.4);
    for (Method m : kMethods) {
        water->densityProbes.clear();
        ASSERT_TRUE(call(m, nullptr));
        ASSERT_EQ(water->densityProbes.size(), 1u) << m;
        EXPECT_NEAR((water->densityProbes[0] - ZkVector3(0.3, -0.2, 0.05)).length(), 0.0, 1e-15) << m;
    }
}

// A fluid whose surface varies gives each triangle of a mesh the level over
// its own centroid; the planar and convex functions ask for one level.
TEST_F(MeshForceTest, MeshDataFunctionAsksEachTriangleItsLevel)
{
    make(cube(1.0), 0.2);
    const ZkTransform T(ZkVector3(1, 2, 0), ZkVector3(0.3, 0.2, 0.1), ZkEulerAngles::kXYZs);
    pose(T);
    ASSERT_TRUE(call(ZkMeshFluid::kMeshData, nullptr));
    const ZkTriangleMesh *mesh = static_cast<ZkTriangleMesh *>(meshPart->getCollisionGeometry(0)->getGeometry());
    ASSERT_EQ(water->probes.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        double *a, *b, *c;
        mesh->getTriangleVertexPtrs(i, &a, &b, &c);
        const ZkVector3 centroid = T.transform((ZkVector3(a) + ZkVector3(b) + ZkVector3(c)) / 3.0);
        EXPECT_NEAR((water->probes[i] - centroid).length(), 0.0, 1e-12) << i;
    }
    for (Method m : {ZkMeshFluid::kPlanar, ZkMeshFluid::kConvex}) {
        ASSERT_TRUE(call(m, nullptr));
        EXPECT_EQ(water->probes.size(), 1u) << m;
    }
}

// Only faces advancing into the fluid take drag, ½ C ρ area v² per local
// axis: moving along (1, 1, 0) the +x and +y faces, and coefficients
// (2, 1, 1) double the x faces'.
TEST_F(MeshForceTest, DragOnAdvancingFacesPerAxisCoefficient)
{
    make(cube(1.0), 5.0);
    meshPart->setLinearVelocity(1, 1, 0);
    hullPart->setLinearVelocity(1, 1, 0);
    for (double cx : {1.0, 2.0}) {
        setRecord(0.0, cx, 1, 1);
        for (Method m : kMethods) {
            ASSERT_TRUE(call(m, nullptr));
            EXPECT_NEAR(log[0].force[0], -0.5 * kWater * cx, 1e-9) << m;
            EXPECT_NEAR(log[0].force[1], -0.5 * kWater, 1e-9) << m;
            EXPECT_NEAR(log[0].force[2], 0.0, 1e-9) << m;
        }
    }
}

// A mesh in a fluid whose gravity is along −y, well under its surface
// (y = 0) but high along z, is buoyed along +y: whether it reaches the
// fluid is decided along the up vector, not along world z.
TEST_F(MeshForceTest, BoundingTestsFollowTheUpVector)
{
    make(cube(1.0), 0.0);
    water->setGravity(0, -kG, 0);
    meshPart->setPosition(0, -5, 3);
    hullPart->setPosition(0, -5, 3);
    for (Method m : kMethods) {
        Buoyancy b;
        ASSERT_TRUE(call(m, &b)) << m;
        EXPECT_TRUE(b.fullySubmerged) << m;
        EXPECT_NEAR(log[0].force[1], kWater * kG, 1e-9) << m;
    }
    meshPart->setPosition(0, 0, 3);
    hullPart->setPosition(0, 0, 3);
    for (Method m : kMethods) {
        Buoyancy b;
        ASSERT_TRUE(call(m, &b)) << m;
        EXPECT_NEAR(b.volume, 0.5, 1e-12) << m;
        EXPECT_NEAR(b.centre[1], -0.25, 1e-12) << m;
    }
}

// A shape of another class, a subclass of the triangle mesh included, is
// refused by the mesh-data function with the warning, and gets no default.
class MarkedMesh : public ZkTriangleMesh {
    ZK_DECLARE_CLASS_TYPE(MarkedMesh, 1307, ZkTriangleMesh)
public:
    MarkedMesh() : ZkTriangleMesh(12) {}
    const char *getClassName() const override { return "MarkedMesh"; }
};

TEST_F(MeshForceTest, OtherClassesAreRefused)
{
    make(cube(1.0), 0.0);
    MarkedMesh *marked = new MarkedMesh;
    ZkConvexMesh *c = cube(1.0);
    for (const auto &p : outwardPolygons(*c))
        for (size_t j = 1; j + 1 < p.size(); ++j)
            marked->addTriangleByVertexCopy(p[0].data(), p[j].data(), p[j + 1].data());
    marked->build();
    delete c;
    Capture capture;
    ZkPart *p = part(marked, 1000.0, 0, 0, 0);
    EXPECT_TRUE(capture.has("ZkCollisionGeometry::setDefaultFluidInteractionForceFn: geom MarkedMesh not supported"));
    p->getCollisionGeometry(0)->setName("marked");
    universe->addEntity(p);
    EXPECT_FALSE(ZkAddTriangleMeshDataFluidInteractionForce(p->getCollisionGeometry(0), water));
    EXPECT_TRUE(capture.has("ZkAddTriangleMeshDataFluidInteractionForce: geometry type MarkedMesh, appearing in "
                            "collision geometry with name marked, is not supported.\n"));
    // The planar function reads any triangle mesh.
    EXPECT_TRUE(ZkAddTriangleMeshFluidInteractionForcePlanar(p->getCollisionGeometry(0), water));

    meshPart->getCollisionGeometry(0)->setName("tri");
    EXPECT_FALSE(ZkAddConvexMeshFluidInteractionForce(meshPart->getCollisionGeometry(0), water));
    EXPECT_TRUE(capture.has("ZkAddConvexMeshFluidInteractionForce: geometry type ZkTriangleMesh, appearing in "
                            "collision geometry with name tri, is not supported.\n"));
    hullPart->getCollisionGeometry(0)->setName("hull");
    EXPECT_FALSE(ZkAddTriangleMeshFluidInteractionForcePlanar(hullPart->getCollisionGeometry(0), water));
    EXPECT_TRUE(capture.has("ZkAddTriangleMeshFluidInteractionForcePlanar: geometry type ZkConvexMesh, appearing "
                            "in collision geometry with name hull, is not supported.\n"));
}

// Bad surfaces: a cube without its top still holds its wet volume (the
// missing face is dry); a cube turned inside out gives no buoyancy; a vertex
// that turns into NaN after the build is caught in both configurations and
// nothing reaches the part.
TEST_F(MeshForceTest, OpenInvertedAndNaNSurfaces)
{
    water = new ProbePlanar(0.0);
    water->setSubscriber(new RecordingSub(&log, true));
    universe->addFluidState(water);
    ZkConvexMesh *c = cube(1.0);
    const auto faces = outwardPolygons(*c);
    delete c;
    static double vertices[36][3];
    enum { kOpen, kInverted, kNaN };
    for (int kind : {kOpen, kInverted, kNaN}) {
        ZkTriangleMesh *mesh = new ZkTriangleMesh(12);
        int n = 0;
        for (const auto &f : faces) {
            if (kind == kOpen && f[0][2] > 0.49 && f[1][2] > 0.49 && f[2][2] > 0.49)
                continue;
            for (size_t j = 1; j + 1 < f.size(); ++j) {
                const ZkVector3 *corner[3] = {&f[0], &f[j], &f[j + 1]};
                if (kind == kInverted)
                    std::swap(corner[1], corner[2]);
                for (int k = 0; k < 3; ++k)
                    for (int i = 0; i < 3; ++i)
                        vertices[n + k][i] = (*corner[k])[i];
                mesh->addTriangle(vertices[n], vertices[n + 1], vertices[n + 2]);
                n += 3;
            }
        }
        {
            Capture quiet;
            mesh->build();
        }
        ZkPart *p = part(mesh, 1000.0, 0, 0, 0);
        universe->addEntity(p);
        ZkCollisionGeometry *g = p->getCollisionGeometry(0);
        Capture capture;
        for (Method m : {ZkMeshFluid::kMeshData, ZkMeshFluid::kPlanar}) {
            const double z0 = vertices[0][2];
            if (kind == kNaN)
                vertices[0][2] = std::nan("");
            log.clear();
            Buoyancy b;
            const bool touched = ZkMeshFluid::addMeshFluidForce(g, water, m, &b);
            for (const RecordingSub::Call &r : log)
                if (kind != kOpen) {
                    EXPECT_EQ(r.force.length(), 0.0) << kind << m;
                    EXPECT_EQ(r.torque.length(), 0.0) << kind << m;
                }
            if (kind == kOpen) {
                EXPECT_TRUE(touched);
                EXPECT_NEAR(b.volume, 0.5, 1e-12) << m;
            } else {
                EXPECT_FALSE(touched) << kind << m;
            }
            vertices[0][2] = z0;
        }
        if (kind == kNaN) {
            EXPECT_TRUE(capture.has("ZkAddTriangleMeshDataFluidInteractionForce: NaN detected during force "
                                    "computation. Skipping fluid interfaction force application.\n"));
        }
        universe->removeEntity(p);
        delete p;
    }
}

// Cubes of density 500 as a triangle mesh and as a convex mesh, with their
// default functions, released 0.2 m above their floating depth, settle with
// their centres at the surface (2 % of the side).
TEST_F(FluidScene, FloatingMeshCubesSettleHalfSubmerged)
{
    universe->addFluidState(new ZkPlanarFluidState(0.0));
    ZkConvexMesh *c = cube(1.0);
    ZkPart *mesh = part(meshOf(*c), 500.0, -2, 0, 0.2);
    ZkPart *hull = part(c, 500.0, 2, 0, 0.2);
    universe->addEntity(mesh);
    universe->addEntity(hull);
    step(600);
    EXPECT_NEAR(mesh->getPosition()[2], 0.0, 0.02);
    EXPECT_NEAR(hull->getPosition()[2], 0.0, 0.02);
}

} // namespace test_mesh_fluid_force
