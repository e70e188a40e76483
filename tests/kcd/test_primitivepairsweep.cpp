#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "primitive_overlap_oracle.h"
#include "shape_pair_support.h"

// Seeded sweeps of the pair tests between boxes, cylinders and capsules over
// random shapes (regular, needles, plates; 1 mm to 1 km) and placements
// (coincident centres, overlapping, one shape's centre inside the other, one
// shape small and deep inside the other), both argument orders, held to an
// independent oracle: a pair overlapping by more than 1 % of the smaller
// shape's size touches, a pair farther apart than the tolerance does not,
// both orders agree on touch, and every contact lies within |separation| of
// both surfaces (plus 1e-6 of their size for rounding).

namespace test_primitivepairsweep {

namespace {

using kcdtest::OracleSolid;
using kcdtest::PlacedModel;

#ifdef ZK_DEBUG
const int kPlacements = 150;
#else
const int kPlacements = 1500;
#endif

struct Figures {
    int placements = 0;
    int overlaps = 0;       // placements the oracle finds overlapping by more than 1 %
    int misses = 0;         // of those, placements where an order reports no touch
    int falseTouches = 0;   // touch reported for solids apart
    int offSurface = 0;     // placements with a contact off a surface
    int disagreements = 0;  // the two orders disagree on touch
    std::string first;      // the first fault met, for the message
};

class PrimitivePairSweep : public kcdtest::ShapePairTest {
protected:
    std::mt19937 rng_;

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

    // A random solid of the kind: regular, a needle or a plate, of size s.
    OracleSolid shape(OracleSolid::Kind kind, double s)
    {
        OracleSolid o;
        o.kind = kind;
        const int form = static_cast<int>(uniform(0, 3));
        const double thin = s * std::pow(10.0, uniform(-3, -1.5));
        switch (kind) {
        case OracleSolid::kBox: {
            o.h.set(s * uniform(0.3, 1), s * uniform(0.3, 1), s * uniform(0.3, 1));
            const int k = static_cast<int>(uniform(0, 3));
            if (form == 1) {
                o.h.set(thin, thin, thin);
                o.h[k] = s;
            } else if (form == 2) {
                o.h[k] = thin;
            }
            break;
        }
        case OracleSolid::kCylinder:
            o.r = form == 1 ? thin : s * uniform(0.3, 1);
            o.half = form == 2 ? thin : s * uniform(0.3, 1);
            break;
        default:
            o.r = form == 1 ? thin : s * uniform(0.2, 0.6);
            o.half = form == 1 ? s : s * uniform(0.1, 1);
            break;
        }
        return o;
    }

    LokcGeometry *geometry(const OracleSolid &o)
    {
        switch (o.kind) {
        case OracleSolid::kBox:
            return box(o.h.x, o.h.y, o.h.z);
        case OracleSolid::kCylinder:
            return cylinder(o.r, o.half);
        default:
            return capsule(o.r, o.half);
        }
    }

    void place(PlacedModel &m, OracleSolid &o, const lsVec3 &centre)
    {
        kcdtest::randomRigid(rng_, m.tm);
        m.at(centre.x, centre.y, centre.z);
        o.T = lsTransform(m.tm);
        LokcModelSetContactTolerance(m.model, 0);
    }

    // Runs (first, second); true when it touches. Sets `off` when a contact
    // lies off a surface.
    bool run(PlacedModel &first, const OracleSolid &a, PlacedModel &second, const OracleSolid &b, bool *off)
    {
        const int touch = intersect(first, second);
        if (!kcdtest::ContactsOnBothSurfaces(result(), a, b))
            *off = true;
        return touch != 0;
    }

