#include "kcd/src/primitives/ixheightfieldpairs.h"

#include <algorithm>
#include <cmath>

#include "kaglobals/include/kamessage.h"
#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdpairpass.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/mesh/cxtriangle.h"
#include "kcd/src/mesh/cxtrianglecontacts.h"
#include "kcd/src/mesh/ixheightfieldlinesegment.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/ixtrianglecontactbuffer.h"
#include "kcd/src/primitives/ixtrianglegenerators.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdsphere.h"

extern "C" {
int gLokcBoxRGHeightFieldContactBufferSize = 128;
int gLokcCapsuleRGHeightFieldContactBufferSize = 128;
int gLokcSphereRGHeightFieldContactBufferSize = 128;
int gLokcCylinderRGHeightFieldContactBufferSize = 400;
}

namespace {

// Slots behind the announced capacity for the capsule wrapper's unchecked
// contacts.
const int kSpareSlots = 20;

typedef bool (*FieldTestFn)(LokcIntersectResult *result, LokcModel *primitive, LokcModel *field, KaReal tolerance);

LokcRGHeightField *fieldOf(LokcModel *model) { return static_cast<LokcRGHeightField *>(model->mGeometry); }

// The surface-depth rule of lowest-point contacts.
bool acceptsDepth(const LokcRGHeightField *f, KaReal d)
{
    return d < 0 && (f->mUseExtendedBounds || d > -f->mSurfaceThickness);
}

// One cell triangle (0 lower, 1 upper) in the field's frame.
struct CellTriangle {
    lsVec3 corners[3];
    CxTriangle triangle;
    CellTriangle()
    {
        for (int i = 0; i < 3; ++i)
            triangle.vertex[i] = &corners[i];
    }
    // Corners mapped by T (null: the field's frame); false when degenerate.
    bool build(LokcGeometry *g, int col, int row, int which, const lsTransform *T)
    {
        place(g, col, row, which, T);
        return complete(g, col, row, which);
    }
    // The corners alone, mapped by T (null: the field's frame).
    void place(LokcGeometry *g, int col, int row, int which, const lsTransform *T)
    {
        if (which == 0) {
            CxRGHeightFieldGetVertex(g, corners[0], col, row);
            CxRGHeightFieldGetVertex(g, corners[1], col + 1, row);
            CxRGHeightFieldGetVertex(g, corners[2], col, row + 1);
        } else {
            CxRGHeightFieldGetVertex(g, corners[0], col + 1, row);
            CxRGHeightFieldGetVertex(g, corners[1], col + 1, row + 1);
            CxRGHeightFieldGetVertex(g, corners[2], col, row + 1);
        }
        if (T)
            for (int i = 0; i < 3; ++i)
                T->transformPoint(corners[i], corners[i]);
    }
    // The corners from a grid of mapped samples (see MappedCorners).
    template <class Grid> void placeFrom(const Grid &grid, int col, int row, int which)
    {
        if (which == 0) {
            corners[0] = grid.at(col, row);
            corners[1] = grid.at(col + 1, row);
            corners[2] = grid.at(col, row + 1);
        } else {
            corners[0] = grid.at(col + 1, row);
            corners[1] = grid.at(col + 1, row + 1);
            corners[2] = grid.at(col, row + 1);
        }
    }
    // Edges, normal and index of the placed corners; false when degenerate.
    bool complete(LokcGeometry *g, int col, int row, int which)
    {
        const int cx = fieldOf2(g)->mCellsX;
        const bool ok = triangle.update() > 0;
        triangle.setEdgeFlags();
        triangle.setIndex(2 * (row * cx + col) + which);
        return ok;
    }
    static LokcRGHeightField *fieldOf2(LokcGeometry *g) { return static_cast<LokcRGHeightField *>(g); }
};

// The grid samples of cells [i0, i1) x [j0, j1), each mapped by T once per
// call (a sample is a corner of up to six cell triangles), the same values
// CellTriangle::place computes; `held` is false when the range has more
// samples than the stack array holds (the cells then map their own).
class MappedCorners {
public:
    enum { kMaxSamples = 289 }; // 16 x 16 cells
    MappedCorners(LokcGeometry *g, int i0, int i1, int j0, int j1, const lsTransform &T)
        : i0_(i0), j0_(j0), width_(i1 - i0 + 1),
          held(i1 >= i0 && j1 >= j0 && static_cast<long>(width_) * (j1 - j0 + 1) <= kMaxSamples)
    {
        if (!held)
            return;
        lsVec3 *p = samples_;
        for (int row = j0; row <= j1; ++row)
            for (int col = i0; col <= i1; ++col, ++p) {
                CxRGHeightFieldGetVertex(g, *p, col, row);
                T.transformPoint(*p, *p);
            }
    }
    const lsVec3 &at(int col, int row) const { return samples_[(row - j0_) * width_ + (col - i0_)]; }

private:
    int i0_, j0_, width_;
    lsVec3 samples_[kMaxSamples];

public:
    const bool held;
};

// The pair's request check: false (error 23 reported) without a request.
bool contactLimit(LokcModelPair *pair, const LokcIntersectResult *result, const char *context, int *limit)
{
    return LokcPairContactsWanted(pair, result, context, limit);
}

// Doubles the setting and warns when the raw count reached the capacity;
// error 27 when it passed it.
void checkFull(int count, int capacity, int *setting, const char *warning, const char *overflowContext)
{
    if (count >= capacity) {
        // Inside a pair pass the growth waits for its end (kcdpairpass.h).
        const int grown =
            LokcGrownSettingRaise(setting, LokcDoubleContactBufferSetting(LokcGrownSettingRead(setting)));
        KaWarning(1, warning, grown);
    }
    if (count > capacity)
        LokcError(gLokcCoreErrorList, kLokcErrorContactPoolFull, overflowContext);
}

void normaliseResultNormal(LokcIntersectResult *result) { LokcVec3NormalizeOrX(result->normal); }

void writeContact(LokcContact &c, const lsVec3 &position, const lsVec3 &normal, KaReal separation, uint16_t dims,
                  int index2)
{
    c.position = position;
    c.normal = normal;
    c.separation = separation;
    c.dims = dims;
    c.index1 = 0;
    c.index2 = index2;
}

// The intersect skeleton: the raw buffer in place of the result's array, the
// test, then the reduction.
int intersect(LokcModelPair *pair, LokcIntersectResult *result, int setting, FieldTestFn test)
{
    LokcTriangleContactBuffer buffer(setting, kSpareSlots);
    LokcContact *const contacts = result->contacts;
    const int capacity = result->contactMaxCount;
    result->contacts = buffer.contacts();
    result->contactMaxCount = buffer.size();
    const bool touched = test(result, pair->model1, pair->model2, LokcPairTolerance(pair));
    const int raw = result->contactCount;
    result->contacts = contacts;
    result->contactMaxCount = capacity;
    if (!touched) {
        LokcIntersectResultClear(result);
        return 0;
    }
    result->contactCount = 0;
    if (raw == 0)
        return 1;
    const lsVec3 normal = result->normal;
    result->contactCount = LokcContactSimplify(normal, buffer.contacts(), raw, result);
    return 1;
}

// The upward normal of cell triangle `which` (0 lower, 1 upper) of cell
// (col, row) in the field's frame, not normalised: edge 0 x edge 1 (the
// direction CxTriangle normalises) in closed form. With h_ij the sample at
// (col + i, row + j) and the spacings dx, dy:
//   lower: (dx, 0, h10 - h00) x (-dx, dy, h01 - h10)
//        = (-dy (h10 - h00), -dx (h01 - h00), dx dy);
//   upper: (0, dy, h11 - h10) x (-dx, 0, h01 - h11)
//        = (dy (h01 - h11), -dx (h11 - h10), dx dy).
lsVec3 cellTriangleNormal(const LokcRGHeightField *f, int col, int row, int which)
{
    const KaReal *h = f->mHeights + col + static_cast<long>(row) * f->mNx;
    const KaReal h00 = h[0], h10 = h[1], h01 = h[f->mNx];
    if (which == 0)
        return lsVec3(-f->mDy * (h10 - h00), -f->mDx * (h01 - h00), f->mDx * f->mDy);
    const KaReal h11 = h[f->mNx + 1];
    return lsVec3(f->mDy * (h01 - h11), -f->mDx * (h11 - h10), f->mDx * f->mDy);
}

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
// The edge values of the last cell triangle given them in a walk, so that
// the next triangle takes the values of an edge they share instead of
// computing them again: the values are symmetric (N . M, and (N x M) . e with
// both factors negated from the other side), so they are the same numbers.
// The values of one edge e of a triangle of normal n (nn = |n|^2) whose
// neighbour across e has the normal m.
inline void edgeValues(const lsVec3 &n, KaReal nn, const lsVec3 &m, const lsVec3 &e, KaReal &cosine, KaReal &sine)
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

struct LastCellEdges {
    int col = -2, row = -2, which = -1;
    KaReal cosines[3], sines[3];
};

void setCellEdgeData(CxTriangle &t, const LokcRGHeightField *f, int col, int row, int which,
                     LastCellEdges *last = nullptr)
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
        if (which == 0 && last->col == col - 1) {
            shared = 2;
            sharedFrom = 0;
        } else if (which == 1 && last->col == col) {
            shared = 2;
            sharedFrom = 1;
        }
    }
    const lsVec3 n = cellTriangleNormal(f, col, row, which);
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
        const lsVec3 m = cellTriangleNormal(f, across[i].col, across[i].row, across[i].which);
        edgeValues(n, nn, m, edges[i], t.edgeCosines[i], t.edgeSines[i]);
    }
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

