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
#include "kcd/src/mesh/heightfieldground.h"
#include "kcd/src/mesh/ixheightfieldlinesegment.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/ixheightfieldedges.h"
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

KaReal heightFieldPairsL1(const lsVec3 &v) { return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z); }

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
bool heightFieldPairsContactLimit(LokcModelPair *pair, const LokcIntersectResult *result, const char *context,
                                  int *limit)
{
    return LokcPairContactsWanted(pair, result, context, limit);
}

// A pair test's raw buffer: the exported setting that gives its starting
// size, and the messages of the test.
struct FieldBuffer {
    int *setting;
    const char *grownWarning;    // "... Buffer size was increased to %d\n"
    const char *overflowContext; // error 27's context
};

// A call's raw buffer that filled (`raw` contacts gathered into a buffer of
// `filled` usable slots, `asked` asked for): a test that stopped at the end
// of its buffer gave only the contacts of the cells it reached, so the call
// runs it again with the buffer doubled (into *size) and returns true; the
// setting, the starting size of later calls, grows to that size too (inside
// a pair pass when the last pass ends), so that a call's result never depends
// on the calls before it. False when the buffer can grow no further (at its
// largest, or its memory could not grow): error 27 when contacts were lost
// past the announced capacity.
bool growFilledBuffer(int raw, int filled, int asked, const FieldBuffer &names, int *size, int *grownTo)
{
    if (raw < filled)
        return false;
    if (filled < asked || filled >= kLokcTriangleContactBufferMax) {
        if (raw > filled)
            LokcError(gLokcCoreErrorList, kLokcErrorContactPoolFull, names.overflowContext);
        return false;
    }
    *size = std::min(LokcDoubleContactBufferSetting(filled), static_cast<int>(kLokcTriangleContactBufferMax));
    *grownTo = LokcGrownSettingRaise(names.setting, *size);
    return true;
}

// Once per call whose buffer grew.
void warnGrown(const FieldBuffer &names, int grownTo)
{
    if (grownTo > 0)
        KaWarning(1, names.grownWarning, grownTo);
}

const FieldBuffer kSphereBuffer = {&gLokcSphereRGHeightFieldContactBufferSize,
                                   "Contact buffer full in SphereHeightField. Buffer size was increased to %d\n",
                                   " in SphereRGHeightField"};
const FieldBuffer kBoxBuffer = {&gLokcBoxRGHeightFieldContactBufferSize,
                                "Contact buffer full in BoxHeightField. Buffer size was increased to %d\n",
                                " in BoxRGHeightField"};
const FieldBuffer kCapsuleBuffer = {&gLokcCapsuleRGHeightFieldContactBufferSize,
                                    "Contact buffer full in CapsuleHeightField. Buffer size was increased to %d\n",
                                    "in CapsuleRGHeightField"};
const FieldBuffer kCylinderBuffer = {&gLokcCylinderRGHeightFieldContactBufferSize,
                                     "Contact buffer full in CylinderHeightField. Buffer size was increased to %d\n",
                                     ""};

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

// The result's one lowest-point contact: on the surface at height h straight
// above the point `low` (field frame), along the field's z axis, as deep as
// the point lies below the surface; the result's normal is that axis.
void writeLowestPointContact(LokcIntersectResult *result, const lsTransform &Tf, const lsVec3 &low, KaReal h)
{
    lsVec3 position, up;
    Tf.transformPoint(lsVec3(low.x, low.y, h), position);
    Tf.transformVector(lsVec3(0, 0, 1), up);
    writeContact(result->contacts[0], position, up, low.z - h, 513, -1);
    result->contactCount = 1;
    result->normal = up;
}

