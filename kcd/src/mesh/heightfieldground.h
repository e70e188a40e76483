#ifndef HEIGHTFIELDGROUND_H
#define HEIGHTFIELDGROUND_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/mesh/kcdrgheightfield.h"

// A height field whose bounds reach below its surface is ground there: a
// shape with a point over the grid's rectangle and below the surface lies in
// it, and the pair tests find such a shape by its lowest point. When that
// point lies beyond the rectangle, the lowest point of the part of the shape
// over the rectangle stands in for it. For a convex shape the lower envelope
// (the lowest z over each x, y) is convex, so with its minimum beyond the
// rectangle its minimum over the rectangle lies on the rectangle's border.
//
// Every point these routines give lies over the rectangle (borders included,
// so that LokcRGHeightFieldGetHeightAt answers there) and on the shape's
// surface: the lowest point of the part over the rectangle is no inner point,
// since moving it straight down keeps it over the rectangle. All in the
// field's frame (m); false when no part of the shape lies over the rectangle.

// The grid's x-y rectangle in the field's frame.
struct LokcGridRect {
    KaReal x0, x1, y0, y1;
    explicit LokcGridRect(const LokcRGHeightField *f);
    // Whether the height queries take (x, y) as over the grid.
    bool holds(KaReal x, KaReal y) const { return x - x0 >= 0 && x - x0 <= sizeX && y - y0 >= 0 && y - y0 <= sizeY; }

private:
    KaReal sizeX, sizeY;
};

// The lowest point over the rectangle of a union of triangles (a polytope's
// boundary, a mesh's surface), exact: it is a corner over the rectangle, an
// edge's crossing of a border plane, or a triangle's crossing of one of the
// four upright lines through the rectangle's corners.
class LokcLowestOverGrid {
public:
    explicit LokcLowestOverGrid(const LokcGridRect &rect) : rect_(rect) {}
    void addTriangle(const lsVec3 &a, const lsVec3 &b, const lsVec3 &c);
    bool found() const { return found_; }
    const lsVec3 &point() const { return point_; }

private:
    void consider(KaReal x, KaReal y, KaReal z);
    void addEdge(const lsVec3 &p, const lsVec3 &q);
    LokcGridRect rect_;
    bool found_ = false;
    lsVec3 point_{0, 0, 0};
};

// A ball of radius r about `centre`: exact (the nearest point of the
// rectangle to the centre's x, y, lowered to the ball's bottom there).
bool LokcSphereLowestOverGrid(const lsVec3 &centre, KaReal r, const LokcGridRect &rect, lsVec3 *point);
// A box of half extents h placed by boxInField: exact (its twelve triangles).
bool LokcBoxLowestOverGrid(const lsTransform &boxInField, const lsVec3 &h, const LokcGridRect &rect, lsVec3 *point);
// A capsule of radius r about the segment from a to b: over an axis point s,
// with D its x-y distance from the rectangle, the capsule reaches down to
// s.z - sqrt(r^2 - D^2) over the rectangle, a convex function along the
// axis where D <= r; its minimum found by golden sections to 1e-12 of the
// axis' length.
bool LokcCapsuleLowestOverGrid(const lsVec3 &a, const lsVec3 &b, KaReal r, const LokcGridRect &rect, lsVec3 *point);
// A cylinder of radius r and half height hh about `centre` along the unit
// `axis`: the lowest point over the rectangle of the prism inscribed with
// 24-gon caps (exact for it), then dropped straight down to the cylinder's
// own surface: at most r (1 - cos(pi / 24)), 0.9 % of r, higher than the
// cylinder's lowest point over the rectangle.
bool LokcCylinderLowestOverGrid(const lsVec3 &centre, const lsVec3 &axis, KaReal r, KaReal hh,
                                const LokcGridRect &rect, lsVec3 *point);

#endif
