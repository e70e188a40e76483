#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "collision_startup.h"
#include "kcd/kcd_pair_contract.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/convex/cxconvex.h"
#include "kcd/src/frame/kcdcompositemodel.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/mesh/heightfieldground.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd_mesh/mesh_test_support.h"
#include "pair_intersect.h"
#include "reference_distance.h"
#include "shape_catalogue.h"

// A height field whose bounds reach below its surface (set at creation) is
// ground there, and a shape lying in that ground overlaps it. The pair tests
// find such a shape by its lowest point against the surface above it. Two
// departures from the rule that "a point beyond the grid makes no contact",
// and from a hull's and a mesh's test by the cell triangles alone, for a
// shape in the ground is an overlap, and missing it a missed overlap:
// - a lowest point beyond the grid gives way to the lowest point of the part
//   of the shape over the grid (a needle or plate longer than the grid, or
//   lying over its edge);
// - a hull and a mesh that no cell triangle touches are held by their lowest
//   point (the hull's support point along the field's down axis, the mesh's
//   lowest vertex) to the surface-depth rule, as the box's deepest corner is.
// The placements below are those the scaled property test found without a
// touch, each overlapping the ground by more than 1 % of the smaller shape.

namespace test_field_ground {

using collisiontest::CollisionModule;
using collisiontest::Piece;

struct GroundCase {
    const char *what;
    int type;          // the shape's geometry type (the pair's first model)
    KaReal size[4];    // box, mesh box: half extents; capsule, cylinder: radius and half length;
                       // composite: its ball's radius and its box's half extents (m)
    KaReal offset;     // composite: ball at -offset, box at +offset along its x axis (m)
    KaReal fatness;    // hull (m)
    int hullCount;     // hull vertices
    KaReal hull[36];   // (m, 3 a vertex)
    KaReal shapeTm[16];
    KaReal fieldScale; // the property test's field: 4 x 4 samples 0.6 s apart from -0.9 s
    KaReal heights[16];
    KaReal fieldTm[16];
    KaReal tolerance;  // each model's (m)
    KaReal extent;     // the smaller shape's reach (m)
};

// A model at the caller's transform with its tolerance set and its bounds
// cached, as the property test prepares it.
void prepare(LokcModel *model, const KaReal *tm, KaReal tolerance)
{
    LokcModelSetTransformPtr(model, const_cast<KaReal *>(tm));
    LokcModelSetContactTolerance(model, tolerance);
    KaVector3 min, max;
    LokcModelComputeAABB(model, min, max);
}

// The shape of a case: its geometry, model and pieces.
struct Shape {
    kcdtest::GeometryPtr geometry;
    std::unique_ptr<meshtest::TestMesh> mesh;
    std::vector<kcdtest::GeometryPtr> elementGeometries;
    std::vector<LokcModel *> elements;
    KaMatrix4 relative[2], global[2];
    LokcModel *model = nullptr;
    std::vector<Piece> pieces;

    explicit Shape(const GroundCase &c)
    {
        const KaReal *s = c.size;
        Piece p;
        switch (c.type) {
        case kLokcGeometryBox:
            geometry.reset(LokcBoxCreate(2 * s[0], 2 * s[1], 2 * s[2]));
            pieces.push_back(collisiontest::boxPiece(lsVec3(s[0], s[1], s[2])));
            break;
        case kLokcGeometryCapsule:
        case kLokcGeometryCylinder:
            geometry.reset(c.type == kLokcGeometryCapsule ? LokcCapsuleCreate(s[0], 2 * s[1])
                                                          : LokcCylinderCreate(s[0], 2 * s[1]));
            pieces.push_back(c.type == kLokcGeometryCapsule ? collisiontest::capsulePiece(s[0], s[1])
                                                            : collisiontest::cylinderPiece(s[0], s[1]));
            break;
        case kLokcGeometryConvex: {
            geometry.reset(LokcuConvexMeshCreateHullFromPoints(c.hull, c.hullCount, c.fatness));
            if (!geometry)
                return;
            p = collisiontest::polytopePiece(CxConvexGetPolyhedron(geometry.get()), c.fatness);
            for (int k = 0; k < c.hullCount; ++k)
                p.radius = std::max(p.radius, lsVec3(c.hull[3 * k], c.hull[3 * k + 1], c.hull[3 * k + 2]).norm());
            p.radius += c.fatness;
            collisiontest::framePolytope(p);
            pieces.push_back(p);
            break;
        }
        case kLokcGeometryTriangleMesh: {
            std::vector<meshtest::Point> corners;
            std::vector<meshtest::Face> faces;
            meshtest::boxSurface({-s[0], -s[1], -s[2]}, {2 * s[0], 2 * s[1], 2 * s[2]}, corners, faces);
            mesh.reset(new meshtest::TestMesh(corners, faces));
            mesh->build();
            for (const meshtest::Face &f : faces)
                pieces.push_back(
                    collisiontest::trianglePiece(mesh->points[f[0]], mesh->points[f[1]], mesh->points[f[2]]));
            break;
        }
        case kLokcGeometryComposite: {
            model = LokcCompositeModelCreate(2);
            Piece ball = collisiontest::ballPiece(s[0]);
            Piece box = collisiontest::boxPiece(lsVec3(s[1], s[2], s[3]));
            ball.local.m[3][0] = -c.offset;
            box.local.m[3][0] = c.offset;
            for (int k = 0; k < 2; ++k) {
                elementGeometries.emplace_back(k == 0 ? LokcSphereCreate(s[0])
                                                      : LokcBoxCreate(2 * s[1], 2 * s[2], 2 * s[3]));
                kcdtest::identity(relative[k]);
                kcdtest::identity(global[k]);
                relative[k][12] = k == 0 ? -c.offset : c.offset;
                elements.push_back(LokcModelCreate(elementGeometries.back().get()));
                LokcModelSetTransformPtr(elements.back(), global[k]);
                LokcModelSetContactTolerance(elements.back(), c.tolerance);
                LokcCompositeModelAddElement(model, elements.back(), relative[k]);
            }
            pieces.push_back(ball);
            pieces.push_back(box);
            break;
        }
        default:
            return;
        }
        if (!model)
            model = LokcModelCreate(mesh ? mesh->geometry : geometry.get());
        prepare(model, c.shapeTm, c.tolerance);
    }
    ~Shape()
    {
        if (model)
            LokcModelDestroy(model);
        for (LokcModel *e : elements)
            LokcModelDestroy(e);
    }
    Shape(const Shape &) = delete;
    Shape &operator=(const Shape &) = delete;
};

// The property test's field of a case: its triangles, and the ground prisms
// below them down to its bounds' bottom.
struct Field {
    std::vector<KaReal> heights;
    kcdtest::GeometryPtr geometry;
    LokcModel *model;
    std::vector<Piece> pieces;

