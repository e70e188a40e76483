#ifndef IXHEIGHTFIELDEDGES_H
#define IXHEIGHTFIELDEDGES_H

#include <algorithm>
#include <cmath>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/mesh/cxtriangle.h"
#include "kcd/src/mesh/kcdrgheightfield.h"

// The edge values of a height field's cell triangles (see CxTriangle), for
// the pair tests that walk the cells under a shape.

// The upward normal of cell triangle `which` (0 lower, 1 upper) of cell
// (col, row) in the field's frame, not normalised: edge 0 x edge 1 (the
// direction CxTriangle normalises) in closed form. With h_ij the sample at
// (col + i, row + j) and the spacings dx, dy:
//   lower: (dx, 0, h10 - h00) x (-dx, dy, h01 - h10)
//        = (-dy (h10 - h00), -dx (h01 - h00), dx dy);
//   upper: (0, dy, h11 - h10) x (-dx, 0, h01 - h11)
//        = (dy (h01 - h11), -dx (h11 - h10), dx dy).
inline lsVec3 LokcRGHeightFieldCellNormal(const LokcRGHeightField *f, int col, int row, int which)
{
    const KaReal *h = f->mHeights + col + static_cast<long>(row) * f->mNx;
    const KaReal h00 = h[0], h10 = h[1], h01 = h[f->mNx];
    if (which == 0)
        return lsVec3(-f->mDy * (h10 - h00), -f->mDx * (h01 - h00), f->mDx * f->mDy);
    const KaReal h11 = h[f->mNx + 1];
    return lsVec3(f->mDy * (h01 - h11), -f->mDx * (h11 - h10), f->mDx * f->mDy);
}

// The edge values of the last cell triangle given them in a walk, so that
// the next triangle takes the values of an edge they share instead of
// computing them again: the values are symmetric (N . M, and (N x M) . e with
// both factors negated from the other side), so they are the same numbers.
struct LokcLastCellEdges {
    int col = -2, row = -2, which = -1;
    KaReal cosines[3], sines[3];
};

// The edge values of a cell triangle from the triangles across its edges,
// so that a crest between two cells carries edge contacts as a mesh's convex
// edge does, and a flat or hollow fold carries none: per edge i, with N and
// M the normals of the triangle and of its neighbour, the cosine
// N . M / (|N| |M|) and the sine (N x M) . e_i / (|N| |M| |e_i|), both taken
// in the field's frame (a rigid map into the shape's frame changes
// neither). The edges on the grid's border have no neighbour and are free
// (cosine -2, sine 1); a fold of less than 1e-12 rad is flat.
//
// Across the edges of the lower triangle (col, row) lie: edge 0 (bottom) the
// upper triangle of (col, row - 1), edge 1 (the diagonal) the upper triangle
// of the same cell, edge 2 (left) the upper triangle of (col - 1, row); of
// the upper triangle: edge 0 (right) the lower one of (col + 1, row), edge 1
// (top) the lower one of (col, row + 1), edge 2 (the diagonal) the lower one
// of the same cell.
// With `last`, an edge shared with the triangle given values before takes
// its values.
void LokcRGHeightFieldCellEdges(CxTriangle &t, const LokcRGHeightField *f, int col, int row, int which,
                                LokcLastCellEdges *last = nullptr);

// The values of one edge e of a triangle of normal n (nn = |n|^2) whose
// neighbour across e has the normal m.
inline void LokcCellEdgeValue(const lsVec3 &n, KaReal nn, const lsVec3 &m, const lsVec3 &e, KaReal &cosine,
                              KaReal &sine)
{
    const KaReal scale = 1 / std::sqrt(nn * m.square_norm());
    lsVec3 w;
    lsCross(n, m, w);
    cosine = n.dot(m) * scale;
    sine = w.dot(e) * scale / e.norm();
    // Two cells of one plane differ in their normals by rounding alone
    // (a sine of about 1e-16 of either sign): flat, so that rounding
    // makes no convex edge on a plane.
    if (std::fabs(sine) < 1e-12 && cosine > 0) {
        cosine = 1;
        sine = 0;
    }
}

