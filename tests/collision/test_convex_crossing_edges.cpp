// A small convex mesh slid along the floor into a box wall: the hull's short
// edges cross the wall's long bottom edge, and those crossings must give
// contacts. The edge test calls edges parallel below an absolute threshold
// (m^4), so a 0.14 m edge crossing a 1.8 m one at 60 degrees once counted as
// parallel, gave no contact, and the hull sank 4 to 6 cm into the wall
// before a face contact threw it back (in a pile, through the wall).

#include <gtest/gtest.h>

#include <cmath>

#include "api/collision/zkbox.h"
#include "api/collision/zkconvexmesh.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkplane.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"

namespace test_convex_crossing_edges {

using namespace Zk;

// An irregular octahedron of about 0.2 m.
const double kVertices[6][3] = {{0.11, 0, 0}, {-0.09, 0, 0}, {0, 0.1, 0.01},
                                {0, -0.12, 0}, {0.01, 0, 0.1}, {0, 0.02, -0.11}};
const double kWallFace = 0.7; // m: x of the wall's inner face

struct Slide {
    double spin;         // rad/s about z at the start
};

class ConvexIntoWall : public ::testing::TestWithParam<Slide> {};

// The deepest any hull vertex went past the wall's face (m) over 1.5 s of
// a slide at 0.45 m/s, and the hull's speed along x at the end.
void slide(double spin, double *deepest, double *finalVx)
{
    ZkFrame *frame = ZkFrame::instance();
    ZkFrameRegisterAllInteractions(frame);
    frame->setTimeStep(0.01);
    ZkUniverse *universe = new ZkUniverse(16, 64);
    frame->addUniverse(universe);
    universe->setGravity(0, 0, -9.81);
    ZkPart *ground = new ZkPart();
    ground->addGeometry(new ZkPlane, nullptr, nullptr, 1);
    universe->addEntity(ground);
    ZkPart *wall = new ZkPart();
    wall->setPosition(kWallFace + 0.1, 0, 1);
    wall->addGeometry(new ZkBox(0.2, 1.8, 2), nullptr, nullptr, 1);
    universe->addEntity(wall);
    ZkPart *hull = new ZkPart(1);
    hull->setPosition(0.4, -0.3, 0.062);
    hull->addGeometry(new ZkConvexMesh(kVertices, 6, 0.0), nullptr, nullptr, 1);
    universe->addEntity(hull);
    hull->setLinearVelocity(0.45, 0, 0);
    hull->setAngularVelocity(0, 0, spin);

    *deepest = 0;
    for (int s = 0; s < 150; ++s) {
        frame->step();
        const ZkTransform &tm = hull->getTransform();
        for (const double *p : kVertices) {
            // Row vectors: world = p R + t.
            const double x = p[0] * tm[0][0] + p[1] * tm[1][0] + p[2] * tm[2][0] + tm[3][0];
            *deepest = std::fmax(*deepest, x - kWallFace);
        }
    }
    double v[3];
    hull->getLinearVelocity(v);
    *finalVx = v[0];
    delete universe;
    ZkFrame::release();
}

TEST_P(ConvexIntoWall, StopsAtTheWallWithinAFewMillimetres)
{
    double deepest = 0, vx = 0;
    slide(GetParam().spin, &deepest, &vx);
    // A 0.45 m/s impact at 0.01 s steps: a few millimetres (2 to 4 mm
    // measured; 16 to 31 mm when the crossing edges gave no contact).
    EXPECT_LT(deepest, 0.008);
    EXPECT_LE(vx, 1e-3) << "still moving into the wall";
}

INSTANTIATE_TEST_SUITE_P(Spins, ConvexIntoWall, ::testing::Values(Slide{0.0}, Slide{-0.9}, Slide{0.9}));

} // namespace test_convex_crossing_edges
