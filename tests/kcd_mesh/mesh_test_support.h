#ifndef MESH_TEST_SUPPORT_H
#define MESH_TEST_SUPPORT_H

#include <array>
#include <vector>

#include "kaglobals/include/katypes.h"

namespace meshtest {

typedef std::array<KaReal, 3> Point;
typedef std::array<int, 3> Face;

// A closed, outward-facing box of 8 corners and 12 triangles: corners at
// origin + (i, j, k) * size for i, j, k in {0, 1}.
inline void boxSurface(const Point &origin, const Point &size, std::vector<Point> &points, std::vector<Face> &faces)
{
    points.clear();
    for (int k = 0; k < 8; ++k)
        points.push_back({origin[0] + (k & 1) * size[0], origin[1] + ((k >> 1) & 1) * size[1],
                          origin[2] + ((k >> 2) & 1) * size[2]});
    // Two triangles per face, counter-clockwise seen from outside.
    faces = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
             {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
}

} // namespace meshtest

#endif
