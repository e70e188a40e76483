#ifndef SHAPE_CATALOGUE_H
#define SHAPE_CATALOGUE_H

// One model of every geometry type the property test pairs, with random sizes,
// its independent description as pieces (reference_distance.h), an anchor (a
// point of the model, model frame, where a placement brings two models
// together) and, for surfaces, the outward normal there. Triangle lists get
// their triangles from a test host whose generators hand over all of them.

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kcd/kcd_test_support.h"
#include "kcd/src/convex/cnvcreate.h"
#include "kcd/src/convex/cxconvex.h"
#include "kcd/src/frame/kcdcompositemodel.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcone.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd/src/primitives/kcdtrianglelist.h"
#include "kcd_mesh/mesh_test_support.h"
#include "reference_distance.h"

namespace collisiontest {

// A hull's reference piece without its radius and frame: its facets' planes
// and their fan triangles, rounded by fatness.
inline Piece polytopePiece(const CnvPolyhedron *poly, KaReal fatness)
{
    Piece p;
    p.kind = Piece::kPolytope;
    p.fatness = fatness;
    for (int f = 0; f < poly->facets.count; ++f) {
        const CnvFacet &facet = poly->facets.head[f];
        p.planeNormals.push_back(facet.normal);
        p.planeOffsets.push_back(facet.normal.dot(facet.vertices.head[0].position));
        for (int k = 1; k + 1 < facet.vertices.count; ++k) {
            p.corners.push_back(facet.vertices.head[0].position);
            p.corners.push_back(facet.vertices.head[k].position);
            p.corners.push_back(facet.vertices.head[k + 1].position);
            p.cornerNormals.push_back(facet.normal);
        }
    }
    return p;
}

// The property test's closed box mesh: 12 outward triangles about the
// origin, of half extents `half` (m).
struct BoxMesh {
    std::vector<meshtest::Point> corners;
    std::vector<meshtest::Face> faces;
    std::unique_ptr<meshtest::TestMesh> mesh;
    std::vector<Piece> pieces; // its triangles, for the independent distance
    int built = 0;             // the mesh's build result (nonzero: built)

    explicit BoxMesh(const KaReal half[3])
    {
        meshtest::boxSurface({-half[0], -half[1], -half[2]}, {2 * half[0], 2 * half[1], 2 * half[2]}, corners,
                             faces);
        mesh.reset(new meshtest::TestMesh(corners, faces));
        built = mesh->build();
        for (const meshtest::Face &f : faces)
            pieces.push_back(trianglePiece(mesh->points[f[0]], mesh->points[f[1]], mesh->points[f[2]]));
    }
};

// The triangles of a triangle list, in the list's frame.
struct TriangleHost {
    std::vector<KaReal> vertices; // 3 per vertex
    std::vector<KaReal> normals;  // 3 per triangle
    std::vector<LokcUserTriangle> triangles;

    // One triangle over the first three vertices, with unit normal n.
    void setOneTriangle(const lsVec3 &n)
    {
        normals = {n.x, n.y, n.z};
        triangles.assign(1, LokcUserTriangle{});
        for (int k = 0; k < 3; ++k)
            triangles[0].vertex[k] = &vertices[3 * k];
        triangles[0].normal = normals.data();
    }

    // Vertex k.
    lsVec3 corner(int k) const { return lsVec3(vertices[3 * k], vertices[3 * k + 1], vertices[3 * k + 2]); }

    // One triangle over the first three vertices, its unit normal by the
    // right-hand rule over them (corner 0 to 1, then to 2). Returns that
    // normal.
    lsVec3 setOneTriangleFromVertices()
    {
        lsVec3 n;
        (corner(1) - corner(0)).cross(corner(2) - corner(0), n);
        n.normalize();
        setOneTriangle(n);
        return n;
    }

