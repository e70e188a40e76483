#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/primitives/ixclipsegment.h"
#include "kcd/src/primitives/ixcylindercylinder.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "primitive_pair_support.h"
#include "shape_pair_support.h"

// The pair tests that run for every resting pair in every step read their
// inputs on the way through and call the shared helpers only where those
// report; the cylinder pair's rim polygons come from a table of corners and
// skip chords beyond a cap plane. What those short cuts must not change.

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_pairshortpaths {

namespace {

using kcdtest::Message;
using kcdtest::MessageCapture;
using kcdtest::PlacedModel;

class PairShortPaths : public kcdtest::ShapePairTest {};

// A model without a transform: the pair does not touch, the result is
// cleared and the debug configuration reports the missing transform. A
// pair without request is reported and gets no contacts.
TEST_F(PairShortPaths, MissingTransformOrRequestIsReportedWithoutContacts)
{
    struct Case {
        const char *name;
        LokcGeometry *(*first)();
        LokcGeometry *(*second)();
        const char *context; // the missing request's report
        int touchWithoutRequest;
    } cases[] = {
        {"sphere-plane", [] { return LokcSphereCreate(0.5); }, [] { return LokcPlaneCreate(); }, "SpherePlane", 1},
        {"capsule-capsule", [] { return LokcCapsuleCreate(0.4, 1); }, [] { return LokcCapsuleCreate(0.4, 1); },
         "CapsuleCapsule", 1},
        // The cylinder pair refuses the pair outright.
        {"cylinder-cylinder", [] { return LokcCylinderCreate(0.5, 1); }, [] { return LokcCylinderCreate(0.5, 1); },
         "CylinderCylinder", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        PlacedModel a(k.first()), b(k.second());
        a.at(0.3, 0, 0.2);
        for (int missing = 0; missing < 2; ++missing) {
            kcdtest::PairRun run(a, b);
            ASSERT_EQ(run.run(), 1);
            ASSERT_GT(run.result().contactCount, 0);
            LokcModel *bare = missing == 0 ? run.pair.model1 : run.pair.model2;
            if (std::string(k.name) == "sphere-plane" && missing == 1)
                continue; // a plane without transform is the plane z = 0
            LokcModelSetTransformPtr(bare, nullptr);
            MessageCapture capture;
            LokcIntersect(&run.pair, &run.storage.result);
            EXPECT_EQ(run.result().touch, 0);
            EXPECT_EQ(run.result().contactCount, 0);
            EXPECT_EQ(run.result().groupCount, 0);
            if (KA_DEBUG) {
                EXPECT_EQ(capture.count(Message::kFatal), 1u);
            }
            LokcModelSetTransformPtr(bare, bare == a.model ? a.tm : b.tm);
        }

        kcdtest::PairRun run(a, b);
        run.pair.request = nullptr;
        MessageCapture capture;
        LokcIntersect(&run.pair, &run.storage.result);
        EXPECT_EQ(run.result().touch, k.touchWithoutRequest);
        EXPECT_EQ(run.result().contactCount, 0);
        EXPECT_EQ(run.result().groupCount, 0);
        if (KA_DEBUG) {
            ASSERT_EQ(capture.count(Message::kFatal), 1u);
            EXPECT_NE(capture.all()[0].text.find(k.context), std::string::npos);
        }
    }
}

// The rims' candidates written the plain way: each cap's polygon of 16
// corners from cos and sin, every chord clipped to the other cylinder over
// [-1, 1] as (p + q) / 2 + t (q - p) / 2 and both ends kept; B's rims in A's
// frame, A's in B's frame carried back; then the 24 lowest along n.
std::vector<lsVec3> plainRimCandidates(const lsTransform &T, double rA, double hA, double rB, double hB,
                                       const lsVec3 &n)
{
    std::vector<lsVec3> points;
    auto rims = [&](const lsVec3 &o, const lsVec3 &x, const lsVec3 &y, const lsVec3 &z, double r, double h, double R,
                    double H, bool back) {
        for (int cap = -1; cap <= 1; cap += 2) {
            const lsVec3 centre = o + z * (cap * h);
            for (int k = 0; k < 16; ++k) {
                auto corner = [&](int j) {
                    if (j % 16 == 0)
                        return centre + x * r;
                    const double angle = j * (2 * 3.14159265358979323846 / 16);
                    return centre + x * (r * std::cos(angle)) + y * (r * std::sin(angle));
                };
                const lsVec3 p = corner(k), q = corner(k + 1);
                lsVec3 ends[2], *cursor = ends;
                if (!emitCylinderClipEnds(cursor, (p + q) * 0.5, (q - p) * 0.5, R, H, -1, 1))
                    continue;
                for (lsVec3 &e : ends) {
                    if (back)
                        T.transformPoint(lsVec3(e), e);
                    points.push_back(e);
                }
            }
        }
    };
    rims(T.translation(), T.axis(0), T.axis(1), T.axis(2), rB, hB, rA, hA, false);
    lsVec3 centre, x, y, z;
    T.inverseTransformPoint(lsVec3(0, 0, 0), centre);
    T.inverseRotate(lsVec3(1, 0, 0), x);
    T.inverseRotate(lsVec3(0, 1, 0), y);
    T.inverseRotate(lsVec3(0, 0, 1), z);
    rims(centre, x, y, z, rA, hA, rB, hB, true);
    std::stable_sort(points.begin(), points.end(),
                     [&](const lsVec3 &p, const lsVec3 &q) { return p.dot(n) < q.dot(n); });
    if (points.size() > 24)
        points.resize(24);
    return points;
}

bool lexicographic(const lsVec3 &p, const lsVec3 &q)
{
    return p.x != q.x ? p.x < q.x : p.y != q.y ? p.y < q.y : p.z < q.z;
}

// OverlapCylCyl's candidates for B placed by T in A's frame, against the
// plain construction, as sets, bit for bit.
void expectPlainRimCandidates(const lsTransform &T, double rA, double hA, double rB, double hB)
{
    lsVec3 points[48], *cursor = points, normal;
    KaReal separation, offset;
    uint16_t dims;
    ASSERT_TRUE(OverlapCylCyl(&separation, &normal, &offset, &cursor, &dims, 0.001, rA, hA, rB, hB, T));
    std::vector<lsVec3> got(points, cursor);
    std::vector<lsVec3> want = plainRimCandidates(T, rA, hA, rB, hB, normal);
    ASSERT_EQ(got.size(), want.size());
    ASSERT_GT(got.size(), 2u);
    std::sort(got.begin(), got.end(), lexicographic);
    std::sort(want.begin(), want.end(), lexicographic);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << i;
        EXPECT_EQ(got[i].y, want[i].y) << i;
        EXPECT_EQ(got[i].z, want[i].z) << i;
    }
}

// A wide disc and a tall cylinder whose rims cross (no cap diameter or side
// line of either reaches the other), in both orders: the candidates are
// exactly, bit for bit, the plain construction's.
TEST(RimChords, CandidatesAreThePlainPolygonsClippedBitForBit)
{
    const KaReal discAt[16] = {-0.62707409540922843, 0.1594706160031536,   0.76246127868782543,  0,
                               -0.33755833673577995, 0.82650887818200958,  -0.45048578622026464, 0,
                               -0.70202026193470568, -0.53986312794808544, -0.46445167123742515, 0,
                               -826.27258951192277,  411.75534569405943,   -167.58352742346736,  1};
    const KaReal tallAt[16] = {-0.38015191790881908, -0.83658933733726937, -0.39446520754539971, 0,
                               -0.67565147553130245, -0.040076872878270109, 0.73613105346308616, 0,
                               -0.63164832218776656, 0.54636263133004237,  -0.55000752009721832, 0,
                               -534.10480830259201,  1010.6573123970559,   -895.42747127513223,  1};
    const double disc[2] = {673.115, 14.6135}, tall[2] = {361.235, 142.568};
    for (bool discFirst : {true, false}) {
        SCOPED_TRACE(discFirst ? "disc first" : "disc second");
        const lsTransform T1(discFirst ? discAt : tallAt), T2(discFirst ? tallAt : discAt);
        const double *A = discFirst ? disc : tall, *B = discFirst ? tall : disc;
        lsTransform T;
        T.multiply(T2, T1);
        expectPlainRimCandidates(T, A[0], A[1], B[0], B[1]);
    }
}

// Plates and short cylinders whose rims cross through the other's cap plane
// (placements of a random search where the rims give the candidates and
// chords end just inside a cap plane): no chord that reaches into the other
// cylinder is passed over.
TEST(RimChords, ChordsEndingJustInsideACapPlaneAreKept)
{
    struct Case {
        KaReal T[16]; // B in A's frame
        double rA, hA, rB, hB;
    } cases[] = {
        {{0.77470706564912484, -0.46240947271506588, 0.43128464148019147, 0, 0.082739838585321246,
          0.75033415990760721, 0.65586032627886581, 0, -0.62688362679543441, -0.47241520722677849,
          0.61954886041109158, 0, 0.1340720798581943, -1.1857859410142304, 0.56464043891949511, 1},
         1, 0.070785130458921638, 0.94902043403999614, 0.59015057296591966},
        {{-0.071510275849719029, 0.87178608641085464, -0.48463935043323009, 0, -0.57945127569109167,
          -0.43179307124251798, -0.69122424923241843, 0, -0.81186359663915453, 0.23139525312201195,
          0.53603520153506379, 0, 0.93019829508609675, 1.2355223329155003, -1.0412741918988715, 1},
         1, 0.29124533012488685, 1.2918398751648477, 0.21112553494605946},
    };
    for (const Case &c : cases)
        expectPlainRimCandidates(lsTransform(c.T), c.rA, c.hA, c.rB, c.hB);
}

} // namespace

} // namespace test_pairshortpaths