// The edge values of the cell triangles of cells [i0, i1) x [j0, j1) for a
// walk that asks for them triangle by triangle: each inner edge's values are
// computed once per call, by whichever of its two triangles asks first, and
// each triangle normal once (the values are symmetric, see LokcLastCellEdges:
// the same numbers as LokcRGHeightFieldCellEdges gives). Beyond 16 cells a
// side every triangle computes its own with LokcRGHeightFieldCellEdges.
//
// The edges of cell (col, row): its bottom (edge 0 of the lower triangle,
// edge 1 of the upper triangle of the cell below), its left side (edge 2 of
// the lower triangle, edge 0 of the upper triangle of the cell to the left)
// and its diagonal (edge 1 of the lower, edge 2 of the upper triangle).
class LokcCellEdgeValues {
public:
    enum { kMaxSide = 16 };
    LokcCellEdgeValues(const LokcRGHeightField *f, int i0, int i1, int j0, int j1)
        : f_(f), i0_(i0), j0_(j0), w_(i1 - i0), h_(j1 - j0),
          held_(i1 > i0 && j1 > j0 && i1 - i0 <= kMaxSide && j1 - j0 <= kMaxSide)
    {
        if (!held_)
            return;
        // Bottoms over rows j0..j1, sides over columns i0..i1, diagonals;
        // normals over the cells and the ring around them.
        bottoms_ = 0;
        sides_ = bottoms_ + (h_ + 1) * w_;
        diagonals_ = sides_ + h_ * (w_ + 1);
        const int edges = diagonals_ + h_ * w_;
        std::fill(edgeKnown_, edgeKnown_ + edges, false);
        std::fill(normalKnown_, normalKnown_ + 2 * (w_ + 2) * (h_ + 2), false);
    }
    // The edge values of cell triangle `which` of (col, row), a cell of the
    // range.
    void fill(CxTriangle &t, int col, int row, int which)
    {
        if (!held_) {
            LokcRGHeightFieldCellEdges(t, f_, col, row, which);
            return;
        }
        const KaReal *h = f_->mHeights + col + static_cast<long>(row) * f_->mNx;
        const KaReal h00 = h[0], h10 = h[1], h01 = h[f_->mNx], dx = f_->mDx, dy = f_->mDy;
        const int c = col - i0_, r = row - j0_;
        const lsVec3 *n = nullptr;
        KaReal nn = 0;
        for (int i = 0; i < 3; ++i) {
            // The edge's slot, its neighbour and its vector as LokcRGHeightFieldCellEdges
            // takes them.
            int slot, acrossCol, acrossRow;
            bool exists;
            lsVec3 e;
            if (which == 0) {
                if (i == 0) {
                    slot = bottoms_ + r * w_ + c;
                    acrossCol = col, acrossRow = row - 1, exists = row > 0;
                    e.set(dx, 0, h10 - h00);
                } else if (i == 1) {
                    slot = diagonals_ + r * w_ + c;
                    acrossCol = col, acrossRow = row, exists = true;
                    e.set(-dx, dy, h01 - h10);
                } else {
                    slot = sides_ + r * (w_ + 1) + c;
                    acrossCol = col - 1, acrossRow = row, exists = col > 0;
                    e.set(0, -dy, h00 - h01);
                }
            } else {
                const KaReal h11 = h[f_->mNx + 1];
                if (i == 0) {
                    slot = sides_ + r * (w_ + 1) + c + 1;
                    acrossCol = col + 1, acrossRow = row, exists = col + 1 < f_->mCellsX;
                    e.set(0, dy, h11 - h10);
                } else if (i == 1) {
                    slot = bottoms_ + (r + 1) * w_ + c;
                    acrossCol = col, acrossRow = row + 1, exists = row + 1 < f_->mCellsY;
                    e.set(-dx, 0, h01 - h11);
                } else {
                    slot = diagonals_ + r * w_ + c;
                    acrossCol = col, acrossRow = row, exists = true;
                    e.set(dx, -dy, h10 - h01);
                }
            }
            if (!exists) {
                t.edgeCosines[i] = -2;
                t.edgeSines[i] = 1;
                continue;
            }
            if (!edgeKnown_[slot]) {
                if (!n) {
                    n = &normal(col, row, which);
                    nn = n->square_norm();
                }
                LokcCellEdgeValue(*n, nn, normal(acrossCol, acrossRow, 1 - which), e, cosines_[slot], sines_[slot]);
                edgeKnown_[slot] = true;
            }
            t.edgeCosines[i] = cosines_[slot];
            t.edgeSines[i] = sines_[slot];
        }
    }

private:
    const lsVec3 &normal(int col, int row, int which)
    {
        const int k = 2 * ((row - j0_ + 1) * (w_ + 2) + (col - i0_ + 1)) + which;
        if (!normalKnown_[k]) {
            normals_[k] = LokcRGHeightFieldCellNormal(f_, col, row, which);
            normalKnown_[k] = true;
        }
        return normals_[k];
    }

    enum {
        kMaxEdges = 3 * kMaxSide * kMaxSide + 2 * kMaxSide,
        kMaxNormals = 2 * (kMaxSide + 2) * (kMaxSide + 2)
    };
    const LokcRGHeightField *f_;
    int i0_, j0_, w_, h_;
    bool held_;
    int bottoms_ = 0, sides_ = 0, diagonals_ = 0;
    bool edgeKnown_[kMaxEdges];
    KaReal cosines_[kMaxEdges], sines_[kMaxEdges];
    bool normalKnown_[kMaxNormals];
    lsVec3 normals_[kMaxNormals];
};

#endif