// The edge values of the cell triangles of cells [i0, i1) x [j0, j1) for a
// walk that asks for them triangle by triangle: each inner edge's values are
// computed once per call, by whichever of its two triangles asks first, and
// each triangle normal once (the values are symmetric, see LastCellEdges:
// the same numbers as setCellEdgeData's). Beyond 16 x 16 cells every
// triangle computes its own as setCellEdgeData does.
//
// The edges of cell (col, row): its bottom (edge 0 of the lower triangle,
// edge 1 of the upper triangle of the cell below), its left side (edge 2 of
// the lower triangle, edge 0 of the upper triangle of the cell to the left)
// and its diagonal (edge 1 of the lower, edge 2 of the upper triangle).
class CellEdgeValues {
public:
    enum { kMaxSide = 16 };
    CellEdgeValues(const LokcRGHeightField *f, int i0, int i1, int j0, int j1)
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
            setCellEdgeData(t, f_, col, row, which);
            return;
        }
        const KaReal *h = f_->mHeights + col + static_cast<long>(row) * f_->mNx;
        const KaReal h00 = h[0], h10 = h[1], h01 = h[f_->mNx], dx = f_->mDx, dy = f_->mDy;
        const int c = col - i0_, r = row - j0_;
        const lsVec3 *n = nullptr;
        KaReal nn = 0;
        for (int i = 0; i < 3; ++i) {
            // The edge's slot, its neighbour and its vector as setCellEdgeData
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
                edgeValues(*n, nn, normal(acrossCol, acrossRow, 1 - which), e, cosines_[slot], sines_[slot]);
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
            normals_[k] = cellTriangleNormal(f_, col, row, which);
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

// A cell triangle's edge values from the walk's CellEdgeValues, when a test
// first reads them.
struct LazyCellEdges {
    CellEdgeValues *values;
    CxTriangle *triangle;
    int col, row, which;
    static void fill(void *context)
    {
        LazyCellEdges *self = static_cast<LazyCellEdges *>(context);
        self->values->fill(*self->triangle, self->col, self->row, self->which);
    }
};

// ---- Sphere ----

bool sphereCellTriangleContact(const lsVec3 &c, KaReal r, const CxTriangle &t, const lsTransform &Tf,
                               LokcContact &slot)
{
    const lsVec3 &n = t.normal;
    const KaReal dist = n.dot(c) - n.dot(*t.vertex[0]);
    if (dist > r)
        return false;
    lsVec3 point;
    KaReal depth = r - dist;
    uint16_t dims = 515;
    bool inPrism = true;
    for (int i = 0; i < 3 && inPrism; ++i) {
        lsVec3 w;
        lsCross(n, t.edge[i], w);
        inPrism = w.dot(c) >= w.dot(*t.vertex[i]);
    }
    if (inPrism && depth > 0) {
        point = c - n * dist;
    } else {
        KaReal best = 0;
        for (int i = 0; i < 3; ++i) {
            const lsVec3 &a = *t.vertex[i], &b = *t.vertex[(i + 1) % 3];
            const lsVec3 &e = t.edge[i];
            lsVec3 q;
            if (e.dot(c - b) >= 0)
                q = b;
            else if (e.dot(c - a) <= 0)
                q = a;
            else
                q = a + e * (e.dot(c - a) / e.square_norm());
            const KaReal d = (c - q).norm();
            if (i == 0 || d < best) {
                best = d;
                point = q;
            }
        }
        depth = r - best;
        dims = 259;
        if (!(depth > 0))
            return false;
    }
    lsVec3 position, normal;
    Tf.transformPoint(point, position);
    Tf.transformVector(n, normal);
    writeContact(slot, position, normal, -depth, dims, t.index);
    return true;
}

bool sphereFieldContacts(LokcIntersectResult *result, LokcModel *sphere, LokcModel *fieldModel, KaReal)
{
    LokcIntersectResultClear(result);
    result->normal.clear();
    LokcRGHeightField *f = fieldOf(fieldModel);
    const lsTransform &Tf = *lsTransformFromMatrix(fieldModel->mGlobalTM);
    const KaReal r = LokcSphereGetRadius(sphere->mGeometry);
    int limit;
    if (!contactLimit(result->pair, result, "SphereHeightField", &limit))
        return false;
    lsVec3 c;
    Tf.inverseTransformPoint(lsTransformFromMatrix(sphere->mGlobalTM)->translation(), c);
    int i0, i1, j0, j1;
    if (!CxRGHeightFieldFindIndicesOfInterest(f, c, r, &i0, &i1, &j0, &j1))
        return false;
    CellTriangle cell;
    for (int row = j0; row < j1; ++row)
        for (int col = i0; col < i1; ++col)
            for (int which = 0; which < 2 && result->contactCount < result->contactMaxCount; ++which) {
                if (!cell.build(f, col, row, which, nullptr))
                    continue;
                LokcContact &slot = result->contacts[result->contactCount];
                if (!sphereCellTriangleContact(c, r, cell.triangle, Tf, slot))
                    continue;
                if (limit == 0) {
                    LokcIntersectResultClear(result);
                    return true;
                }
                if (!(f->mUseExtendedBounds || -f->mSurfaceThickness < slot.separation + 2 * r))
                    continue;
                result->normal += slot.normal;
                ++result->contactCount;
            }
    checkFull(result->contactCount, result->contactMaxCount, &gLokcSphereRGHeightFieldContactBufferSize,
              "Contact buffer full in SphereHeightField. Buffer size was increased to %d\n", " in SphereRGHeightField");
    if (result->contactCount == 0) {
        KaReal h;
        if (!LokcRGHeightFieldGetHeightAt(f, c.x, c.y, &h) || !acceptsDepth(f, c.z - r - h))
            return false;
        if (limit == 0)
            return true;
        lsVec3 position, up;
        Tf.transformPoint(lsVec3(c.x, c.y, h), position);
        Tf.transformVector(lsVec3(0, 0, 1), up);
        writeContact(result->contacts[0], position, up, c.z - r - h, 513, -1);
        result->contactCount = 1;
        result->normal = up;
        return true;
    }
    normaliseResultNormal(result);
    return true;
}

// ---- Box ----

// Whether an axis of the box (half extents r, at the origin) sets the
// triangle's corners apart from it by more than the tolerance, as the box
// generator's box-face axes find it.
bool boxAxesSeparate(const lsVec3 corners[3], const lsVec3 &r, KaReal tolerance)
{
    for (int i = 0; i < 3; ++i) {
        const KaReal lo = std::min(corners[0][i], std::min(corners[1][i], corners[2][i]));
        const KaReal hi = std::max(corners[0][i], std::max(corners[1][i], corners[2][i]));
        if (LokcBoxTriangleFaceGap(lo, hi, r[i]) > tolerance)
            return true;
    }
    return false;
}

bool addBoxCellTriangleContacts(const CxTriangle &t, const lsVec3 &halfExtents, KaReal tolerance,
                                const lsTransform &Tb, LokcIntersectResult *result, LokcBoxRefusedEdge &refused)
{
    LokcBoxTriangleContacts c;
    if (!c.generate(tolerance, halfExtents, t, &refused))
        return false;
    lsVec3 worldNormal;
    Tb.transformVector(t.normal, worldNormal);
    const int before = result->contactCount;
    for (int k = 0; k < c.count && result->contactCount < result->contactMaxCount; ++k) {
        LokcContact &slot = result->contacts[result->contactCount];
        lsVec3 position;
        Tb.transformPoint(c.points[k], position);
        writeContact(slot, position, worldNormal, c.separations[k], c.dims, t.index);
        if (tolerance > c.separations[k])
            ++result->contactCount;
    }
    result->normal += worldNormal;
    return result->contactCount > before;
}

bool boxFieldContacts(LokcIntersectResult *result, LokcModel *box, LokcModel *fieldModel, KaReal tolerance)
{
    LokcIntersectResultClear(result);
    result->normal.clear();
    LokcRGHeightField *f = fieldOf(fieldModel);
    const lsTransform &Tf = *lsTransformFromMatrix(fieldModel->mGlobalTM);
    const lsTransform &Tb = *lsTransformFromMatrix(box->mGlobalTM);
    const KaReal *r = LokcBoxGetRadii(box->mGeometry);
    const lsVec3 halfExtents(r[0], r[1], r[2]);
    lsTransform boxInField, fieldInBox;
    boxInField.multiply(Tb, Tf);
    fieldInBox.multiply(Tf, Tb);
    KaReal bounds[4];
    LokcGeometryGetXYBounds(box->mGeometry, boxInField.elements(), bounds);
    int i0, i1, j0, j1;
    if (!CxRGHeightFieldFindIndicesInBox(f, bounds, &i0, &i1, &j0, &j1))
        return false;
    int limit;
    if (!contactLimit(result->pair, result, "BoxHeightField", &limit))
        return false;
    // The deepest corner against the surface below it.
    lsVec3 down;
    boxInField.inverseRotate(lsVec3(0, 0, -1), down);
    KaVector3 direction = {down.x, down.y, down.z}, cornerLocal;
    LokcBoxGetLocalExtremePoint(box->mGeometry, direction, cornerLocal);
    lsVec3 corner;
    boxInField.transformPoint(lsVec3(cornerLocal[0], cornerLocal[1], cornerLocal[2]), corner);
    KaReal h;
    if (LokcRGHeightFieldGetHeightAt(f, corner.x, corner.y, &h) && acceptsDepth(f, corner.z - h)) {
        if (limit == 0)
            return true;
        if (result->contactMaxCount > 0) {
            lsVec3 position, up;
            Tf.transformPoint(lsVec3(corner.x, corner.y, h), position);
            Tf.transformVector(lsVec3(0, 0, 1), up);
            writeContact(result->contacts[0], position, up, corner.z - h, 513, -1);
            result->contactCount = 1;
            result->normal = up;
        }
    }
    CellTriangle cell;
    const MappedCorners mapped(f, i0, i1, j0, j1, fieldInBox);
    LokcBoxRefusedEdge refused;
    bool answered = false; // a touch-only test (limit 0)
    const int beforeTriangles = result->contactCount;
    LokcWalkBoxTriangles(refused, [&]() {
        LastCellEdges last;
        for (int row = j0; row < j1 && result->contactCount < result->contactMaxCount; ++row)
            for (int col = i0; col < i1 && result->contactCount < result->contactMaxCount; ++col)
                for (int which = 0; which < 2 && result->contactCount < result->contactMaxCount; ++which) {
                    // Normal and edge values only for a triangle that the
                    // box's axes do not set apart by more than the tolerance
                    // and whose plane reaches the box: the generator's first
                    // axes, the triangle's normal and the box's axes, reject
                    // the others before they read them.
                    if (mapped.held)
                        cell.placeFrom(mapped, col, row, which);
                    else
                        cell.place(f, col, row, which, &fieldInBox);
                    if (boxAxesSeparate(cell.corners, halfExtents, tolerance) ||
                        !cell.complete(f, col, row, which))
                        continue;
                    const CxTriangle &t = cell.triangle;
                    const KaReal reach =
                        std::fabs(t.normal.dot(*t.vertex[0])) -
                        (halfExtents.x * std::fabs(t.normal.x) + halfExtents.y * std::fabs(t.normal.y) +
                         halfExtents.z * std::fabs(t.normal.z));
                    if (reach > tolerance)
                        continue;
                    setCellEdgeData(cell.triangle, f, col, row, which, &last);
                    if (addBoxCellTriangleContacts(cell.triangle, halfExtents, tolerance, Tb, result, refused) &&
                        limit == 0) {
                        answered = true;
                        return true;
                    }
                }
        return result->contactCount > beforeTriangles;
    });
    if (answered) {
        LokcIntersectResultClear(result);
        return true;
    }
    checkFull(result->contactCount, result->contactMaxCount, &gLokcBoxRGHeightFieldContactBufferSize,
              "Contact buffer full in BoxHeightField. Buffer size was increased to %d\n", " in BoxRGHeightField");
    if (result->contactCount == 0)
        return false;
    normaliseResultNormal(result);
    return true;
}

// ---- Capsule ----

bool capsuleFieldContacts(LokcIntersectResult *result, LokcModel *capsule, LokcModel *fieldModel, KaReal tolerance)
{
    LokcIntersectResultClear(result);
    result->normal.clear();
    LokcRGHeightField *f = fieldOf(fieldModel);
    const lsTransform &Tf = *lsTransformFromMatrix(fieldModel->mGlobalTM);
    const lsTransform &Tc = *lsTransformFromMatrix(capsule->mGlobalTM);
    const KaReal r = LokcCapsuleGetRadius(capsule->mGeometry);
    const KaReal hl = LokcCapsuleGetHalfLength(capsule->mGeometry);
    lsTransform capsuleInField;
    capsuleInField.multiply(Tc, Tf);
    KaReal bounds[4];
    LokcGeometryGetXYBounds(capsule->mGeometry, capsuleInField.elements(), bounds);
    int i0, i1, j0, j1;
    if (!CxRGHeightFieldFindIndicesInBox(f, bounds, &i0, &i1, &j0, &j1))
        return false;
    int limit;
    if (!contactLimit(result->pair, result, "CapsuleHeightField", &limit))
        return false;
    const int requested = LokcModelPairGetRequest(result->pair)->contactMaxCount;
    // The lowest points of the two end spheres, the + end first.
    const lsVec3 c = capsuleInField.translation(), a = capsuleInField.axis(2);
    int ends = 0;
    KaReal deepestEnd = 0;
    lsVec3 endNormals(0, 0, 0); // the result normal when no triangle adds one
    for (int k = 0; k < 2; ++k) {
        const lsVec3 low = c + a * (k == 0 ? hl : -hl) - lsVec3(0, 0, r);
        KaReal h;
        lsVec3 p0, p1, p2;
        if (!LokcRGHeightFieldGetHeightAndTriangleAt(f, low.x, low.y, &h, &p0, &p1, &p2) ||
            !acceptsDepth(f, low.z - h))
            continue;
        if (result->contactMaxCount == 0)
            return true;
        if (requested == 0) {
            LokcIntersectResultClear(result);
            return true;
        }
        lsVec3 n, position, normal;
        lsCross(p1 - p0, p2 - p0, n);
        n.normalize();
        Tf.transformPoint(low, position);
        Tf.transformVector(n, normal);
        writeContact(result->contacts[result->contactCount++], position, normal, low.z - h, 513, -1);
        endNormals += normal;
        deepestEnd = std::fmin(deepestEnd, low.z - h);
        ++ends;
    }
    CellTriangle cell;
    // The samples mapped into the world once, the edge values computed when
    // the capsule's axis first meets a triangle's edges, each edge once.
    const MappedCorners mapped(f, i0, i1, j0, j1, Tf);
    CellEdgeValues edgeValues(f, i0, i1, j0, j1);
    LazyCellEdges lazy{&edgeValues, &cell.triangle, 0, 0, 0};
    const CxLazyEdgeValues lazyEdges{LazyCellEdges::fill, &lazy};
    for (int row = j0; row < j1 && result->contactCount < result->contactMaxCount; ++row)
        for (int col = i0; col < i1 && result->contactCount < result->contactMaxCount; ++col)
            for (int which = 0; which < 2 && result->contactCount < result->contactMaxCount; ++which) {
                if (mapped.held)
                    cell.placeFrom(mapped, col, row, which);
                else
                    cell.place(f, col, row, which, &Tf);
                if (!cell.complete(f, col, row, which))
                    continue;
                const CxTriangle &t = cell.triangle;
                lsVec3 m, v;
                Tc.inverseRotate(t.normal, m);
                Tc.inverseTransformPoint(*t.vertex[which == 0 ? 1 : 0], v);
                // The capsule's reach along the triangle's normal: its end
                // spheres reach r beyond the axis ends.
                if (!(std::fabs(m.z) * (hl + r) + std::fabs(m.x) * r + std::fabs(m.y) * r > std::fabs(m.dot(v))))
                    continue;
                lazy.col = col;
                lazy.row = row;
                lazy.which = which;
                AddCapsuleTriangleContacts(result, t, r, hl, Tc, tolerance, kSpareSlots, &lazyEdges);
            }
    checkFull(result->contactCount, result->contactMaxCount, &gLokcCapsuleRGHeightFieldContactBufferSize,
              "Contact buffer full in CapsuleHeightField. Buffer size was increased to %d\n",
              "in CapsuleRGHeightField");
    if (result->contactCount == 0)
        return false;
    if (ends > 0)
        for (int k = 0; k < result->contactCount; ++k)
            if (result->contacts[k].separation < deepestEnd)
                result->contacts[k].separation = deepestEnd;
    // Only the triangle contacts add to the result normal: with end contacts
    // alone it would stay zero and become the x axis, against the contacts.
    if (result->normal.square_norm() == 0)
        result->normal = endNormals;
    normaliseResultNormal(result);
    return true;
}

// ---- Cylinder ----

int cylinderFieldIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcModel *cylinderModel = pair->model1, *fieldModel = pair->model2;
    LokcIntersectResultClear(result);
    result->normal.clear();
    LokcRGHeightField *f = fieldOf(fieldModel);
    LokcCylinder *cylinder = static_cast<LokcCylinder *>(cylinderModel->mGeometry);
    const lsTransform &Tf = *lsTransformFromMatrix(fieldModel->mGlobalTM);
    const lsTransform &Tc = *lsTransformFromMatrix(cylinderModel->mGlobalTM);
    const KaReal r = cylinder->mRadius, hh = cylinder->mHalfHeight;
    const KaReal tolerance = LokcPairTolerance(pair);
    lsTransform fieldInCylinder, cylinderInField;
    fieldInCylinder.multiply(Tf, Tc);
    cylinderInField.multiply(Tc, Tf);
    KaReal bounds[4];
    LokcGeometryGetXYBounds(cylinder, cylinderInField.elements(), bounds);
    int i0, i1, j0, j1;
    if (!CxRGHeightFieldFindIndicesInBox(f, bounds, &i0, &i1, &j0, &j1))
        return 0;
    LokcTriangleContactBuffer buffer(LokcGrownSettingRead(&gLokcCylinderRGHeightFieldContactBufferSize), 0);
    const int n = buffer.size();
    int limit;
    if (!contactLimit(pair, result, "CylinderHeightField", &limit))
        return 0;
    const int requested = LokcModelPairGetRequest(pair)->contactMaxCount;

    // The rim points lowest in the field, one per cap.
    LokcContact rim[2];
    int rimCount = 0;
    KaVector3 caps[2];
    LokcCylinderGetCapCentres(cylinder, cylinderInField.elements(), caps[0], caps[1]);
    const lsVec3 a = cylinderInField.axis(2);
    lsVec3 offset(0, 0, 0);
    if (std::fabs(a.z) < 0.99) {
        lsVec3 u;
        lsCross(lsVec3(a.y, -a.x, 0), a, u);
        offset = u * (-r / u.norm());
    }
    for (int k = 0; k < 2; ++k) {
        const lsVec3 point = lsVec3(caps[k][0], caps[k][1], caps[k][2]) + offset;
        KaReal h;
        lsVec3 p0, p1, p2;
        if (!LokcRGHeightFieldGetHeightAndTriangleAt(f, point.x, point.y, &h, &p0, &p1, &p2) ||
            !acceptsDepth(f, point.z - h))
            continue;
        if (result->contactMaxCount == 0)
            return 1;
        if (requested == 0) {
            LokcIntersectResultClear(result);
            return 1;
        }
        lsVec3 normal, position;
        lsCross(p1 - p0, p2 - p0, normal);
        normal.normalize();
        Tf.transformVector(normal, normal);
        Tf.transformPoint(point, position);
        writeContact(rim[rimCount++], position, normal, point.z - h, 513, -1);
    }

    int raw = 0;
    bool triangleContact = false;
    CellTriangle cell;
    // The samples mapped into the cylinder's frame once, the edge values
    // computed when the generator first reads a triangle's, each edge once.
    const MappedCorners mapped(f, i0, i1, j0, j1, fieldInCylinder);
    CellEdgeValues edgeValues(f, i0, i1, j0, j1);
    LazyCellEdges lazy{&edgeValues, &cell.triangle, 0, 0, 0};
    const CxLazyEdgeValues lazyEdges{LazyCellEdges::fill, &lazy};
    for (int row = j0; row < j1; ++row)
        for (int col = i0; col < i1; ++col)
            for (int which = 0; which < 2; ++which) {
                if (mapped.held)
                    cell.placeFrom(mapped, col, row, which);
                else
                    cell.place(f, col, row, which, &fieldInCylinder);
                if (!cell.complete(f, col, row, which))
                    continue;
                CxTriangle &t = cell.triangle;
                const lsVec3 &m = t.normal, &v = *t.vertex[0];
                if (!(std::fabs(m.z) * hh + std::fabs(m.x) * r + std::fabs(m.y) * r > std::fabs(m.dot(v))))
                    continue;
                lazy.col = col;
                lazy.row = row;
                lazy.which = which;
                lsVec3 points[kLokcCylinderTriangleMaxPoints];
                KaReal separations[kLokcCylinderTriangleMaxPoints];
                lsVec3 *p = points;
                KaReal *s = separations;
                KaReal separation, reference;
                lsVec3 normal;
                uint16_t dims;
                if (!(GenerateCylinderTriangleContacts(separation, normal, reference, p, dims, tolerance / 1000, r,
                                                       hh, t, cylinder->MaxEdgeCosForEdgeContact,
                                                       cylinder->CullContactAtFlatEdge, s, &lazyEdges) &
                      0xff))
                    continue;
                triangleContact = true;
                Tc.transformVector(normal, normal);
                for (int k = 0; k < p - points && raw < n; ++k) {
                    lsVec3 position;
                    Tc.transformPoint(points[k], position);
                    writeContact(buffer.contacts()[raw++], position, normal, separations[k], dims, t.index);
                }
                result->normal += normal;
            }
    if (rimCount > 0 && !triangleContact) {
        result->normal = rim[0].normal;
        for (int k = rimCount - 1; k >= 0 && raw < n; --k)
            buffer.contacts()[raw++] = rim[k];
    }
    if (raw == 0)
        return 0;
    checkFull(raw, n, &gLokcCylinderRGHeightFieldContactBufferSize,
              "Contact buffer full in CylinderHeightField. Buffer size was increased to %d\n", "");
    if (limit == 0) {
        LokcIntersectResultClear(result);
        return 1;
    }
    const lsVec3 normal = result->normal;
    result->contactCount = LokcContactSimplify(normal, buffer.contacts(), raw, result);
    normaliseResultNormal(result);
    return result->contactCount > 0;
}

