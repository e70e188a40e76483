// A box hanging by a joint from a fixed post: restores of the root
// assembly's state continue the motion of the uninterrupted run, the
// joint's state giving back the last force the next step reads.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "api/collision/zksphere.h"
#include "api/constraints/zkballandsocket.h"
#include "api/constraints/zkhinge.h"
#include "api/recording/zkstate.h"
#include "api/recording/zkstateuniverse.h"
#include "api/simulation/zksolverparameters.h"
#include "recording_fixture.h"
#include "support/bit_compare.h"

namespace test_staterestorejoint {

using namespace Zk;

enum JointKind { kBall, kHinge };

struct Case {
    const char *name;
    JointKind joint;
    Zk::ZkSolverParameters::eConstraintSolver solver;
};

// A 0.6 x 0.1 x 0.4 m box (density 1000, 24 kg) with its centre at z 1.2
// hangs by a ball joint or a hinge (axis y) at the middle of its top face
// (0, 0, 1.4) from a fixed sphere of radius 0.05. Centred at the joint the
// sphere overlaps the box's top face: the contact pushes the box down and
// the joint holds it up, so the joint carries far more than the box's
// weight. Gravity -9.81, h 0.01; the box swings at 3 rad/s about y.
struct HangingBox : recording_fixture::Scene, ::testing::WithParamInterface<Case> {
    ZkPart *box = nullptr;
    ZkPart *post = nullptr;
    ZkConstraint *joint = nullptr;

    // The scene with the post's centre at height postZ.
    void build(double postZ)
    {
        universe->setGravity(0, 0, -9.81);
        universe->getSolverParameters(0)->setConstraintSolver(GetParam().solver);
        post = new ZkPart();
        post->setName("post");
        post->setPosition(0, 0, postZ);
        post->addGeometry(new ZkSphere(0.05), nullptr, nullptr, 1000);
        universe->addEntity(post);
        box = new ZkPart();
        box->setName("box");
        box->setControl(ZkEntity::kControlDynamic);
        box->setPosition(0, 0, 1.2);
        box->addGeometry(new ZkBox(0.6, 0.1, 0.4), nullptr, nullptr, 1000);
        universe->addEntity(box);
        const ZkReal at[3] = {0, 0, 1.4}, axis[3] = {0, 1, 0};
        if (GetParam().joint == kBall)
            joint = new ZkBallAndSocket(box, post, at, axis);
        else
            joint = new ZkHinge(box, post, at, axis);
        universe->addConstraint(joint);
        box->setAngularVelocity(0, 3, 0);
    }