// The intersect skeleton: the raw buffer in place of the result's array, the
// test (again with a larger buffer while the buffer fills), then the
// reduction.
int intersect(LokcModelPair *pair, LokcIntersectResult *result, const FieldBuffer &names, FieldTestFn test)
{
    LokcContact *const contacts = result->contacts;
    const int capacity = result->contactMaxCount;
    int size = LokcGrownSettingRead(names.setting), grownTo = 0;
    for (;;) {
        LokcTriangleContactBuffer buffer(size, kSpareSlots);
        result->contacts = buffer.contacts();
        result->contactMaxCount = buffer.size();
        const bool touched = test(result, pair->model1, pair->model2, LokcPairTolerance(pair));
        const int raw = result->contactCount;
        result->contacts = contacts;
        result->contactMaxCount = capacity;
        if (touched && growFilledBuffer(raw, buffer.size(), size, names, &size, &grownTo))
            continue;
        warnGrown(names, grownTo);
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
}

// A cell triangle's edge values from the walk's LokcCellEdgeValues, when a test
// first reads them.
struct LazyCellEdges {
    LokcCellEdgeValues *values;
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
    if (!heightFieldPairsContactLimit(result->pair, result, "SphereHeightField", &limit))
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
    if (result->contactCount == 0) {
        // The sphere's lowest point, or beyond the grid the lowest point of
        // the part of the sphere over it: a sphere in the ground is an
        // overlap wherever its lowest point lies.
        lsVec3 low = c - lsVec3(0, 0, r);
        KaReal h;
        if (!LokcRGHeightFieldGetHeightAt(f, low.x, low.y, &h) &&
            !(LokcSphereLowestOverGrid(c, r, LokcGridRect(f), &low) &&
              LokcRGHeightFieldGetHeightAt(f, low.x, low.y, &h)))
            return false;
        if (!acceptsDepth(f, low.z - h))
            return false;
        if (limit == 0)
            return true;
        writeLowestPointContact(result, Tf, low, h);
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
    if (!heightFieldPairsContactLimit(result->pair, result, "BoxHeightField", &limit))
        return false;
    // The deepest corner against the surface below it.
    lsVec3 down;
    boxInField.inverseRotate(lsVec3(0, 0, -1), down);
    KaVector3 direction = {down.x, down.y, down.z}, cornerLocal;
    LokcBoxGetLocalExtremePoint(box->mGeometry, direction, cornerLocal);
    lsVec3 corner;
    boxInField.transformPoint(lsVec3(cornerLocal[0], cornerLocal[1], cornerLocal[2]), corner);
    KaReal h;
    lsVec3 p0, p1, p2;
    struct {
        bool made = false;
        LokcContact contact;
    } beneath; // the deepest corner just beneath the surface
    const bool overGrid = LokcRGHeightFieldGetHeightAt(f, corner.x, corner.y, &h);
    if (overGrid && acceptsDepth(f, corner.z - h)) {
        if (limit == 0)
            return true;
        if (result->contactMaxCount > 0) {
            // While the box still reaches up to the plane of the cell
            // triangle over the corner (its centre's height over that plane
            // plus its half extent along the plane's normal) and the corner
            // lies less than half the box's smallest half extent under it,
            // the corner lies just beneath the surface there: it is pushed
            // out along the surface's normal by its depth along that normal,
            // d n_z (d the vertical depth), from the foot of the corner on
            // the plane. On a slope the field's z axis would hold the box
            // against the slope's pull and push it from a corner too deep by
            // 1 / n_z. A box deeper in has tunnelled into the surface (a
            // steep cell's plane may still reach it, and pushing it along
            // that plane's normal would drive it sideways under the field):
            // the field's z axis and the vertical depth bring it back up.
            // The same with a surface thickness and with extended bounds.
            KaReal triangleHeight;
            const bool overTriangle = LokcRGHeightFieldGetHeightAndTriangleAt(f, corner.x, corner.y,
                                                                              &triangleHeight, &p0, &p1, &p2);
            lsVec3 n(0, 0, 1);
            if (overTriangle) {
                lsCross(p1 - p0, p2 - p0, n);
                n.normalize();
                if (n.z < 0)
                    n = -n;
            }
            const lsVec3 centre = boxInField.translation();
            const KaReal halfAlong = halfExtents.x * std::fabs(n.dot(boxInField.axis(0))) +
                                     halfExtents.y * std::fabs(n.dot(boxInField.axis(1))) +
                                     halfExtents.z * std::fabs(n.dot(boxInField.axis(2)));
            lsVec3 position, normal;
            KaReal depth = corner.z - h;
            const KaReal smallest = std::fmin(halfExtents.x, std::fmin(halfExtents.y, halfExtents.z));
            if (overTriangle && n.dot(centre - p0) + halfAlong > 0 && -depth * n.z < 0.5 * smallest) {
                // The cell triangle's own contacts hold such a corner (the
                // corner under the triangle is one of its points, with this
                // normal and depth): this one only stands in when no
                // triangle gives a contact, so that no two contacts of one
                // pair push along one line from nearly one point.
                depth *= n.z;
                Tf.transformPoint(corner - n * depth, position);
                Tf.transformVector(n, normal);
                beneath.made = true;
                writeContact(beneath.contact, position, normal, depth, 513, -1);
            } else {
                Tf.transformPoint(lsVec3(corner.x, corner.y, h), position);
                Tf.transformVector(lsVec3(0, 0, 1), normal);
                writeContact(result->contacts[0], position, normal, depth, 513, -1);
                result->contactCount = 1;
                result->normal = normal;
            }
        }
    }
    CellTriangle cell;
    const MappedCorners mapped(f, i0, i1, j0, j1, fieldInBox);
    LokcBoxRefusedEdge refused;
    bool answered = false; // a touch-only test (limit 0)
    const int beforeTriangles = result->contactCount;
    LokcWalkBoxTriangles(refused, [&]() {
        LokcLastCellEdges last;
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
                    LokcRGHeightFieldCellEdges(cell.triangle, f, col, row, which, &last);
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
    // A corner beyond the grid: when no cell triangle touches, the lowest
    // point of the part of the box over the grid stands in for it (a needle
    // or plate longer than the grid, or lying over its edge, in the ground
    // is an overlap; one crossing the surface has its triangle contacts).
    lsVec3 low;
    if (result->contactCount == 0 && !overGrid &&
        LokcBoxLowestOverGrid(boxInField, halfExtents, LokcGridRect(f), &low) &&
        LokcRGHeightFieldGetHeightAt(f, low.x, low.y, &h) && acceptsDepth(f, low.z - h)) {
        if (limit == 0)
            return true;
        if (result->contactMaxCount > 0)
            writeLowestPointContact(result, Tf, low, h);
    }
    if (result->contactCount == 0 && beneath.made) {
        result->contacts[0] = beneath.contact;
        result->contactCount = 1;
        result->normal = beneath.contact.normal;
    }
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
    if (!heightFieldPairsContactLimit(result->pair, result, "CapsuleHeightField", &limit))
        return false;
    const int requested = LokcModelPairGetRequest(result->pair)->contactMaxCount;
    // The lowest points of the two end spheres, the + end first.
    const lsVec3 c = capsuleInField.translation(), a = capsuleInField.axis(2);
    lsVec3 endNormals(0, 0, 0); // the result normal when no triangle adds one
    // A lowest point below the surface: 0 nothing, 1 touch (return true), 2
    // touch without contacts (reset the result and return true); else a
    // contact is appended.
    auto endPoint = [&](const lsVec3 &low, int *answer) {
        *answer = 0;
        KaReal h;
        lsVec3 p0, p1, p2;
        if (!LokcRGHeightFieldGetHeightAndTriangleAt(f, low.x, low.y, &h, &p0, &p1, &p2) ||
            !acceptsDepth(f, low.z - h))
            return;
        // The upper end's lowest point lies inside the core (r less its
        // distance from the axis, r (1 - sqrt(1 - a_z^2)) deep): when deeper
        // there than below the surface, it is no point where the surfaces
        // meet, and the core's triangle contacts stand for it.
        const KaReal axial = std::fmax(-hl, std::fmin(hl, (low - c).dot(a)));
        if (r - (low - c - a * axial).norm() > std::fabs(low.z - h) + 1e-9 * (hl + r))
            return;
        if (result->contactMaxCount == 0) {
            *answer = 1;
            return;
        }
        if (requested == 0) {
            *answer = 2;
            return;
        }
        lsVec3 n, position, normal;
        lsCross(p1 - p0, p2 - p0, n);
        n.normalize();
        Tf.transformPoint(low, position);
        Tf.transformVector(n, normal);
        writeContact(result->contacts[result->contactCount++], position, normal, low.z - h, 513, -1);
        endNormals += normal;
    };
    const LokcGridRect rect(f);
    bool offGrid = false;
    lsVec3 lows[2];
    for (int k = 0; k < 2; ++k) {
        lows[k] = c + a * (k == 0 ? hl : -hl) - lsVec3(0, 0, r);
        if (!rect.holds(lows[k].x, lows[k].y)) {
            offGrid = true;
            continue;
        }
        int answer;
        endPoint(lows[k], &answer);
        if (answer == 2)
            LokcIntersectResultClear(result);
        if (answer)
            return true;
    }
    CellTriangle cell;
    // The samples mapped into the world once, the edge values computed when
    // the capsule's axis first meets a triangle's edges, each edge once.
    const MappedCorners mapped(f, i0, i1, j0, j1, Tf);
    LokcCellEdgeValues edgeValues(f, i0, i1, j0, j1);
    LazyCellEdges lazy{&edgeValues, &cell.triangle, 0, 0, 0};
    const CxLazyEdgeValues lazyEdges{LazyCellEdges::fill, &lazy};
    // How far a contact reaches from the axis, and the size of the world
    // coordinates the wrapper subtracts (for the rounding margin below).
    const KaReal reach = r + std::fmax(tolerance, 0), size = heightFieldPairsL1(Tc.translation()) + hl + r;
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
                // The same reach, exact: every contact of the wrapper needs a
                // point of the axis within r of the triangle (an end sphere
                // within r + tolerance), so none comes from a plane farther
                // from the axis segment, |m . v| - |m.z| h, than that.
                // The margin stands for the rounding of the wrapper's own
                // frames: a few units in the last place of the coordinates
                // it subtracts, far below a millionth of a millionth of
                // their size.
                const KaReal margin = 1e-9 * (size + heightFieldPairsL1(v) + heightFieldPairsL1(t.edge[0]) +
                                              heightFieldPairsL1(t.edge[1]));
                if (std::fabs(m.dot(v)) - std::fabs(m.z) * hl > reach + margin)
                    continue;
                lazy.col = col;
                lazy.row = row;
                lazy.which = which;
                AddCapsuleTriangleContacts(result, t, r, hl, Tc, tolerance, kSpareSlots, &lazyEdges);
            }
    // An end's lowest point beyond the grid: when no cell triangle touches,
    // the lowest point of the part of the capsule over the grid stands in (a
    // needle longer than the grid, or lying over its edge, in the ground is
    // an overlap; one crossing the surface has its triangle contacts),
    // unless it is the other end's point.
    lsVec3 low;
    if (offGrid && result->contactCount == 0 && LokcCapsuleLowestOverGrid(c + a * hl, c - a * hl, r, rect, &low)) {
        bool repeated = false;
        for (const lsVec3 &end : lows)
            repeated = repeated || (rect.holds(end.x, end.y) && (end - low).norm() <= 1e-9 * (hl + r));
        int answer = 0;
        if (!repeated)
            endPoint(low, &answer);
        if (answer == 2)
            LokcIntersectResultClear(result);
        if (answer)
            return true;
    }
    if (result->contactCount == 0)
        return false;
    // The triangle contacts keep their own separations. Raising those deeper
    // than the deepest end point to its depth reported a point that lies
    // deeper in the surface than its separation (a capsule across a ridge,
    // its core deeper in the ridge than its ends below the surface), and
    // moving the capsule by that separation did not free it.
    // Only the triangle contacts add to the result normal: with end contacts
    // alone it would stay zero and become the x axis, against the contacts.
    if (result->normal.square_norm() == 0)
        result->normal = endNormals;
    normaliseResultNormal(result);
    return true;
}

// ---- Cylinder ----

// The test with a raw buffer of `size` contacts; kCylinderRunAgain when the
// buffer filled and may grow (*size doubled, *grownTo the setting's value).
const int kCylinderRunAgain = -1;

int cylinderFieldIntersectSized(LokcModelPair *pair, LokcIntersectResult *result, int *size, int *grownTo)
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
    const int asked = *size;
    LokcTriangleContactBuffer buffer(asked, 0);
    const int n = buffer.size();
    int limit;
    if (!heightFieldPairsContactLimit(pair, result, "CylinderHeightField", &limit))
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
    // A rim point below the surface: 0 nothing, 1 touch (return 1), 2 touch
    // without contacts (reset the result and return 1); else a rim contact.
    auto rimPoint = [&](const lsVec3 &point) {
        KaReal h;
        lsVec3 p0, p1, p2;
        if (!LokcRGHeightFieldGetHeightAndTriangleAt(f, point.x, point.y, &h, &p0, &p1, &p2) ||
            !acceptsDepth(f, point.z - h))
            return 0;
        if (result->contactMaxCount == 0)
            return 1;
        if (requested == 0)
            return 2;
        lsVec3 normal, position;
        lsCross(p1 - p0, p2 - p0, normal);
        normal.normalize();
        Tf.transformVector(normal, normal);
        Tf.transformPoint(point, position);
        writeContact(rim[rimCount++], position, normal, point.z - h, 513, -1);
        return 0;
    };
    const LokcGridRect rect(f);
    bool offGrid = false;
    lsVec3 points[2];
    for (int k = 0; k < 2; ++k) {
        points[k] = lsVec3(caps[k][0], caps[k][1], caps[k][2]) + offset;
        if (!rect.holds(points[k].x, points[k].y)) {
            offGrid = true;
            continue;
        }
        const int answer = rimPoint(points[k]);
        if (answer == 2)
            LokcIntersectResultClear(result);
        if (answer)
            return 1;
    }
    int raw = 0;
    bool triangleContact = false;
    CellTriangle cell;
    // The samples mapped into the cylinder's frame once, the edge values
    // computed when the generator first reads a triangle's, each edge once.
    const MappedCorners mapped(f, i0, i1, j0, j1, fieldInCylinder);
    LokcCellEdgeValues edgeValues(f, i0, i1, j0, j1);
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
    // A rim point beyond the grid: when no cell triangle touches, the lowest
    // point of the part of the cylinder over the grid stands in (a cylinder
    // in the ground is an overlap wherever its rim lies), unless it is the
    // other rim point.
    lsVec3 low;
    if (offGrid && !triangleContact &&
        LokcCylinderLowestOverGrid(cylinderInField.translation(), a, r, hh, rect, &low)) {
        bool repeated = false;
        for (const lsVec3 &point : points)
            repeated = repeated || (rect.holds(point.x, point.y) && (point - low).norm() <= 1e-9 * (hh + r));
        const int answer = repeated ? 0 : rimPoint(low);
        if (answer == 2)
            LokcIntersectResultClear(result);
        if (answer)
            return 1;
    }
    if (rimCount > 0 && !triangleContact) {
        result->normal = rim[0].normal;
        for (int k = rimCount - 1; k >= 0 && raw < n; --k)
            buffer.contacts()[raw++] = rim[k];
    }
    if ((triangleContact || rimCount > 0) && growFilledBuffer(raw, n, asked, kCylinderBuffer, size, grownTo))
        return kCylinderRunAgain;
    if (raw == 0)
        return 0;
    if (limit == 0) {
        LokcIntersectResultClear(result);
        return 1;
    }
    const lsVec3 normal = result->normal;
    result->contactCount = LokcContactSimplify(normal, buffer.contacts(), raw, result);
    normaliseResultNormal(result);
    return result->contactCount > 0;
}

int heightFieldPairsRegisterIntersect(int first, LokcIntersectFn intersect)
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
    return intersect(pair, result, kSphereBuffer, sphereFieldContacts);
}

int LokcBoxRGHeightFieldIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    return intersect(pair, result, kBoxBuffer, boxFieldContacts);
}

int LokcCapsuleRGHeightFieldIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    return intersect(pair, result, kCapsuleBuffer, capsuleFieldContacts);
}

int LokcCylinderRGHeightFieldIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    int size = LokcGrownSettingRead(kCylinderBuffer.setting), grownTo = 0, touched;
    while ((touched = cylinderFieldIntersectSized(pair, result, &size, &grownTo)) == kCylinderRunAgain) {
    }
    warnGrown(kCylinderBuffer, grownTo);
    return touched;
}

int LokcCylinderRGHeightFieldRegister(void)
{
    return heightFieldPairsRegisterIntersect(kLokcGeometryCylinder, LokcCylinderRGHeightFieldIntersect);
}

int LokcSphereRGHeightFieldRegister(void)
{
    return heightFieldPairsRegisterIntersect(kLokcGeometrySphere, LokcSphereRGHeightFieldIntersect);
}

int LokcBoxRGHeightFieldRegister(void)
{
    return heightFieldPairsRegisterIntersect(kLokcGeometryBox, LokcBoxRGHeightFieldIntersect);
}

int LokcCapsuleRGHeightFieldRegister(void)
{
    return heightFieldPairsRegisterIntersect(kLokcGeometryCapsule, LokcCapsuleRGHeightFieldIntersect);
}

void LokcRGHeightFieldRegisterInteractions(void)
{
    LokcSphereRGHeightFieldRegister();
    LokcBoxRGHeightFieldRegister();
    LokcCylinderRGHeightFieldRegister();
    LokcCapsuleRGHeightFieldRegister();
    LokcRGHeightFieldRegisterLineSegment();
}