    static int32_t deliver(LokcModelPair *pair, LokcGeometry *list)
    {
        LokcTriangleList *l = static_cast<LokcTriangleList *>(list ? list : pair->model2->mGeometry);
        TriangleHost *host = static_cast<TriangleHost *>(l->mTriangleBin);
        const int n = static_cast<int>(host->triangles.size());
        LokcTriangleListSetUserTriangles(l, host->triangles.data(), n, n);
        return n;
    }
    static int32_t sphere(LokcModelPair *pair, const KaVector3, KaReal, LokcGeometry *list)
    {
        return deliver(pair, list);
    }
    static int32_t box(LokcModelPair *pair, const KaVector3, const KaVector3, LokcGeometry *list)
    {
        return deliver(pair, list);
    }
    static int32_t segment(LokcModelPair *pair, const KaVector3, const KaVector3, LokcGeometry *list)
    {
        return deliver(pair, list);
    }
};

// The form of a test shape: as drawn, or drawn out to a needle (thin across
// one axis, 2 % of its drawn width) or pressed to a plate (thin along one).
enum ShapeForm { kFormPlain, kFormNeedle, kFormPlate };
const KaReal kThin = 0.02;

// The first draws of a scaled placement, in the order the property test
// makes them (its benchmark and regression cases replay them from a seed):
// the first shape's scale, 1e-3 to 1e3 m evenly in its logarithm; the
// second's, within a tenfold of it either way; each shape's form (plain half
// the time, else needle or plate); the placement kind, 0 to kinds - 1. The
// shapes are drawn next from the same generator.
struct ScaledDraws {
    KaReal scale, scale2;
    int formA, formB, kind;
};

inline ScaledDraws drawScaled(std::mt19937 &rng, int kinds)
{
    std::uniform_real_distribution<KaReal> unit(0, 1);
    auto form = [&]() {
        const KaReal f = unit(rng);
        return f < 0.5 ? kFormPlain : f < 0.75 ? kFormNeedle : kFormPlate;
    };
    ScaledDraws d;
    d.scale = std::pow(10.0, -3 + 6 * unit(rng));
    d.scale2 = d.scale * std::pow(10.0, -1 + 2 * unit(rng));
    d.formA = form();
    d.formB = form();
    d.kind = std::uniform_int_distribution<int>(0, kinds - 1)(rng);
    return d;
}

// A model of one geometry type at a world transform of its own. `scale`
// multiplies every length drawn (the random draws are the same at every
// scale and form; they are taken last size first, as the shapes were drawn
// when the sizes were passed straight as arguments).
class TestShape {
public:
    TestShape(int type, std::mt19937 &rng, KaReal scale = 1, int form = kFormPlain) : type_(type), scale_(scale)
    {
        kcdtest::identity(tm_);
        std::uniform_real_distribution<KaReal> u(0, 1);
        auto size = [&](KaReal lo, KaReal hi) { return scale * (lo + (hi - lo) * u(rng)); };
        const KaReal needle = form == kFormNeedle ? kThin : 1, plate = form == kFormPlate ? kThin : 1;
        switch (type) {
        case kLokcGeometryPlane:
            geometry_ = LokcPlaneCreate();
            pieces_.push_back(halfSpacePiece());
            hasNormal_ = true;
            normal_ = lsVec3(0, 0, 1);
            break;
        case kLokcGeometrySphere:
            pieces_.push_back(ballPiece(size(0.2, 0.8)));
            geometry_ = LokcSphereCreate(pieces_[0].r);
            break;
        case kLokcGeometryBox: {
            const KaReal z = size(0.1, 0.8), y = size(0.1, 0.8), x = size(0.1, 0.8);
            pieces_.push_back(boxPiece(lsVec3(x * needle, y * needle, z * plate)));
            geometry_ = LokcBoxCreate(2 * pieces_[0].h.x, 2 * pieces_[0].h.y, 2 * pieces_[0].h.z);
            break;
        }
        case kLokcGeometryCylinder: {
            const KaReal half = size(0.15, 0.8), r = size(0.2, 0.7);
            pieces_.push_back(cylinderPiece(r * needle, half * plate));
            geometry_ = LokcCylinderCreate(pieces_[0].r, 2 * pieces_[0].half);
            break;
        }
        case kLokcGeometryCapsule: {
            const KaReal half = size(0.15, 0.8), r = size(0.1, 0.5);
            pieces_.push_back(capsulePiece(r * needle, half * plate));
            geometry_ = LokcCapsuleCreate(pieces_[0].r, 2 * pieces_[0].half);
            break;
        }
        case kLokcGeometryCone: {
            const KaReal radius = size(0.2, 0.8), height = size(0.5, 1.6);
            geometry_ = LokcConeCreate(height * plate, radius * needle);
            Piece p;
            p.kind = Piece::kCone;
            p.r = LokcConeGetRadius(geometry_);
            p.apex = LokcConeGetApexDistance(geometry_);
            p.base = LokcConeGetBaseDistance(geometry_);
            p.radius = std::max(p.apex, std::sqrt(p.base * p.base + p.r * p.r));
            frameCone(p);
            pieces_.push_back(p);
            break;
        }
        case kLokcGeometryConvex: {
            const bool fat = u(rng) >= 0.5;
            const KaReal c = size(0.2, 0.7), b = size(0.2, 0.7), a = size(0.2, 0.7);
            makeHull(rng, a, b * needle, c * needle * plate, fat ? 0.05 * scale * needle * plate : 0);
            break;
        }
        case kLokcGeometryTriangleList:
            makeList(rng);
            break;
        case kLokcGeometryRGHeightField:
            makeField(rng);
            break;
        case kLokcGeometryTriangleMesh: {
            const KaReal z = size(0.4, 1.4), y = size(0.4, 1.4), x = size(0.4, 1.4);
            makeMesh(rng, x * needle, y * needle, z * plate);
            break;
        }
        case kLokcGeometryComposite:
            makeComposite(rng);
            return;
        default:
            return;
        }
        if (geometry_) {
            model_ = LokcModelCreate(geometry_);
            LokcModelSetTransformPtr(model_, tm_);
            LokcModelSetVelocityPtrs(model_, linear_, angular_);
        }
    }
    ~TestShape()
    {
        if (gLokcFramework) {
            if (model_)
                LokcModelDestroy(model_);
            for (auto &e : elements_)
                LokcModelDestroy(e->model);
        }
        for (auto &e : elements_)
            LokcGeometryDestroy(e->geometry);
        if (geometry_ && type_ != kLokcGeometryTriangleMesh)
            LokcGeometryDestroy(geometry_);
    }
    TestShape(const TestShape &) = delete;
    TestShape &operator=(const TestShape &) = delete;

