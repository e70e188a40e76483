#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kaglobals/include/kaintpair.h"
#include "kaglobals/include/kamemory.h"
#include "kdtkor/src/kdtkorbody.h"
#include "kdtkor/src/kdtkorinput.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_input_reuse {

namespace {

// Packs `constraints` two-body constraints of `rows` rows each through row
// views, writing every per-row array the packing and a solve write.
void packAndSolve(KdtKorInput *in, KdtKorBody *a, KdtKorBody *b, int constraints, int rows)
{
    KdtKorJacobianBuffer J[2] = {};
    for (int s = 0; s < 2; ++s)
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < 6; ++k)
                J[s][r][k] = 1.0 + s + r + k;
    KdtKorBody *slots[2] = {a, b};
    for (int c = 0; c < constraints; ++c) {
        KdtKorRowView view;
        KdtKorInputGetRowView(in, &view, J);
        for (int r = 0; r < rows; ++r) {
            view.xi[r] = view.c[r] = view.epsilon[r] = view.gamma[r] = 0.5;
            view.lo[r] = -1.0;
            view.hi[r] = 1.0;
            view.row_flags[r] = kLokdRowLinear;
        }
        ASSERT_TRUE(KdtKorInputAddConstraint(in, &view, slots, 2, rows, 5));
    }
    for (int r = 0; r < in->num_rows; ++r) {
        in->lambda[r] = in->rhs[r] = in->cohesion[r] = 2.0;
        in->lcp_state[r] = 4;
        in->normal_offset[r] = 1;
        in->friction_coefficient[r] = 0.5;
    }
    for (int k = 0; k < 8 * in->num_blocks; ++k)
        in->block_force[k] = 3.0;
}

// Every row, block and Jacobian row up to the given counts as a reset
// leaves it.
void expectCleared(const KdtKorInput *in, int rows, int blocks, int jacobianRows)
{
    for (int r = 0; r < rows; ++r) {
        const double reals[] = {in->xi[r],     in->c[r],     in->lo[r],      in->hi[r],  in->lambda[r],
                                in->epsilon[r], in->gamma[r], in->cohesion[r], in->rhs[r]};
        for (double v : reals)
            ASSERT_EQ(v, 0.0) << "row " << r;
        ASSERT_EQ(in->lcp_state[r], 0) << "row " << r;
        ASSERT_EQ(in->row_flags[r], 0) << "row " << r;
        ASSERT_EQ(in->normal_offset[r], -1) << "row " << r;
        ASSERT_TRUE(std::isnan(in->friction_coefficient[r])) << "row " << r;
    }
    for (int b = 0; b < blocks; ++b) {
        ASSERT_EQ(in->block_rows[b], 0) << "block " << b;
        ASSERT_EQ(in->block_body[b], nullptr) << "block " << b;
        ASSERT_EQ(in->block_next[b], -1) << "block " << b;
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ(in->block_force[8 * b + k], 0.0) << "block " << b;
    }
    for (int k = 0; k < 6 * jacobianRows; ++k)
        ASSERT_EQ(in->jacobian[k], 0.0) << "Jacobian real " << k;
}

} // namespace

// A partition slot's input is resized whenever its partition needs more
// than its capacities: the arrays are kept while their allocation holds the
// new capacities, and a reset after any resize still clears every row,
// block and Jacobian row the packings before it wrote, kept arrays or new.
TEST(PackedInputReuse, ResetAfterAResizeClearsWhatTheLastPackingWrote)
{
    KdtKorInput *in = KdtKorInputCreate(nullptr);
    ASSERT_NE(in, nullptr);
    std::vector<KdtKorBody> bodies(2);
    KaIntPair pairs[2] = {{reinterpret_cast<intptr_t>(&bodies[0]), 0}, {reinterpret_cast<intptr_t>(&bodies[1]), 1}};
    KaIntPairArray map{2, pairs};
    KaIntPairArraySort(&map);

    struct Step {
        int rows;  // the packing's: rows / 3 constraints of 3 rows
        bool kept; // the resize keeps the arrays
    };
    // Capacities for 24 constraints and 36 rows allocate room for 36 and
    // 60; 48 rows then fit it, 66 (72 with the rounding) do not.
    const Step steps[] = {{30, false}, {48, true}, {6, true}, {66, false}, {66, true}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.rows);
        const int constraints = s.rows / 3;
        const KaReal *before = in->xi;
        ASSERT_TRUE(KdtKorInputResize(in, 24, 2, s.rows, nullptr));
        if (s.kept) {
            EXPECT_EQ(in->xi, before);
        }
        KdtKorInputReset(in, s.rows, constraints, 2);
        expectCleared(in, in->max_rows, in->max_blocks, in->max_jacobian_rows);
        KdtKorInputSetBodyIndexArray(in, &map);
        packAndSolve(in, &bodies[0], &bodies[1], constraints, 3);
        EXPECT_EQ(in->num_rows, s.rows);
        KdtKorInputSetBodyIndexArray(in, nullptr);
    }
    // A reset without a resize in between clears as well, also after a
    // packing smaller than the one before it.
    KdtKorInputReset(in, 66, 22, 2);
    expectCleared(in, in->max_rows, in->max_blocks, in->max_jacobian_rows);
    KdtKorInputFree(in, nullptr);
    KaMemoryAPI.destroy(in);
}

} // namespace test_input_reuse