int registerIntersect(int first, LokcIntersectFn intersect)
{
    LokcInteractions record;
    LokcInteractionsClear(&record);
    record.intersectFn = intersect;
    LokcInteractionTableSetElement(first, kLokcGeometryRGHeightField, &record, nullptr);
    return 1;
}

} // namespace

int LokcSphereRGHeightFieldIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    return intersect(pair, result, LokcGrownSettingRead(&gLokcSphereRGHeightFieldContactBufferSize),
                     sphereFieldContacts);
}

int LokcBoxRGHeightFieldIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    return intersect(pair, result, LokcGrownSettingRead(&gLokcBoxRGHeightFieldContactBufferSize),
                     boxFieldContacts);
}

int LokcCapsuleRGHeightFieldIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    return intersect(pair, result, LokcGrownSettingRead(&gLokcCapsuleRGHeightFieldContactBufferSize),
                     capsuleFieldContacts);
}

int LokcCylinderRGHeightFieldIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    return cylinderFieldIntersect(pair, result);
}

int LokcCylinderRGHeightFieldRegister(void)
{
    return registerIntersect(kLokcGeometryCylinder, LokcCylinderRGHeightFieldIntersect);
}

int LokcSphereRGHeightFieldRegister(void)
{
    return registerIntersect(kLokcGeometrySphere, LokcSphereRGHeightFieldIntersect);
}

int LokcBoxRGHeightFieldRegister(void) { return registerIntersect(kLokcGeometryBox, LokcBoxRGHeightFieldIntersect); }

int LokcCapsuleRGHeightFieldRegister(void)
{
    return registerIntersect(kLokcGeometryCapsule, LokcCapsuleRGHeightFieldIntersect);
}

void LokcRGHeightFieldRegisterInteractions(void)
{
    LokcSphereRGHeightFieldRegister();
    LokcBoxRGHeightFieldRegister();
    LokcCylinderRGHeightFieldRegister();
    LokcCapsuleRGHeightFieldRegister();
    LokcRGHeightFieldRegisterLineSegment();
}