    bool valid() const { return model_ != nullptr; }
    int type() const { return type_; }
    KaReal scale() const { return scale_; }
    LokcModel *model() const { return model_; }
    KaReal *transform() { return tm_; }
    const std::vector<Piece> &pieces() const { return pieces_; }
    const lsVec3 &anchor() const { return anchor_; }
    bool hasNormal() const { return hasNormal_; }
    const lsVec3 &normal() const { return normal_; }
    // The bounding radius about the anchor (m) of the model's surface (a
    // height field's ground below it left out).
    KaReal reach() const
    {
        KaReal r = 0;
        for (const Piece &p : pieces_) {
            if (p.radius == DBL_MAX || p.ground)
                continue; // a half-space reaches its anchor
            lsVec3 c;
            p.local.transformPoint(p.centre, c);
            r = std::max(r, (c - anchor_).norm() + p.radius);
        }
        return r;
    }
    // The model's tolerance (m) and its bounds cached at the current transform.
    void prepare(KaReal tolerance)
    {
        LokcModelSetContactTolerance(model_, tolerance);
        for (auto &e : elements_)
            LokcModelSetContactTolerance(e->model, tolerance);
        KaVector3 min, max;
        LokcModelComputeAABB(model_, min, max);
    }

private:
    struct Element {
        LokcGeometry *geometry;
        LokcModel *model;
        KaMatrix4 relative;
        KaMatrix4 global;
    };

    // A hull of the six axis points of an ellipsoid and six random points on
    // it (so the origin is inside), rounded by `fatness`.
    void makeHull(std::mt19937 &rng, KaReal a, KaReal b, KaReal c, KaReal fatness)
    {
        std::normal_distribution<KaReal> gauss;
        std::vector<KaReal> points = {a, 0, 0, -a, 0, 0, 0, b, 0, 0, -b, 0, 0, 0, c, 0, 0, -c};
        for (int k = 0; k < 6; ++k) {
            lsVec3 d(gauss(rng), gauss(rng), gauss(rng));
            d.normalize();
            points.insert(points.end(), {a * d.x, b * d.y, c * d.z});
        }
        geometry_ = LokcuConvexMeshCreateHullFromPoints(points.data(), static_cast<int>(points.size() / 3), fatness);
        if (!geometry_)
            return;
        Piece p = polytopePiece(CxConvexGetPolyhedron(geometry_), fatness);
        p.radius = std::max({a, b, c}) + fatness;
        framePolytope(p);
        pieces_.push_back(p);
    }