    // Position, rotation and velocities of the box.
    std::vector<double> motion() const
    {
        std::vector<double> out(box->getTransform().data(), box->getTransform().data() + 16);
        const ZkVector3 v = linearVelocity(box), w = angularVelocity(box);
        out.insert(out.end(), v.data(), v.data() + 3);
        out.insert(out.end(), w.data(), w.data() + 3);
        return out;
    }
    std::vector<double> run(int steps)
    {
        std::vector<double> out;
        for (int s = 0; s < steps; ++s) {
            step();
            const std::vector<double> m = motion();
            out.insert(out.end(), m.begin(), m.end());
        }
        return out;
    }
    // 50 steps from the state, restored, equal the 50 uninterrupted steps
    // bit for bit, and a second restore repeats the first.
    template <class State> void expectRestoredRunsRepeat(State &state)
    {
        const std::vector<double> straight = run(50);
        state.restore(false);
        const std::vector<double> restored = run(50);
        EXPECT_EQ(zktest::largestDifference(straight, restored), 0.0);
        state.restore(false);
        EXPECT_EQ(zktest::largestDifference(restored, run(50)), 0.0);
    }
    double spin() const { return angularVelocity(box).length(); }
    double reach() const { return (box->getPosition() - ZkVector3(0, 0, 1.4)).length(); }
};

// The root assembly's state taken after 7 steps and restored: the run goes
// on as the uninterrupted one. The joint's state gives back its last force,
// which the next step reads as the stiffness of the joint's pull; dropped,
// the taut joint was integrated explicitly for a step. With the post clear
// of the box (centre at z 1.52), the restored run repeats the uninterrupted
// one bit for bit (the box's state gives its body back the motion it
// integrates: placed through its transform alone it parted by 1e-12 over 50
// steps), and so do two restores.
TEST_P(HangingBox, RestoreThenStepEqualsTheUninterruptedRun)
{
    build(1.52);
    step(7);
    ZkState state(universe->getRootAssembly());
    expectRestoredRunsRepeat(state);
}

// The same with the post overlapping the box's top face, the contact pushing
// the box down while the joint holds it (the direct solver then finds a
// pull of 2.5e8 N). The contact is the universe's: the root assembly's
// state leaves it as the uninterrupted run's last step left it, so the
// restored step does not read the contact's history of the snapshot's time:
// the direct solver repeats the uninterrupted spin to 1e-7 rad/s; the
// iterative one, which cannot settle that fight within its iterations,
// parts by 0.5 m/s in the vertical velocity while the spin stays within
// 1e-3 rad/s (printed). The universe's state, which holds the contact, goes
// on bit for bit (below). Before the joint's state
// kept its last force, the restored step spun the box at 7.96 rad/s where the
// uninterrupted one had 0.0146.
TEST_P(HangingBox, RestoreWithTheContactDoesNotThrowThePart)
{
    build(1.4);
    step(7);
    ZkState state(universe->getRootAssembly());
    step();
    const double straightSpin = spin();
    const ZkVector3 straightW = angularVelocity(box);
    state.restore(false);
    step();
    std::printf("%s: first step after the restore: spin %.17g, uninterrupted %.17g\n", GetParam().name, spin(),
                straightSpin);
    const double tolerance = GetParam().solver == Zk::ZkSolverParameters::kStdSolver ? 1e-7 : 1e-3;
    EXPECT_LT((angularVelocity(box) - straightW).length(), tolerance);
    EXPECT_LT(reach(), 0.3);
}

// The universe's state holds the contact's history as well: its restore
// makes the contact anew and gives it back what it carried (its last
// results, its place among the world's constraints), and the box's state
// gives its body back the motion it integrates, so that the run with the
// contact goes on as the uninterrupted one does, bit for bit, on both
// solvers: the iterative one, which cannot settle the fight within its
// iterations, parted by 0.5 m/s from a contact made anew; the direct one's
// answer to the 2.5e8 N fight grew the one rounding of a transform set anew
// (4e-16) to 1e-10 within a few steps.
TEST_P(HangingBox, UniverseRestoreWithTheContactEqualsTheUninterruptedRun)
{
    build(1.4);
    step(7);
    ZkStateUniverse state(universe);
    expectRestoredRunsRepeat(state);
}

// A bare dynamics reset of the taut joint in the scene with the contact:
// the joint's force is cleared, its pull kept for the stiffness of the next
// step, so the box swings on as a released joint would let it: the spin
// stays at the few rad/s it had, nothing like the 385 rad/s and the 0.8 m
// throw of a step that integrated the 2.5e8 N pull explicitly (measured
// before the pull was kept).
TEST_P(HangingBox, BareResetDoesNotThrowThePart)
{
    build(1.4);
    step(7);
    joint->resetDynamics();
    ZkReal f[3] = {1, 1, 1};
    joint->getPartForce(0, f);
    EXPECT_EQ(ZkVector3(f[0], f[1], f[2]).length(), 0.0);
    step();
    std::printf("%s: after a bare reset, spin %g rad/s, centre %g m from the joint\n", GetParam().name, spin(),
                reach());
    EXPECT_LT(spin(), 3.0);
    EXPECT_LT(reach(), 0.25);
    for (int s = 0; s < 50; ++s) {
        step();
        ASSERT_LT(spin(), 3.0) << "step " << s;
        ASSERT_LT(reach(), 0.25) << "step " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Joints, HangingBox,
                         ::testing::Values(Case{"ball and socket, standard solver", kBall,
                                                Zk::ZkSolverParameters::kStdSolver},
                                           Case{"ball and socket, iterative solver", kBall,
                                                Zk::ZkSolverParameters::kIterativeSolver},
                                           Case{"hinge, standard solver", kHinge, Zk::ZkSolverParameters::kStdSolver},
                                           Case{"hinge, iterative solver", kHinge,
                                                Zk::ZkSolverParameters::kIterativeSolver}),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.joint == kBall ? "Ball" : "Hinge") +
                                    (info.param.solver == Zk::ZkSolverParameters::kStdSolver ? "Std" : "Iterative");
                         });

} // namespace test_staterestorejoint
