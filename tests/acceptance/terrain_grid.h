#ifndef TESTS_ACCEPTANCE_TERRAIN_GRID_H
#define TESTS_ACCEPTANCE_TERRAIN_GRID_H

// Terrain grids for the acceptance scenes and their benchmarks: heights on a
// regular grid, written as a Wavefront OBJ file or as a 24-bit bitmap, and
// the surface their triangles make, computed here without the library. Both
// files hold the same triangles: cell (i, j) split along the diagonal from
// (i + 1, j) to (i, j + 1), as the height field splits it.
//
// Heights are multiples of a quantum (1e-6 m) above an offset, so that the
// bitmap's three 8-bit channels hold them exactly: 24 bits, red the highest
// byte, blue the lowest.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace acceptance {

const double kHeightQuantum = 1e-6;  // m

struct Grid {
    int cellsX = 0, cellsY = 0;
    double cell = 1;                  // m, both axes
    double originX = 0, originY = 0;  // m, vertex (0, 0)
    double offset = 0;                // m, the lowest height a bitmap holds
    std::vector<double> heights;      // vertex (i, j) at i + j (cellsX + 1)

    int vx() const { return cellsX + 1; }
    double h(int i, int j) const { return heights[i + j * vx()]; }
    void vertex(int i, int j, double out[3]) const
    {
        out[0] = originX + i * cell, out[1] = originY + j * cell, out[2] = h(i, j);
    }
    // Triangle 2c (P, Q, R) or 2c + 1 (Q, S, R) of cell c = i + j cellsX.
    void triangle(int t, double a[3], double b[3], double c[3]) const
    {
        const int cellIndex = t / 2, i = cellIndex % cellsX, j = cellIndex / cellsX;
        if (t % 2 == 0)
            vertex(i, j, a), vertex(i + 1, j, b), vertex(i, j + 1, c);
        else
            vertex(i + 1, j, a), vertex(i + 1, j + 1, b), vertex(i, j + 1, c);
    }
    double lengthX() const { return cellsX * cell; }
    double lengthY() const { return cellsY * cell; }
};

// A grid centred on the origin with heights f(x, y), rounded to the quantum
// above `offset` (which must lie below every height).
inline Grid makeGrid(int cellsX, int cellsY, double cell, double offset, const std::function<double(double, double)> &f)
{
    Grid g;
    g.cellsX = cellsX, g.cellsY = cellsY, g.cell = cell, g.offset = offset;
    g.originX = -cellsX * cell / 2, g.originY = -cellsY * cell / 2;
    for (int j = 0; j <= cellsY; ++j)
        for (int i = 0; i <= cellsX; ++i) {
            const double q = std::round((f(g.originX + i * cell, g.originY + j * cell) - offset) / kHeightQuantum);
            g.heights.push_back(offset + q * kHeightQuantum);
        }
    return g;
}

// 64 x 64 cells of 0.5 m (or cells x cells over the same 32 m x 32 m):
// rolling hills about 1.7 m from trough to crest, their flanks at most about
// 25 degrees steep, in a rim that rises 2.9 m over the outer 6 m on every
// side (so that nothing rolls off the grid).
inline Grid hills(int cells = 64)
{
    return makeGrid(cells, cells, 32.0 / cells, -2, [](double x, double y) {
        const double rx = std::fmax(0, std::fabs(x) - 10), ry = std::fmax(0, std::fabs(y) - 10);
        return 0.6 * std::sin(0.45 * x) * std::cos(0.4 * y) + 0.25 * std::sin(0.21 * (x + y)) +
               0.08 * (rx * rx + ry * ry);
    });
}

// The grid as OBJ text: one vertex per grid vertex, two faces per cell,
// counter-clockwise seen from above.
inline bool writeObj(const Grid &g, const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    for (int j = 0; j <= g.cellsY; ++j)
        for (int i = 0; i <= g.cellsX; ++i) {
            double v[3];
            g.vertex(i, j, v);
            std::fprintf(f, "v %.17g %.17g %.17g\n", v[0], v[1], v[2]);
        }
    for (int j = 0; j < g.cellsY; ++j)
        for (int i = 0; i < g.cellsX; ++i) {
            const int p = 1 + i + j * g.vx(), q = p + 1, r = p + g.vx(), s = r + 1;
            std::fprintf(f, "f %d %d %d\nf %d %d %d\n", p, q, r, q, s, r);
        }
    return std::fclose(f) == 0;
}