    // A bumpy patch over [-1, 1]^2: heights on a 4 x 4 grid, two triangles per
    // cell, each with its own normal; the anchor the centroid of an inner
    // triangle.
    void makeList(std::mt19937 &rng)
    {
        std::uniform_real_distribution<KaReal> bump(-0.12, 0.12);
        host_.reset(new TriangleHost);
        const int side = 4;
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i)
                host_->vertices.insert(host_->vertices.end(), {scale_ * (-1 + 2.0 * i / (side - 1)),
                                                               scale_ * (-1 + 2.0 * j / (side - 1)),
                                                               scale_ * bump(rng)});
        std::vector<int> faces;
        for (int j = 0; j + 1 < side; ++j)
            for (int i = 0; i + 1 < side; ++i) {
                const int v = j * side + i;
                faces.insert(faces.end(), {v, v + 1, v + side, v + 1, v + side + 1, v + side});
            }
        const int n = static_cast<int>(faces.size() / 3);
        host_->normals.resize(3 * n);
        host_->triangles.resize(n);
        for (int t = 0; t < n; ++t) {
            lsVec3 c[3];
            LokcUserTriangle &u = host_->triangles[t];
            u = LokcUserTriangle{};
            for (int k = 0; k < 3; ++k) {
                u.vertex[k] = &host_->vertices[3 * faces[3 * t + k]];
                c[k].setFrom(u.vertex[k]);
            }
            lsVec3 nrm;
            (c[1] - c[0]).cross(c[2] - c[0], nrm);
            nrm.normalize();
            host_->normals[3 * t] = nrm.x;
            host_->normals[3 * t + 1] = nrm.y;
            host_->normals[3 * t + 2] = nrm.z;
            u.normal = &host_->normals[3 * t];
            u.index = t;
            pieces_.push_back(trianglePiece(c[0], c[1], c[2]));
        }
        geometry_ = LokcTriangleListCreate(2.2 * scale_, 2.2 * scale_, 0.6 * scale_, TriangleHost::sphere, TriangleHost::box,
                                           TriangleHost::segment);
        LokcTriangleListSetTriangleBin(geometry_, host_.get());
        const int inner[2] = {8, 9}; // the centre cell's two triangles
        const Piece &t = pieces_[inner[std::uniform_int_distribution<int>(0, 1)(rng)]];
        anchor_ = t.centre;
        (t.v[1] - t.v[0]).cross(t.v[2] - t.v[0], normal_);
        normal_.normalize();
        hasNormal_ = true;
    }