    explicit Field(const GroundCase &c) : heights(c.heights, c.heights + 16)
    {
        const KaReal d = 0.6 * c.fieldScale, x0 = -0.9 * c.fieldScale;
        geometry.reset(LokcRGHeightFieldCreate(heights.data(), 4, 4, d, d, x0, x0));
        auto vertex = [&](int i, int j) { return lsVec3(x0 + i * d, x0 + j * d, heights[i + 4 * j]); };
        const KaReal bottom = *std::min_element(heights.begin(), heights.end()) - 1.5 * d;
        for (bool ground : {false, true})
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    const lsVec3 lower[3] = {vertex(i, j), vertex(i + 1, j), vertex(i, j + 1)};
                    const lsVec3 upper[3] = {vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1)};
                    for (const lsVec3 *t : {lower, upper})
                        pieces.push_back(ground ? collisiontest::groundPrism(t[0], t[1], t[2], bottom)
                                                : collisiontest::trianglePiece(t[0], t[1], t[2]));
                }
        model = LokcModelCreate(geometry.get());
        prepare(model, c.fieldTm, c.tolerance);
    }
    ~Field() { LokcModelDestroy(model); }
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;
};

// Each placement overlaps the field (its ground included) by more than 1 %
// of the smaller shape and got no touch: the box's, capsule's and
// cylinder's lowest points lay beyond the grid, the hulls and meshes met no
// cell triangle, the composite's box lay over the grid's edge. Each now
// touches, with every contact on both surfaces to within its
// separation (a lowest-point contact lies on the surface straight above a
// point of the shape, |separation| away) and none apart by more than the
// tolerance.
TEST(FieldGround, AShapeInAFieldsGroundTouchesItEvenWithItsLowestPointBeyondTheGrid)
{
    CollisionModule module;
    const GroundCase cases[] = {
        {"a box (plate) of scale 0.3 m near-degenerate against a field of scale 0.22 m (seed 116360194)",
         kLokcGeometryBox,
         {0x1.e38accd5ec175p-3, 0x1.b5ca6ee1590e1p-3, 0x1.9c5827db7a2a9p-9, 0},
         0,
         0,
         0,
         {},
         {-0x1.8d313198a2e04p-52, 0x0p+0, 0x1p+0, 0x0p+0,
         0x0p+0, 0x1p+0, 0x0p+0, 0x0p+0,
         -0x1p+0, 0x0p+0, -0x1.8d313198a2e04p-52, 0x0p+0,
         0x1.263e0e47ef98cp-2, 0x1.8a81f737c5946p-5, 0x1.03f8090cab95bp-4, 0x1p+0},
         0x1.bddf69136befap-3,
         {0x1.c6584468b0fe6p-7, 0x1.ba1daf8bd8a5fp-8, 0x1.5afa9c117daaep-6, -0x1.b1b6148ed3a7ep-7,
         0x1.dcc67c2ed3d04p-7, -0x1.703539ee78d3p-7, 0x1.73944bfe84217p-6, -0x1.39832062401a2p-6,
         0x1.b0aa4296da1a9p-8, 0x1.9f184807668b3p-6, -0x1.982801c6380eep-6, -0x1.ea6ab8116242cp-8,
         0x1.28a1aeaef7221p-6, -0x1.78049b3935563p-6, 0x1.a7450af53b78ep-6, 0x1.607cc4f10e73bp-6},
         {0x1p-52, 0x0p+0, -0x1p+0, 0x0p+0,
         0x0p+0, 0x1p+0, 0x0p+0, 0x0p+0,
         0x1p+0, 0x0p+0, 0x1p-52, 0x0p+0,
         0x1.62c4de947bc08p-2, 0x1.295c94f4b4078p-4, 0x1.5b52a6485dcp-4, 0x1p+0},
         0x1.1d5bc85e598f2p-9,
         0.318513},
        {"a box (needle) of scale 15 m penetrating a field of scale 1.5 m (seed 116360404)",
         kLokcGeometryBox,
         {0x1.d642fb4a2f491p-5, 0x1.15eec2fbfc838p-3, 0x1.1182d13dca657p+2, 0},
         0,
         0,
         0,
         {},
         {0x1.dff96c40dd34bp-1, 0x1.fb2929d152c86p-4, 0x1.4d2a3bbd36b88p-2, 0x0p+0,
         -0x1.63b751909bbbep-2, 0x1.93223db6f80a8p-2, 0x1.b3c0f438c5785p-1, 0x0p+0,
         -0x1.740dc65c6be6p-6, -0x1.d25d50799f0f7p-1, 0x1.a5f6403006c6ep-2, 0x0p+0,
         0x1.36ef46f5c7c12p+1, 0x1.c217fc85637b9p-1, -0x1.9eada06b47234p+1, 0x1p+0},
         0x1.84a2494ae880cp+0,
         {0x1.16d8f96d370f9p-3, -0x1.e2ecb8a94a1b6p-4, -0x1.66c3a070c9354p-4, -0x1.0d400bb1fbf4fp-3,
         -0x1.a4c49091333a4p-4, 0x1.61cb6703a34cp-4, 0x1.e6dd9f2d10127p-4, 0x1.2f83b2344c5ecp-4,
         -0x1.c0734afd7d1p-4, -0x1.eadc3437a46c6p-5, 0x1.54bef95ab9b58p-4, -0x1.9d02b560d7f7ep-7,
         -0x1.236d8de678933p-4, -0x1.8adb08429ed8p-4, 0x1.74e939a3762adp-4, 0x1.9b6ed137aedddp-7},
         {0x1.7042d7675fab8p-3, 0x1.f25267c6655ebp-1, -0x1.24640a6a43852p-3, 0x0p+0,
         -0x1.2da7263f2026fp-1, -0x1.3ccec4550ef8p-7, -0x1.9dac2e8af2fa8p-1, 0x0p+0,
         -0x1.9353f983d616p-1, 0x1.d5ce07478954ap-3, 0x1.24b443237cb4ep-1, 0x0p+0,
         0x1.1d7b051f44846p+1, 0x1.3f158a5904ca8p-1, -0x1.689dd5dbd1108p+1, 0x1p+0},
         0x1.f1739103b8f6cp-7,
         2.61611},
        {"a box (needle) of scale 0.23 m near-degenerate against a field of scale 0.23 m (seed 116361203)",
         kLokcGeometryBox,
         {0x1.1747c9a60fe46p-9, 0x1.972778c283738p-10, 0x1.5b3a49a034262p-3, 0},
         0,
         0,
         0,
         {},
         {-0x1p+0, 0x0p+0, -0x1p-51, 0x0p+0,
         0x0p+0, 0x1p+0, 0x0p+0, 0x0p+0,
         0x1p-51, 0x0p+0, -0x1p+0, 0x0p+0,
         -0x1.854b69c09d60ep-3, 0x1.7ab74b7e6ad59p-4, -0x1.299307984157ep-3, 0x1p+0},
         0x1.d93af39468a31p-3,
         {-0x1.9b4ac13a057fdp-6, 0x1.46af8b21b6c25p-6, 0x1.0aa128a81fc95p-6, 0x1.e06bddd67347ep-7,
         -0x1.5f68daf4c20e5p-9, -0x1.eca6126a051bdp-7, 0x1.b0ca5c615e776p-11, 0x1.8afe6369dd513p-6,
         -0x1.7489768bf1b67p-9, -0x1.700678fd81165p-6, -0x1.435c26ebb32b1p-6, 0x1.92839290afd23p-6,
         0x1.8c4559336e35ep-6, -0x1.eb524f96c061dp-7, 0x1.83ec8a542bf51p-6, 0x1.81a2c17e66ba4p-6},
         {0x1p-52, 0x0p+0, -0x1p+0, 0x0p+0,
         0x0p+0, 0x1p+0, 0x0p+0, 0x0p+0,
         0x1p+0, 0x0p+0, 0x1p-52, 0x0p+0,
         -0x1.482b58f104752p-3, 0x1.06567fc7d74c2p-3, -0x1.8d2d6bcb6b402p-3, 0x1p+0},
         0x1.2ede0c87f10c3p-9,
         0.169565},
        {"a box (needle) of scale 18 m penetrating a field of scale 3.7 m (seed 116361640)",
         kLokcGeometryBox,
         {0x1.8f28bbf8de383p-5, 0x1.7095085d6c12cp-3, 0x1.2da632598698ap+3, 0},
         0,
         0,
         0,
         {},
         {0x1.c96a448bb69bfp-1, 0x1.4c550a6abdb0cp-2, 0x1.3e256bd4a0e2ep-2, 0x0p+0,
         0x1.7f12b96e823ap-2, -0x1.3c297e36e867p-3, -0x1.d432f413ed22fp-1, 0x0p+0,
         -0x1.fd932c053ed9dp-3, 0x1.ddcad043bad63p-1, -0x1.098d365bcc274p-2, 0x0p+0,
         -0x1.cdfdec57286c4p+2, -0x1.2dfeb584de845p+2, -0x1.42121c1d005fap+2, 0x1p+0},
         0x1.d47584ecf7336p+1,
         {0x1.5e9f3a6f3f5eep-2, -0x1.c134fe9f09e05p-3, -0x1.932b8f7fcc153p-4, 0x1.0d8980b02d9dep-2,
         -0x1.acff674c74c0ap-4, 0x1.c8afc8ccfeba5p-3, 0x1.691bc251c868p-5, 0x1.7bfcf33f15734p-3,
         0x1.86fd921e5daf8p-3, 0x1.ece6f4cf21506p-5, 0x1.df190aae1c81ap-3, -0x1.adec5e745ea8p-2,
         -0x1.164712bfaf918p-6, 0x1.3729dc744f814p-5, 0x1.2f86699080d92p-3, 0x1.29b64cda0161bp-2},
         {0x1.7e9e947ff48c6p-2, -0x1.3f419332efa58p-2, -0x1.bf48d80e5a646p-1, 0x0p+0,
         -0x1.0e39b7e2b78eap-3, 0x1.d4293003c7403p-1, -0x1.87f24f73ade31p-2, 0x0p+0,
         0x1.d615fba13b42ap-1, 0x1.087c8276051afp-2, 0x1.33bbd6cc0704p-2, 0x0p+0,
         -0x1.c0417b852de2ep+2, -0x1.37e39b4c84d98p+2, -0x1.067b7a65915a4p+2, 0x1p+0},
         0x1.2bd0551289ba8p-5,
         6.14304},
        {"a composite (needle) of scale 7.5 mm penetrating a field of scale 2 mm (seed 1619757935)",
         kLokcGeometryComposite,
         {0x1.c36a7e73bb99ap-9, 0x1.2f9144f3abe8p-9, 0x1.28e661f95033dp-9, 0x1.e104806e0393ep-10},
         0x1.bbe4f7249ee0ep-9,
         0,
         0,
         {},
         {-0x1.83992a8221588p-2, 0x1.c6d6b35097593p-1, -0x1.0a23ecffc7844p-2, 0x0p+0,
         -0x1.5c93087570511p-1, -0x1.3b4a612143b5p-4, 0x1.74f179365c98bp-1, 0x0p+0,
         0x1.411045c6223bap-1, 0x1.cf84ef09e89eap-2, 0x1.44937cae0f9e4p-1, 0x0p+0,
         -0x1.e87bc1c1c0bddp-10, 0x1.23fa0db71924cp-8, 0x1.8ad6216a56845p-8, 0x1p+0},
         0x1.0b19f3254a089p-9,
         {0x1.077111c7ecd89p-14, 0x1.c1603542d9c38p-16, 0x1.1a1aafe7c082p-13, 0x1.481ef9ab3bbe2p-15,
         0x1.9af9a1887136ep-13, 0x1.8e161be17f43ep-14, -0x1.62f4030be0223p-15, -0x1.ed0d6f799101fp-15,
         -0x1.e920047987af6p-15, -0x1.541784240783bp-13, -0x1.e063596505f5bp-13, 0x1.5eec0d093da46p-13,
         0x1.6009491c8ba5bp-17, -0x1.ef0c3b1e0a201p-15, -0x1.2bed73de57afp-13, 0x1.e1a5d49275718p-14},
         {-0x1.6dff5a9d78374p-1, -0x1.fc77eefd558c3p-2, -0x1.f833977e7f59cp-2, 0x0p+0,
         0x1.656e497e4bfa4p-1, -0x1.dcfcfcef2167cp-2, -0x1.1666f5282420fp-1, 0x0p+0,
         0x1.4cf68bb7276c4p-5, -0x1.7701899d6d93bp-1, 0x1.5bf7b2d010c89p-1, 0x0p+0,
         -0x1.2ad3a555e10c6p-10, 0x1.90301648b35e6p-9, 0x1.254c3924b29d4p-9, 0x1p+0},
         0x1.55e3c6962152ap-16,
         0.00331584},
        {"a capsule (needle) of scale 0.38 m penetrating a field of scale 0.078 m (seed 4125065868)",
         kLokcGeometryCapsule,
         {0x1.08b7198a27441p-10, 0x1.b1cb4a0ddaaa9p-4, 0, 0},
         0,
         0,
         0,
         {},
         {0x1.609969574d74ep-2, 0x1.3db8744b507c1p-2, -0x1.c5ae2b3202632p-1, 0x0p+0,
         0x1.82eb55243f4bcp-1, 0x1.dfaddc51198ecp-2, 0x1.d4ad3b971a474p-2, 0x0p+0,
         0x1.1d3ac684749a2p-1, -0x1.a789b73d7833ap-1, -0x1.2bb9df750302p-4, 0x0p+0,
         -0x1.a66f3836a1b5cp-4, -0x1.ff339ef530bdep-4, 0x1.b040642aafcap-4, 0x1p+0},
         0x1.3e24b33ac3fddp-4,
         {0x1.2a536d1d7ecfap-7, 0x1.52d74098d10a1p-8, 0x1.37e9945f96993p-9, -0x1.2c16aaf652be2p-7,
         -0x1.289c181f0365fp-8, 0x1.008bb67819cf7p-7, -0x1.29a2c44880984p-9, -0x1.746515e57a0afp-10,
         -0x1.fdefebbbed1d6p-11, -0x1.22533d95f7ebp-7, 0x1.224c62f6c066fp-7, 0x1.8aa04dee7dd51p-10,
         0x1.2d1abdcef41eap-7, 0x1.f06f3f15656dp-8, 0x1.f30b0ba2a462bp-8, 0x1.382a428b7f5ddp-12},
         {-0x1.df5c405bb1a6ep-1, 0x1.0275fddf17df5p-2, 0x1.f48392174ca34p-3, 0x0p+0,
         -0x1.18bef28d69c71p-2, -0x1.eb746395a8edp-1, -0x1.e320cff6c8486p-5, 0x0p+0,
         0x1.c1f197d70c156p-3, -0x1.f49cbd6c1195dp-4, 0x1.ef8e2a9f1044bp-1, 0x0p+0,
         -0x1.81b9a515f3af3p-4, -0x1.d5b77e0588282p-4, 0x1.140502285a911p-3, 0x1p+0},
         0x1.9739375575bfcp-11,
         0.106917},
        {"a capsule (needle) of scale 100 m penetrating a field of scale 18 m (seed 4125065926)",
         kLokcGeometryCapsule,
         {0x1.0a43e706e596fp-1, 0x1.311b66473d85fp+6, 0, 0},
         0,
         0,
         0,
         {},
         {-0x1.c80504834729p-2, -0x1.322b5ebb0f9f1p-1, 0x1.553297b3cf2eep-1, 0x0p+0,
         0x1.af282cfdab387p-1, -0x1.b805d4a5ca58p-6, 0x1.13c98a05198d5p-1, 0x0p+0,
         -0x1.3781ea10a623dp-2, 0x1.9a23f60c723b7p-1, 0x1.07f32e8e95a18p-1, 0x0p+0,
         -0x1.2b78613545649p+2, 0x1.46d03397f642fp+5, 0x1.e74391710f119p+1, 0x1p+0},
         0x1.1e36ab4a41e69p+4,
         {-0x1.cabb0019f8662p-2, -0x1.138ce23537d73p+0, -0x1.b404ebb94ae2bp+0, -0x1.6718bf4cac9cbp-1,
         0x1.4f19c8ec0a242p+0, -0x1.2682d9bf4c1edp+0, 0x1.5bc8466d0d70bp+0, 0x1.1140d28b53066p+1,
         -0x1.da4caccb7cf62p+0, -0x1.302b8bd4e0debp-1, 0x1.1a46a2e6bd7dap+0, 0x1.9a5a8de8eb694p+0,
         -0x1.76d8274de761cp-1, -0x1.ff108353093c1p+0, -0x1.27ef0506b3737p+0, -0x1.2234a59e47858p+0},
         {0x1.0aad00857376ep-2, -0x1.8c873346469ecp-1, -0x1.272dbdbdcf44bp-1, 0x0p+0,
         0x1.13f31996126eep-1, -0x1.83e804549cf5p-2, 0x1.8132d9831f39p-1, 0x0p+0,
         -0x1.9a2476c93ecb9p-1, -0x1.036801e943816p-1, 0x1.466879c68da7cp-2, 0x0p+0,
         -0x1.7f34131c2cdd8p+2, 0x1.19a1ca090cbefp+5, 0x1.036c03f2a0ba8p+2, 0x1p+0},
         0x1.6e5a74d9edf3fp-3,
         30.2793},
        {"a cylinder (needle) of scale 1.6 m penetrating a field of scale 0.24 m (seed 2192279961)",
         kLokcGeometryCylinder,
         {0x1.f2c757b93748cp-7, 0x1.a160f63aac562p-2, 0, 0},
         0,
         0,
         0,
         {},
         {-0x1.f3653215275c8p-3, 0x1.b5b02a70fb21ap-1, 0x1.d4fb3427854a4p-2, 0x0p+0,
         0x1.1456cbb54ee2ep-1, 0x1.0621b7d464f74p-1, -0x1.5626cd5f2bfecp-1, 0x0p+0,
         -0x1.9c8b8f1eb89e8p-1, 0x1.5906c90b8fb7cp-4, -0x1.2c26949978376p-1, 0x0p+0,
         -0x1.96b936a2d93f8p-8, -0x1.06f36a703f8fdp-3, -0x1.eb742e6d260abp-2, 0x1p+0},
         0x1.e329bb9752df3p-3,
         {-0x1.5501e71eaffacp-6, 0x1.4259c074977e9p-7, -0x1.01ce0f5eab4ffp-7, -0x1.5c9306617e161p-6,
         0x1.757548de7fd23p-7, 0x1.f7fc7287bda9fp-7, 0x1.41ba6018651f8p-10, 0x1.186d0b4800e63p-6,
         -0x1.1e99e2f17a27ep-6, 0x1.730e39905dcffp-6, 0x1.3c388ff9f7cb3p-7, 0x1.5796546e0b999p-9,
         -0x1.486e9475de0d8p-6, 0x1.0706e3c6ed9d5p-10, -0x1.54a1bdd412059p-6, -0x1.16ba24ce4339cp-6},
         {0x1.6602ee2050337p-1, -0x1.6418ff0965412p-3, -0x1.6307bca91a128p-1, 0x0p+0,
         0x1.65c86613ae8c2p-1, -0x1.3a90d46bd2eap-5, 0x1.6db78e19ef06ep-1, 0x0p+0,
         -0x1.34e3869f81ff2p-3, -0x1.f7d14b04e3302p-1, 0x1.83b31479fcd4p-4, 0x0p+0,
         -0x1.59d7f2e4e0a54p-4, -0x1.5b8201585ce3p-3, -0x1.d12674e6871e1p-2, 0x1p+0},
         0x1.35396dd17cb7dp-9,
         0.387384},
        {"a cylinder (needle) of scale 59 m near-degenerate against a field of scale 26 m (seed 2192278465)",
         kLokcGeometryCylinder,
         {0x1.6beaadac7bda4p-1, 0x1.97f550b03e931p+4, 0, 0},
         0,
         0,
         0,
         {},
         {-0x1p+0, 0x1.1a62633145c07p-53, 0x0p+0, 0x0p+0,
         0x1.1a62633145c07p-105, 0x1p-52, -0x1p+0, 0x0p+0,
         -0x1.1a62633145c07p-53, -0x1p+0, -0x1p-52, 0x0p+0,
         -0x1.637cf325d0f43p+4, 0x1.a8a8839e7075fp+2, 0x1.59b71b5bcaadep+5, 0x1p+0},
         0x1.a3c255455b5cbp+4,
         {0x1.4970a6429ad69p+0, 0x1.465a89a3abd31p+0, -0x1.b2fa97f1e24c6p-2, -0x1.761aab28f394cp+1,
         -0x1.46cc4e2f5a3f9p+1, 0x1.8532b4ed583f6p+0, 0x1.de4cdc10d1aeap-3, 0x1.918011ce56e76p+1,
         0x1.08b958700ccbbp+1, 0x1.637da4796fa67p+0, -0x1.5fbccaa40614dp+1, 0x1.29bf195b25b0ep+1,
         0x1.5d15d77e99bd7p+1, 0x1.c41eebabffee2p+0, -0x1.a3acf9115ad27p-1, -0x1.d5b45db9f1decp-1},
         {-0x1p+0, 0x1.1a62633145c07p-53, 0x0p+0, 0x0p+0,
         -0x1.1a62633145c07p-53, -0x1p+0, 0x0p+0, 0x0p+0,
         0x0p+0, 0x0p+0, 0x1p+0, 0x0p+0,
         -0x1.0e2325e74cf96p+4, 0x1.9bb26ee7aa068p+2, 0x1.807c9253cb9e9p+5, 0x1p+0},
         0x1.0ca5554b1bc07p-2,
         25.5073},
        {"a hull (needle) of scale 1.2 m near-degenerate against a field of scale 0.19 m (seed 1762885668)",
         kLokcGeometryConvex,
         {0, 0, 0, 0},
         0,
         0x0p+0,
         12,
         {0x1.97c6b1cb5d45dp-3, -0x1.ebb73e0ec7b89p-9, 0x1.fe7c490b243c4p-8,
         0x0p+0, 0x0p+0, 0x1.2025fa600ef6fp-7,
         -0x1.dc389b2a56493p-3, -0x1.3df7eb6754402p-7, 0x1.4965ea1b2aebep-8,
         0x0p+0, -0x1.cc7f00b27558ep-7, 0x0p+0,
         -0x1.0c8fb7df5394p-1, 0x0p+0, 0x0p+0,
         0x0p+0, 0x0p+0, -0x1.2025fa600ef6fp-7,
         0x1.e472653771b89p-2, 0x1.72ee4e8a75f02p-8, -0x1.6773860a6d435p-10,
         0x1.58a036bc47d09p-2, 0x1.2d12c50bde25bp-7, 0x1.ce4b4d69dcf6fp-9,
         0x0p+0, 0x1.cc7f00b27558ep-7, 0x0p+0,
         -0x1.41d99bceb2703p-4, 0x1.aa6e652a69d97p-7, -0x1.8f5441c9d93bfp-9,
         0x1.d1731cdc69519p-2, 0x1.0d7a6c346737ap-8, -0x1.d1fedc3bb229ep-9,
         0x1.0c8fb7df5394p-1, 0x0p+0, 0x0p+0},
         {0x1p-52, 0x1p+0, 0x0p+0, 0x0p+0,
         -0x1p+0, 0x1p-52, 0x0p+0, 0x0p+0,
         0x0p+0, 0x0p+0, 0x1p+0, 0x0p+0,
         0x1.643914b73197p-2, -0x1.272d176c0b301p-2, -0x1.ec54fb61a5eap-3, 0x1p+0},
         0x1.807d9b8f0c8b6p-3,
         {0x1.a35e02dd3424p-10, -0x1.20d25b851470ep-7, 0x1.85cac109bd3a1p-8, 0x1.de65398edaa37p-8,
         0x1.2f19bf162482bp-6, -0x1.2eddbb0001658p-10, 0x1.7476e3dd521b2p-7, -0x1.42bb1cb642c08p-7,
         -0x1.51c7f895e8fb8p-6, -0x1.1bbae5ae04272p-7, -0x1.42831beaabd2ap-6, 0x1.0266b2278cfa7p-7,
         -0x1.0341c342b013ep-9, 0x1.97a46a00c8ee6p-7, 0x1.e9bfc7e8eeefap-7, -0x1.9ad46017ab761p-8},
         {0x1p-52, 0x1p+0, 0x0p+0, 0x0p+0,
         -0x1p+0, 0x1p-52, 0x0p+0, 0x0p+0,
         0x0p+0, 0x0p+0, 0x1p+0, 0x0p+0,
         0x1.4eba32f41eddep-2, -0x1.13cdac330bb72p-2, -0x1.b3cd2a7d70145p-3, 0x1p+0},
         0x1.ec25e5d5d29dfp-10,
         0.298621},
        {"a hull (plate) of scale 20 m near-degenerate against a field of scale 33 m (seed 1762886543)",
         kLokcGeometryConvex,
         {0, 0, 0, 0},
         0,
         0x1.42e729f38684fp-6,
         12,
         {-0x1.71a4454b21669p+3, 0x1.67c1056e25ddap-1, 0x1.509a8d0f91903p-5,
         0x1.a43d8c96c174ap-1, -0x1.06b4f930837a3p+2, 0x1.d8558c1288aecp-4,
         0x0p+0, 0x1.47ff7e58cbc7p+3, 0x0p+0,
         0x0p+0, 0x0p+0, 0x1.026dd707bcc8ep-3,
         0x1.87faf947861b9p+3, 0x0p+0, 0x0p+0,
         0x1.0329c7672903ap+2, 0x1.3451c4e07bedep+3, -0x1.5c9d63de9e8a6p-7,
         -0x1.21962792c8fc8p+2, -0x1.c3fa567ffab29p+2, -0x1.424be7efdc3d4p-4,
         0x0p+0, 0x0p+0, -0x1.026dd707bcc8ep-3,
         -0x1.87faf947861b9p+3, 0x0p+0, 0x0p+0,
         -0x1.3540795764e5ep+3, -0x1.33c0a0c5df1e8p+1, 0x1.25897a39172bbp-4,
         0x0p+0, -0x1.47ff7e58cbc7p+3, 0x0p+0,
         0x1.3fa2b0c4caaf8p+3, -0x1.eded299130bb2p+0, -0x1.1aeb774f1fa55p-4},
         {-0x1p-52, 0x0p+0, 0x1p+0, 0x0p+0,
         -0x1.1a62633145c07p-53, -0x1p+0, -0x1.1a62633145c07p-105, 0x0p+0,
         0x1p+0, -0x1.1a62633145c07p-53, 0x1p-52, 0x0p+0,
         -0x1.abdec9670f135p+2, -0x1.6717d74ce6555p+3, 0x1.83192b0db9ecap+4, 0x1p+0},
         0x1.069fe179e6b62p+5,
         {-0x1.c6eb171ecf232p-3, -0x1.894060720088p-3, 0x1.19f963cbc5719p+1, 0x1.f4a993beada4fp+0,
         -0x1.56feb3a45bfd4p-4, -0x1.1c78d88fef00cp+0, 0x1.1da13e45ea5a7p-1, -0x1.219251d8937acp+1,
         -0x1.2c15f19732b6fp-3, -0x1.500939bd88b94p+1, -0x1.4f1a337464c8cp-1, 0x1.619ed6bc2c5b6p+0,
         0x1.2ab7253d716ddp-1, -0x1.726eb406ebf22p+0, 0x1.ccdf3431546ecp+0, 0x1.e2d979e977f18p+0},
         {-0x1p-52, 0x0p+0, 0x1p+0, 0x0p+0,
         0x0p+0, 0x1p+0, 0x0p+0, 0x0p+0,
         -0x1p+0, 0x0p+0, -0x1p-52, 0x0p+0,
         -0x1.8ff0cf19e4802p+3, -0x1.0a7f279aac148p+4, 0x1.b7a6eba86501ap+4, 0x1p+0},
         0x1.93a0f47068263p-3,
         12.2691},
        {"a mesh box (needle) of scale 12 m near-degenerate against a field of scale 3.3 m (seed 3838804182)",
         kLokcGeometryTriangleMesh,
         {0x1.69f1f285611a3p-4, 0x1.f28343be37804p-4, 0x1.e73a5ca6a0d68p+2, 0},
         0,
         0,
         0,
         {},
         {0x1p-52, 0x0p+0, -0x1p+0, 0x0p+0,
         0x0p+0, 0x1p+0, 0x0p+0, 0x0p+0,
         0x1p+0, 0x0p+0, 0x1p-52, 0x0p+0,
         -0x1.210ee90e02feap+0, 0x1.60e3d1cb12692p-1, 0x1.4f5b9fa8720c2p+2, 0x1p+0},
         0x1.ab126e0fd88e5p+1,
         {0x1.6fd39ef4e730fp-2, -0x1.27e02111f64f6p-2, 0x1.49e7a627314e1p-2, 0x1.8fc03ed34852dp-2,
         0x1.f394b77c04ac3p-7, -0x1.4d35844a7770cp-4, 0x1.62781bf8a0995p-4, 0x1.5c8d15006d025p-2,
         0x1.ec5391da0d9f9p-3, -0x1.d0ffac4adb91bp-4, 0x1.6dab4aae428e3p-2, -0x1.605cd5d1f051dp-4,
         -0x1.307b602595675p-3, -0x1.5690592f3f3d3p-3, 0x1.f5bb1595d0d28p-4, -0x1.ab3b3a5a8ff46p-5},
         {0x1p-52, 0x1p+0, 0x0p+0, 0x0p+0,
         -0x1p+0, 0x1p-52, 0x0p+0, 0x0p+0,
         0x0p+0, 0x0p+0, 0x1p+0, 0x0p+0,
         -0x1.9917dab4cf3abp+1, 0x1.7aab5f1b20bdp-2, 0x1.5fd4c5ef7735bp+2, 0x1p+0},
         0x1.115379a3bdcbcp-5,
         5.36194},
        {"a mesh box (needle) of scale 0.039 m penetrating a field of scale 0.025 m (seed 3838804503)",
         kLokcGeometryTriangleMesh,
         {0x1.6e97ee9bf83e9p-13, 0x1.c41ad8794d957p-12, 0x1.46237bebda3ffp-6, 0},
         0,
         0,
         0,
         {},
         {0x1.5f072bae693bap-1, 0x1.a865b77e2f1d3p-3, 0x1.654ddddf7d2dbp-1, 0x0p+0,
         -0x1.224f1433f4e02p-2, -0x1.9d276eea8cbdp-1, 0x1.0949d3a98e476p-1, 0x0p+0,
         0x1.574c4a2992584p-1, -0x1.1b2df8e38318ep-1, -0x1.fa5bd94ee4e97p-2, 0x0p+0,
         -0x1.673b2dace1869p-5, 0x1.04ff7c803ec2dp-6, 0x1.20ee24b00d824p-6, 0x1p+0},
         0x1.9506b9f8e3eddp-6,
         {-0x1.0f0ceca5194e6p-9, -0x1.6c3534abf54a4p-10, 0x1.8b27d85988be7p-10, -0x1.70a1625d367dep-11,
         -0x1.f134049b81092p-13, -0x1.0c351272a0959p-9, 0x1.1e2dd04e6b303p-10, -0x1.98be69e7877f3p-10,
         -0x1.12520ce67eb8fp-9, -0x1.94a2b5082a395p-10, -0x1.bb2ce5b37aefp-10, 0x1.ac20ad6a5df43p-11,
         0x1.86b89cd9212a4p-11, 0x1.6e875eb0fea8fp-11, -0x1.82d742d00b66cp-9, -0x1.f35431b309f47p-10},
         {0x1.8bba2d60a358p-3, -0x1.f4dbd9256cc76p-1, -0x1.3586b88d8f41p-4, 0x0p+0,
         0x1.168c436df9ccep-1, 0x1.5e0a734dede8p-3, -0x1.a4975e7745341p-1, 0x0p+0,
         0x1.a20d56ac41645p-1, 0x1.e1c27d7b1a55p-4, 0x1.21655a8774535p-1, 0x0p+0,
         -0x1.efca62b411b19p-6, 0x1.0ccaee3b2e8e2p-6, 0x1.68b90f3dab9fap-6, 0x1p+0},
         0x1.03378143213c1p-12,
         0.035967}
    };
    for (const GroundCase &c : cases) {
        SCOPED_TRACE(c.what);
        Shape shape(c);
        Field field(c);
        ASSERT_NE(shape.model, nullptr);
#ifndef ZK_DEBUG
        // The overlap's measure (thousands of search directions a pair of
        // pieces) in the release configuration only.
        EXPECT_GT(collisiontest::modelOverlap(shape.pieces, c.shapeTm, field.pieces, c.fieldTm, 0.01 * c.extent),
                  0.01 * c.extent);
#endif
        collisiontest::Intersect run(shape.model, field.model, 16);
        const LokcIntersectResult &r = run.result();
        EXPECT_EQ(r.touch, 1);
        EXPECT_GT(r.contactCount, 0);
        kcdtest::ContractOptions sideless;
        sideless.checkNormalSide = false;
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, r, sideless));
        const KaReal size = 4 * std::max(c.fieldScale, c.extent);
        for (int i = 0; i < r.contactCount; ++i) {
            SCOPED_TRACE(i);
            const LokcContact &k = r.contacts[i];
            EXPECT_LE(k.separation, 2 * c.tolerance);
            const KaReal allowed = std::fabs(k.separation) + 1e-6 * size;
            EXPECT_LE(collisiontest::modelSurfaceDistance(shape.pieces, c.shapeTm, k.position), allowed);
            EXPECT_LE(collisiontest::modelSurfaceDistance(field.pieces, c.fieldTm, k.position), allowed);
        }
    }
}