// The grid as a 24-bit bitmap, one pixel per vertex, vertex row j the j-th
// stored row; read back with the scales of bitmapScales.
inline bool writeBmp(const Grid &g, const std::string &path)
{
    const int w = g.vx(), h = g.cellsY + 1, rowBytes = (3 * w + 3) / 4 * 4;
    const uint32_t size = 54 + rowBytes * h;
    std::vector<unsigned char> b(size, 0);
    auto put = [&](int at, uint32_t v, int n) {
        for (int k = 0; k < n; ++k)
            b[at + k] = (v >> (8 * k)) & 255;
    };
    b[0] = 'B', b[1] = 'M';
    put(2, size, 4), put(10, 54, 4), put(14, 40, 4), put(18, w, 4), put(22, h, 4);
    put(26, 1, 2), put(28, 24, 2), put(34, rowBytes * h, 4);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const long q = std::lround((g.h(i, j) - g.offset) / kHeightQuantum);
            if (q < 0 || q >= (1L << 24))
                return false;
            unsigned char *px = &b[54 + j * rowBytes + 3 * i];
            px[0] = q & 255, px[1] = (q >> 8) & 255, px[2] = (q >> 16) & 255;  // B, G, R
        }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

// The colour scales that turn a pixel back into offset + q quantum.
inline void bitmapScales(double *red, double *green, double *blue)
{
    *red = 255 * 65536 * kHeightQuantum, *green = 255 * 256 * kHeightQuantum, *blue = 255 * kHeightQuantum;
}

// ---- The surface, computed from the grid's triangles ----

inline double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The closest point of triangle abc to p (the region tests of the
// barycentric coordinates: a vertex, an edge or the inside).
inline void closestOnTriangle(const double p[3], const double a[3], const double b[3], const double c[3],
                              double out[3])
{
    double ab[3], ac[3], ap[3];
    for (int k = 0; k < 3; ++k)
        ab[k] = b[k] - a[k], ac[k] = c[k] - a[k], ap[k] = p[k] - a[k];
    auto set = [&](double u, double v) {  // a + u ab + v ac
        for (int k = 0; k < 3; ++k)
            out[k] = a[k] + u * ab[k] + v * ac[k];
    };
    const double d1 = dot3(ab, ap), d2 = dot3(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return set(0, 0);
    double bp[3], cp[3];
    for (int k = 0; k < 3; ++k)
        bp[k] = p[k] - b[k], cp[k] = p[k] - c[k];
    const double d3 = dot3(ab, bp), d4 = dot3(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return set(1, 0);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return set(d1 / (d1 - d3), 0);
    const double d5 = dot3(ab, cp), d6 = dot3(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return set(0, 1);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return set(0, d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return set(1 - w, w);
    }
    const double denominator = 1 / (va + vb + vc);
    return set(vb * denominator, vc * denominator);
}

// The height (m) of the triangle under (x, y); false off the grid.
inline bool surfaceHeight(const Grid &g, double x, double y, double *z)
{
    const double u = (x - g.originX) / g.cell, v = (y - g.originY) / g.cell;
    if (!(u >= 0 && v >= 0 && u <= g.cellsX && v <= g.cellsY))
        return false;
    const int i = std::min(static_cast<int>(u), g.cellsX - 1), j = std::min(static_cast<int>(v), g.cellsY - 1);
    const double fu = u - i, fv = v - j;
    // (P, Q, R) below the diagonal fu + fv = 1, (Q, S, R) above it.
    if (fu + fv <= 1)
        *z = g.h(i, j) + fu * (g.h(i + 1, j) - g.h(i, j)) + fv * (g.h(i, j + 1) - g.h(i, j));
    else
        *z = g.h(i + 1, j + 1) + (1 - fu) * (g.h(i, j + 1) - g.h(i + 1, j + 1)) +
             (1 - fv) * (g.h(i + 1, j) - g.h(i + 1, j + 1));
    return true;
}

// The distance (m) from p to the surface over the cells within `reach` (m)
// of p's (x, y): the smallest distance to their triangles.
inline double surfaceDistance(const Grid &g, const double p[3], double reach)
{
    const int i0 = std::max(0, static_cast<int>(std::floor((p[0] - reach - g.originX) / g.cell)));
    const int i1 = std::min(g.cellsX - 1, static_cast<int>(std::floor((p[0] + reach - g.originX) / g.cell)));
    const int j0 = std::max(0, static_cast<int>(std::floor((p[1] - reach - g.originY) / g.cell)));
    const int j1 = std::min(g.cellsY - 1, static_cast<int>(std::floor((p[1] + reach - g.originY) / g.cell)));
    double best = HUGE_VAL;
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i)
            for (int t = 0; t < 2; ++t) {
                double a[3], b[3], c[3], q[3];
                g.triangle(2 * (i + j * g.cellsX) + t, a, b, c);
                closestOnTriangle(p, a, b, c, q);
                const double d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
                best = std::fmin(best, std::sqrt(dot3(d, d)));
            }
    return best;
}

// How deep (m) a ball of radius r centred at p reaches below the surface:
// r less its distance from the surface when p is above it, r plus that
// distance when p is below; negative when the ball is clear of it. Points
// off the grid give -HUGE_VAL.
inline double depthBelowSurface(const Grid &g, const double p[3], double r)
{
    double z;
    if (!surfaceHeight(g, p[0], p[1], &z))
        return -HUGE_VAL;
    const double d = surfaceDistance(g, p, r + 2 * g.cell);
    return p[2] < z ? r + d : r - d;
}

} // namespace acceptance

#endif