    // A 4 x 4 grid of samples 0.6 m apart about the origin, heights within
    // 0.12 m; the anchor on the surface within the middle cell. The field's
    // bounds reach below its surface (on at creation), by half its larger
    // side below the lowest sample: it is ground there, and a shape that
    // reaches into that ground overlaps the field as a shape crossing its
    // triangles does (its lowest points make contacts, however deep). So
    // below each triangle a ground prism down to that bottom.
    void makeField(std::mt19937 &rng)
    {
        std::uniform_real_distribution<KaReal> bump(-0.12, 0.12), inner(-0.25, 0.25);
        heights_.resize(16);
        for (KaReal &h : heights_)
            h = scale_ * bump(rng);
        const KaReal d = 0.6 * scale_, x0 = -0.9 * scale_;
        geometry_ = LokcRGHeightFieldCreate(heights_.data(), 4, 4, d, d, x0, x0);
        auto vertex = [&](int i, int j) { return lsVec3(x0 + i * d, x0 + j * d, heights_[i + 4 * j]); };
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                pieces_.push_back(trianglePiece(vertex(i, j), vertex(i + 1, j), vertex(i, j + 1)));
                pieces_.push_back(trianglePiece(vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1)));
            }
        if (LokcRGHeightFieldGetUseExtendedBounds(geometry_)) {
            KaReal low = 0, high = 0;
            LokcRGHeightFieldGetMinMaxElevation(geometry_, &low, &high);
            const KaReal sizeX = 3 * d, sizeY = 3 * d; // the grid's sides (3 cells)
            const KaReal bottom = low - std::max(sizeX, sizeY) / 2;
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    pieces_.push_back(groundPrism(vertex(i, j), vertex(i + 1, j), vertex(i, j + 1), bottom));
                    pieces_.push_back(groundPrism(vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1), bottom));
                }
        }
        KaReal x = scale_ * inner(rng), y = scale_ * inner(rng), z = 0;
        LokcRGHeightFieldGetElevation(geometry_, x, y, &z);
        anchor_ = lsVec3(x, y, z);
        normal_ = lsVec3(0, 0, 1);
        hasNormal_ = true;
    }

    // A closed box surface of 12 outward triangles about the origin; the
    // anchor the centroid of one of them.
    void makeMesh(std::mt19937 &rng, KaReal x, KaReal y, KaReal z)
    {
        std::vector<meshtest::Point> points;
        std::vector<meshtest::Face> faces;
        meshtest::boxSurface({-x / 2, -y / 2, -z / 2}, {x, y, z}, points, faces);
        mesh_.reset(new meshtest::TestMesh(points, faces));
        mesh_->build();
        geometry_ = mesh_->geometry;
        for (const meshtest::Face &f : faces)
            pieces_.push_back(trianglePiece(mesh_->points[f[0]], mesh_->points[f[1]], mesh_->points[f[2]]));
        const int t = std::uniform_int_distribution<int>(0, 11)(rng);
        anchor_ = pieces_[t].centre;
        normal_ = mesh_->computedNormal(t);
        hasNormal_ = true;
    }

    // A sphere and a box side by side (0.9 m apart); the anchor the sphere's centre.
    void makeComposite(std::mt19937 &rng)
    {
        std::uniform_real_distribution<KaReal> u(0, 1);
        model_ = LokcCompositeModelCreate(2);
        if (!model_)
            return;
        LokcModelSetTransformPtr(model_, tm_);
        const KaReal r = scale_ * (0.2 + 0.3 * u(rng));
        const KaReal bz = scale_ * (0.1 + 0.3 * u(rng)), by = scale_ * (0.1 + 0.3 * u(rng)),
                     bx = scale_ * (0.1 + 0.3 * u(rng));
        Piece s = ballPiece(r), b = boxPiece(lsVec3(bx, by, bz));
        s.local.m[3][0] = -0.45 * scale_;
        b.local.m[3][0] = 0.45 * scale_;
        for (int k = 0; k < 2; ++k) {
            const Piece &p = k == 0 ? s : b;
            std::unique_ptr<Element> e(new Element);
            e->geometry = k == 0 ? LokcSphereCreate(p.r) : LokcBoxCreate(2 * p.h.x, 2 * p.h.y, 2 * p.h.z);
            kcdtest::identity(e->relative);
            kcdtest::identity(e->global);
            e->relative[12] = p.local.m[3][0];
            e->model = LokcModelCreate(e->geometry);
            LokcModelSetTransformPtr(e->model, e->global);
            LokcCompositeModelAddElement(model_, e->model, e->relative);
            elements_.push_back(std::move(e));
        }
        LokcModelSetVelocityPtrs(model_, linear_, angular_);
        pieces_.push_back(s);
        pieces_.push_back(b);
        anchor_ = lsVec3(-0.45 * scale_, 0, 0);
    }

    int type_;
    KaReal scale_ = 1;
    LokcGeometry *geometry_ = nullptr;
    LokcModel *model_ = nullptr;
    KaMatrix4 tm_;
    KaVector3 linear_ = {0, 0, 0};
    KaVector3 angular_ = {0, 0, 0};
    std::vector<Piece> pieces_;
    lsVec3 anchor_{0, 0, 0};
    lsVec3 normal_{0, 0, 1};
    bool hasNormal_ = false;
    std::vector<KaReal> heights_;
    std::unique_ptr<TriangleHost> host_;
    std::unique_ptr<meshtest::TestMesh> mesh_;
    std::vector<std::unique_ptr<Element>> elements_;
};

} // namespace collisiontest

#endif