    Figures sweep(OracleSolid::Kind kindA, OracleSolid::Kind kindB, unsigned seed, int count)
    {
        rng_.seed(seed);
        Figures f;
        for (int round = 0; round < count; ++round) {
            const double sA = std::pow(10.0, uniform(-3, 3));
            const int placement = static_cast<int>(uniform(0, 4));
            // Placement 3: the second shape a hundredth to a tenth as large.
            const double sB = placement == 3 ? sA * std::pow(10.0, uniform(-2, -1)) : sA * std::pow(10.0, uniform(-1, 1));
            OracleSolid a = shape(kindA, sA), b = shape(kindB, sB);
            PlacedModel ma(geometry(a)), mb(geometry(b));
            place(ma, a, lsVec3(uniform(-2, 2), uniform(-2, 2), uniform(-2, 2)) * sA);
            lsVec3 centre = a.T.translation();
            if (placement == 1) {
                const double reach = 0.9 * (a.boundingRadius() + b.boundingRadius());
                centre = centre + lsVec3(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)) * reach;
            } else if (placement >= 2) {
                centre = a.sample(rng_);
            }
            place(mb, b, centre);

            const double size = std::min(a.boundingRadius(), b.boundingRadius());
            const double distance = kcdtest::OracleDistance(a, b);
            const double depth = kcdtest::OracleDepth(a, b, rng_);
            bool off = false;
            const bool ab = run(ma, a, mb, b, &off);
            const bool ba = run(mb, b, ma, a, &off);

            ++f.placements;
            std::string fault;
            if (depth > 0.01 * size) {
                ++f.overlaps;
                if (!ab || !ba) {
                    ++f.misses;
                    fault = "miss";
                }
            }
            if ((ab || ba) && distance > 1e-3 * size) {
                ++f.falseTouches;
                fault = "false touch";
            }
            if (off) {
                ++f.offSurface;
                fault = "contact off a surface";
            }
            if (ab != ba && (depth > 1e-6 * size || distance > 1e-6 * size)) {
                ++f.disagreements;
                fault = "orders disagree";
            }
            if (!fault.empty() && f.first.empty())
                f.first = fault + " at round " + std::to_string(round) + " (placement " + std::to_string(placement) +
                          ", depth " + std::to_string(depth / size) + " of the size)";
        }
        std::printf("[ sweep    ] %d placements, %d overlapping: %d missed (%.2f %%), %d false touches, %d with "
                    "contacts off a surface, %d order disagreements\n",
                    f.placements, f.overlaps, f.misses, f.overlaps ? 100.0 * f.misses / f.overlaps : 0.0,
                    f.falseTouches, f.offSurface, f.disagreements);
        return f;
    }

    void expectSound(const Figures &f)
    {
        EXPECT_GT(f.overlaps, f.placements / 4);
        EXPECT_EQ(f.misses, 0) << f.first;
        EXPECT_EQ(f.falseTouches, 0) << f.first;
        EXPECT_EQ(f.offSurface, 0) << f.first;
        EXPECT_EQ(f.disagreements, 0) << f.first;
    }
};

TEST_F(PrimitivePairSweep, BoxBox) { expectSound(sweep(OracleSolid::kBox, OracleSolid::kBox, 621, kPlacements)); }

TEST_F(PrimitivePairSweep, BoxCylinder)
{
    expectSound(sweep(OracleSolid::kBox, OracleSolid::kCylinder, 622, kPlacements));
}

TEST_F(PrimitivePairSweep, CylinderCylinder)
{
    expectSound(sweep(OracleSolid::kCylinder, OracleSolid::kCylinder, 623, kPlacements));
}

// An end sphere's contact carries the box-sphere normal, the core's the
// core's: a capsule through a box can rarely get both on opposite sides, so
// the checker does not hold them to the result normal's side.
TEST_F(PrimitivePairSweep, CapsuleBox)
{
    contract_.checkNormalSide = false;
    expectSound(sweep(OracleSolid::kCapsule, OracleSolid::kBox, 624, kPlacements));
}

TEST_F(PrimitivePairSweep, CapsuleCylinder)
{
    expectSound(sweep(OracleSolid::kCapsule, OracleSolid::kCylinder, 625, kPlacements));
}

// A capsule through the other gets end contacts on both of its sides, whose
// normals oppose: the checker does not hold them to the result normal's side.
TEST_F(PrimitivePairSweep, CapsuleCapsule)
{
    contract_.checkNormalSide = false;
    expectSound(sweep(OracleSolid::kCapsule, OracleSolid::kCapsule, 626, kPlacements));
}

} // namespace

} // namespace test_primitivepairsweep
