/*
 * Tests the solver input: how its capacities grow, how constraints pack into per-body blocks, how
 * constraint forces are applied and read back, the Jacobian product against a dense reference, and
 * how a workspace is taken from a chunk. InputTest gives each test a fresh input over two bodies,
 * with a sorted pair array mapping each body's address to index 0 or 1. Its add helper builds a
 * row view over the fixture's two Jacobian buffers and packs one constraint. The tests call
 * Resize, then Reset, then SetBodyIndexArray before adding constraints.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kaglobals/include/kachunk.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/kdtkorparameters.h"
#include "partition_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_input {

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        input = KdtKorInputCreate(nullptr);
        ASSERT_NE(input, nullptr);
        bodies.assign(2, KdtKorBody{});
        pairs[0] = KaIntPair{reinterpret_cast<intptr_t>(&bodies[0]), 0};
        pairs[1] = KaIntPair{reinterpret_cast<intptr_t>(&bodies[1]), 1};
        map = KaIntPairArray{2, pairs};
        KaIntPairArraySort(&map);
    }
    void TearDown() override
    {
        KdtKorInputFree(input, nullptr);
        // The input's arrays are released first, then the input object itself goes back through
        // the memory API.
        KaMemoryAPI.destroy(input);
    }
    bool add(KdtKorBody *a, KdtKorBody *b, int rows)
    {
        KdtKorRowView view;
        KdtKorInputGetRowView(input, &view, J);
        KdtKorBody *slots[2] = {a, b};
        return KdtKorInputAddConstraint(input, &view, slots, 2, rows, 42);
    }
    KdtKorInput *input = nullptr;
    std::vector<KdtKorBody> bodies;
    KaIntPair pairs[2];
    KaIntPairArray map{};
    KdtKorJacobianBuffer J[2] = {};
};

TEST_F(InputTest, ResizeRoundsRowsToTwelveAndNeverShrinksConstraints)
{
    // 13 rows round up to 24, the next multiple of twelve; the expected blocks and Jacobian rows
    // are 2 and 6 times that.
    ASSERT_TRUE(KdtKorInputResize(input, 8, 4, 13, nullptr));
    EXPECT_EQ(input->max_rows, 24);
    EXPECT_EQ(input->max_blocks, 48);
    EXPECT_EQ(input->max_jacobian_rows, 144);
    // Constraints and bodies stay at 8 and 4, while rows follow the new request: 5 rounds up to
    // 12.
    ASSERT_TRUE(KdtKorInputResize(input, 5, 2, 5, nullptr));
    EXPECT_EQ(input->max_constraints, 8);
    EXPECT_EQ(input->max_bodies, 4);
    EXPECT_EQ(input->max_rows, 12);
    input->lambda[11] = 1.0;  // every array is usable at its capacity (ASan)
    input->jacobian[6 * 72 - 1] = 1.0;
    input->block_force[8 * 48 - 1] = 1.0;
}

TEST_F(InputTest, AddConstraintMakesOneBlockPerPresentBody)
{
    KdtKorInputResize(input, 4, 2, 12, nullptr);
    KdtKorInputReset(input, 12, 4, 2);
    KdtKorInputSetBodyIndexArray(input, &map);
    // After a reset, no row has a normal offset (-1) and friction coefficients are NaN until set.
    EXPECT_EQ(input->normal_offset[0], -1);
    EXPECT_TRUE(std::isnan(input->friction_coefficient[3]));

    // Only body 1 is present, so the 3 rows make a single block, tagged with body 1's index from
    // the map.
    ASSERT_TRUE(add(&bodies[1], nullptr, 3));
    EXPECT_EQ(input->num_blocks, 1);
    EXPECT_EQ(input->num_rows, 3);
    EXPECT_EQ(input->num_jacobian_rows, 3);
    EXPECT_EQ(input->block_body_index[0], 1);
    EXPECT_EQ(input->max_body_index, 1);

    // Both bodies are present, so there are two blocks of 3 rows each: 6 constraint rows but 9
    // Jacobian rows in all, and block 2 starts at row 3.
    ASSERT_TRUE(add(&bodies[0], &bodies[1], 3));
    EXPECT_EQ(input->num_blocks, 3);
    EXPECT_EQ(input->num_rows, 6);
    EXPECT_EQ(input->num_jacobian_rows, 9);
    EXPECT_EQ(KdtKorInputGetRowCount(input), 9);
    EXPECT_EQ(input->constraint_block_count[1], 2);
    EXPECT_EQ(input->block_first_row[2], 3);
    // Body 1's blocks are listed in packing order.
    EXPECT_EQ(input->body_first_block[1], 0);
    // Body 1's blocks form a linked list, block 0 then block 2, ended by -1.
    EXPECT_EQ(input->block_next[0], 2);
    EXPECT_EQ(input->body_last_block[1], 2);
    EXPECT_EQ(input->block_next[2], -1);

    // Nothing for no rows or no bodies; refused beyond the capacities.
    EXPECT_TRUE(add(&bodies[0], nullptr, 0));
    EXPECT_TRUE(add(nullptr, nullptr, 2));
    EXPECT_EQ(input->num_constraints, 2);
    kortest::MessageCapture capture;
    // 17 rows exceed the 12-row capacity outright.
    EXPECT_FALSE(add(&bodies[0], nullptr, 17));
    EXPECT_FALSE(add(&bodies[0], nullptr, 7));  // 6 + 7 rows > 12
    EXPECT_EQ(input->num_rows, 6);
    EXPECT_TRUE(capture.contains("does not fit"));
}

TEST_F(InputTest, ForcesReadBackWithBoundFlagsAndEndMarker)
{
    KdtKorInputResize(input, 2, 2, 4, nullptr);
    KdtKorInputReset(input, 4, 2, 2);
    KdtKorInputSetBodyIndexArray(input, &map);
    for (int r = 0; r < 3; ++r)
        J[1][r][r] = 1.0;  // body 1, linear rows x, y, z
    // The constraint acts on body 1 alone, through the identity on its linear rows.
    add(nullptr, &bodies[1], 3);
    const double lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1}, lambda[3] = {1.0, -1.0, 0.5};
    for (int r = 0; r < 3; ++r)
        input->lo[r] = lo[r], input->hi[r] = hi[r], input->lambda[r] = lambda[r];
    // With scale 1, J^T lambda goes into body 1's constraint force, so its y component is
    // lambda[1] = -1.
    KdtKorInputApplyConstraintForces(input, 1.0);
    EXPECT_EQ(bodies[1].constraintForce[1], -1.0);

    KdtKorBody *order[2] = {&bodies[0], &bodies[1]};
    double f[2][4], t[2][4], l[4], xi[3];
    int flags[3] = {0, 0, 0x40};
    // Rows 0 and 1 sit at hi and lo and get flags 3 and 5; row 2 lies inside its bounds and keeps
    // the flag it was given.
    ASSERT_EQ(KdtKorOutputGetConstraintForces(input, 0, order, 2, f, t, l, xi, flags), 3);
    EXPECT_EQ(f[0][0], 0.0);
    EXPECT_EQ(f[1][0], 1.0);
    EXPECT_EQ(f[1][1], -1.0);
    EXPECT_EQ(f[1][2], 0.5);
    EXPECT_EQ(flags[0], 3);
    EXPECT_EQ(flags[1], 5);
    EXPECT_EQ(flags[2], 0x40);
    // An end marker follows the three forces read back.
    EXPECT_EQ(l[3], 4294967295.0);
    kortest::MessageCapture capture;
    // There is no constraint 1, so the read fails with -1.
    EXPECT_EQ(KdtKorOutputGetConstraintForces(input, 1, order, 2, f, t, l, xi, flags), -1);
}

// J M^-1 (J^T lambda) through the body accumulators equals the dense
// (J M^-1 J^T) lambda without epsilon.
TEST(InputMatrixOperations, JacobianProductsMatchDenseReference)
{
    std::mt19937 rng(8);
    kortest::Partition p;
    p.build(6, 8, 5, rng);
    KdtKorInput *in = p.input;
    const int n = in->num_rows;
    for (int r = 0; r < n; ++r)
        in->lambda[r] = std::sin(r + 0.5);
    KdtKorInputApplyConstraintForces(in, 1.0);
    // The multiply reads constraint forces through M^-1: put them in as "forces".
    for (auto &b : p.bodies)
        for (int k = 0; k < 3; ++k)
            b.force[k] = b.constraintForce[k], b.torque[k] = b.constraintTorque[k];
    std::vector<double> out(n, 0.0);
    KdtKorInputMultiplyJacobian(2.0, in, in->block_inv_mass_jacobian, kKdtKorBodyForceTorque, out.data());
    for (int i = 0; i < n; ++i) {
        double ref = 0.0;
        for (int j = 0; j < n; ++j)
            ref += (p.reference(i, j) - (i == j ? in->epsilon[i] : 0.0)) * in->lambda[j];
        EXPECT_NEAR(out[i], 2.0 * ref, 1e-12);
    }
    // Applying with scale -1 takes back exactly what the first call added.
    KdtKorInputApplyConstraintForces(in, -1.0);
    for (auto &b : p.bodies)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(b.constraintForce[k], 0.0, 1e-14);
}

TEST(KdtKorParametersWorkspace, TakesWorkspacePlusShortfallFromTheChunk)
{
    KaChunk chunk;
    KaChunkInit(&chunk);
    KaChunkSetAuto(&chunk, 10, 16);
    KdtKorParameters p;
    p.workspace_size = 10;
    p.workspace_shortfall = 300;
    // The workspace grows to size plus shortfall, 10 + 300 = 310, and the shortfall is cleared.
    ASSERT_EQ(KdtKorParametersSetWorkspace(&p, &chunk, 0.01), &p);
    EXPECT_EQ(p.time_step, 0.01);
    EXPECT_EQ(p.workspace_size, 310u);
    EXPECT_EQ(p.workspace_shortfall, 0u);
    ASSERT_NE(p.workspace, nullptr);
    p.workspace[309] = 1;
    KaChunkTerm(&chunk);
    kortest::MessageCapture capture;
    // Without a chunk, no workspace is set and null comes back.
    EXPECT_EQ(KdtKorParametersSetWorkspace(&p, nullptr, 0.01), nullptr);
}

} // namespace

} // namespace test_input
