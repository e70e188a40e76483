/*
 * Fills a height-field cell triangle's edge cosines and sines in `t` from the normals of the
 * triangles across its three edges. The triangle's own normal is taken once for all three edges. A
 * border edge gets free values. An edge shared with the triangle recorded in `last` copies that
 * triangle's values. The triangle is then recorded in `last` for the next call of the walk.
 */
#include "kcd/src/primitives/ixheightfieldedges.h"

void LokcRGHeightFieldCellEdges(CxTriangle &t, const LokcRGHeightField *f, int col, int row, int which,
                                LokcLastCellEdges *last)
{
    struct Across {
        int col, row, which;
        bool exists;
    } across[3];
    const KaReal *h = f->mHeights + col + static_cast<long>(row) * f->mNx;
    const KaReal h00 = h[0], h10 = h[1], h01 = h[f->mNx], dx = f->mDx, dy = f->mDy;
    lsVec3 edges[3];
    if (which == 0) {
        across[0] = {col, row - 1, 1, row > 0};
        across[1] = {col, row, 1, true};
        across[2] = {col - 1, row, 1, col > 0};
        edges[0].set(dx, 0, h10 - h00);
        edges[1].set(-dx, dy, h01 - h10);
        edges[2].set(0, -dy, h00 - h01);
    } else {
        const KaReal h11 = h[f->mNx + 1];
        across[0] = {col + 1, row, 0, col + 1 < f->mCellsX};
        across[1] = {col, row + 1, 0, row + 1 < f->mCellsY};
        across[2] = {col, row, 0, true};
        edges[0].set(0, dy, h11 - h10);
        edges[1].set(-dx, 0, h01 - h11);
        edges[2].set(dx, -dy, h10 - h01);
    }
    // The edge shared with the last triangle: the lower triangle's left
    // edge is the right edge (0) of the upper triangle of the cell before,
    // the upper triangle's diagonal the lower one's (1) of its own cell.
    int shared = -1, sharedFrom = -1;
    if (last && last->row == row && last->which == 1 - which) {
        // For example, upper (2, 5) then lower (3, 5): the lower's left edge 2 copies the upper's
        // slot 0. Lower (3, 5) then upper (3, 5): the upper's diagonal 2 copies the lower's slot
        // 1.
        if (which == 0 && last->col == col - 1) {
            shared = 2;
            sharedFrom = 0;
        } else if (which == 1 && last->col == col) {
            shared = 2;
            sharedFrom = 1;
        }
    }
    const lsVec3 n = LokcRGHeightFieldCellNormal(f, col, row, which);
    const KaReal nn = n.square_norm();
    for (int i = 0; i < 3; ++i) {
        if (!across[i].exists) {
            t.edgeCosines[i] = -2;
            t.edgeSines[i] = 1;
            continue;
        }
        if (i == shared) {
            t.edgeCosines[i] = last->cosines[sharedFrom];
            t.edgeSines[i] = last->sines[sharedFrom];
            continue;
        }
        const lsVec3 m = LokcRGHeightFieldCellNormal(f, across[i].col, across[i].row, across[i].which);
        LokcCellEdgeValue(n, nn, m, edges[i], t.edgeCosines[i], t.edgeSines[i]);
    }
    // This is recorded whether or not an edge was shared, so any next triangle in the walk can
    // match against this one.
    if (last) {
        last->col = col;
        last->row = row;
        last->which = which;
        for (int i = 0; i < 3; ++i) {
            last->cosines[i] = t.edgeCosines[i];
            last->sines[i] = t.edgeSines[i];
        }
    }
}