// The lowest point over a 2 m x 1 m grid (x 0..2, y 0..1) of shapes whose
// own lowest point lies beyond its border x = 2, against the analytic
// answer. A plank, a capsule and a cylinder sloping down towards +x at
// angle theta through the border plane, their axes in the plane y = 0.4:
// - the plank's bottom face meets the border plane in a line of slope
//   theta's, so the lowest point over the grid is on that line at x = 2;
// - the capsule's and the cylinder's sides cut the border plane in an
//   ellipse whose vertical half axis is r / cos(theta), the lowest point
//   over the grid the ellipse's bottom, r / cos(theta) below the axis there.
// A ball beyond the border reaches over it by sqrt(r^2 - D^2) below its
// centre at horizontal distance D; a shape wholly beyond the border has no
// part over the grid.
TEST(FieldGround, TheLowestPointOverTheGridOfAShapeBeyondItsBorderIsOnTheBorder)
{
    CollisionModule module;
    std::vector<KaReal> heights(9, 0);
    kcdtest::GeometryPtr field(LokcRGHeightFieldCreate(heights.data(), 3, 3, 1.0, 0.5, 0, 0));
    const LokcGridRect rect(static_cast<LokcRGHeightField *>(field.get()));
    const KaReal theta = 0.3, c = std::cos(theta), s = std::sin(theta);
    const lsVec3 axis(c, 0, -s); // down the slope towards +x
    const lsVec3 centre(1.6, 0.4, -0.5);
    // The axis' height at the border x = 2.
    const KaReal atBorder = centre.z - (2 - centre.x) * s / c;
    lsVec3 p;

    // A plank of half extents (1, 0.2, 0.1) along the slope.
    lsTransform plank;
    plank.setIdentity();
    plank.m[0][0] = c, plank.m[0][2] = -s; // its x axis down the slope
    plank.m[2][0] = s, plank.m[2][2] = c;  // its z axis
    plank.m[3][0] = centre.x, plank.m[3][1] = centre.y, plank.m[3][2] = centre.z;
    ASSERT_TRUE(LokcBoxLowestOverGrid(plank, lsVec3(1, 0.2, 0.1), rect, &p));
    // The bottom face's lower edge line: centre - 0.1 z' + t x', at x = 2.
    const KaReal t = (2 - centre.x + 0.1 * s) / c;
    EXPECT_NEAR(p.x, 2, 1e-12);
    EXPECT_NEAR(p.z, centre.z - 0.1 * c - t * s, 1e-12);
    EXPECT_GE(p.y, 0.2 - 1e-12);
    EXPECT_LE(p.y, 0.6 + 1e-12);

    // A capsule of radius 0.15 and half length 1 on the same axis.
    ASSERT_TRUE(LokcCapsuleLowestOverGrid(centre + axis, centre - axis, 0.15, rect, &p));
    EXPECT_NEAR(p.x, 2, 1e-12);
    EXPECT_NEAR(p.y, 0.4, 1e-6);
    EXPECT_NEAR(p.z, atBorder - 0.15 / c, 1e-9);

    // A cylinder of the same radius and half height: within the inscribed
    // 24-gon's r (1 - cos(pi / 24)) above the answer, never below it.
    ASSERT_TRUE(LokcCylinderLowestOverGrid(centre, axis, 0.15, 1, rect, &p));
    EXPECT_LE(p.x, 2);
    EXPECT_GE(p.z, atBorder - 0.15 / c - 1e-12);
    EXPECT_LE(p.z, atBorder - 0.15 / c + 0.15 * (1 - std::cos(3.14159265358979 / 24)));

    // A ball of radius 0.5 centred 0.3 beyond the border.
    ASSERT_TRUE(LokcSphereLowestOverGrid(lsVec3(2.3, 0.5, 1), 0.5, rect, &p));
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, 0.5);
    EXPECT_NEAR(p.z, 1 - 0.4, 1e-12);

    // Shapes wholly beyond the border.
    plank.m[3][0] = 4;
    EXPECT_FALSE(LokcBoxLowestOverGrid(plank, lsVec3(1, 0.2, 0.1), rect, &p));
    EXPECT_FALSE(LokcCapsuleLowestOverGrid(lsVec3(2.2, 0, 0), lsVec3(3, 1, 0), 0.15, rect, &p));
    EXPECT_FALSE(LokcCylinderLowestOverGrid(lsVec3(3, 0.5, 0), axis, 0.15, 0.5, rect, &p));
    EXPECT_FALSE(LokcSphereLowestOverGrid(lsVec3(2.3, -0.3, 0), 0.4, rect, &p)); // 0.42 from the corner
}

} // namespace test_field_ground
