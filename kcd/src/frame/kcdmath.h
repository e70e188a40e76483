#ifndef KCDMATH_H
#define KCDMATH_H

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "kaglobals/include/katypes.h"

// The collision module's two value types, header-inline:
//   lsVec3       three doubles x, y, z;
//   lsTransform  a rigid transform as a 4 x 4 row-major matrix of doubles with
//                the layout of KaMatrix4: rows 0, 1, 2 are the images of the
//                x, y, z axes (the rotation rows), row 3 the translation.
// Points and vectors are row vectors: a point p maps to
// p.x row0 + p.y row1 + p.z row2 + row3, a direction without row3. Only the
// first three elements of a row take part in the operations; the fourth is
// carried and never read. The inverse operations use the transpose, so the
// rotation rows must be orthonormal. Every sum runs x term, y term, z term,
// then the translation, in double precision.
//
// Because the layouts agree, a KaMatrix4 owned by the dynamics or the class
// layer is read in place as an lsTransform (lsTransformFromMatrix).

class lsVec3 {
public:
    KaReal x, y, z;

    lsVec3() = default; // components left unset
    lsVec3(KaReal ax, KaReal ay, KaReal az) : x(ax), y(ay), z(az) {}

    // Component i: 0 x, 1 y, 2 z.
    KaReal &operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    const KaReal &operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    void set(KaReal ax, KaReal ay, KaReal az)
    {
        x = ax;
        y = ay;
        z = az;
    }
    // From an array of three doubles.
    void setFrom(const KaReal *v)
    {
        x = v[0];
        y = v[1];
        z = v[2];
    }
    void clear() { x = y = z = 0; }

    KaReal dot(const lsVec3 &v) const { return x * v.x + y * v.y + z * v.z; }
    KaReal square_norm() const { return dot(*this); }
    KaReal norm() const { return std::sqrt(square_norm()); }
    // Scales to unit length and returns the former length; a zero vector stays
    // zero and 0 is returned.
    KaReal normalize()
    {
        KaReal length = norm();
        if (length != 0) {
            KaReal inverse = 1 / length;
            x *= inverse;
            y *= inverse;
            z *= inverse;
        }
        return length;
    }

    lsVec3 &operator+=(const lsVec3 &v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    lsVec3 operator+(const lsVec3 &v) const { return lsVec3(x + v.x, y + v.y, z + v.z); }
    lsVec3 operator-(const lsVec3 &v) const { return lsVec3(x - v.x, y - v.y, z - v.z); }
    lsVec3 operator-() const { return lsVec3(-x, -y, -z); }
    lsVec3 operator*(KaReal s) const { return lsVec3(x * s, y * s, z * s); }
    lsVec3 scaled(KaReal s) const { return *this * s; }
    // One division, three multiplications.
    lsVec3 &operator/=(KaReal s)
    {
        KaReal inverse = 1 / s;
        x *= inverse;
        y *= inverse;
        z *= inverse;
        return *this;
    }
    // this += s v
    lsVec3 &addScaled(KaReal s, const lsVec3 &v)
    {
        x += s * v.x;
        y += s * v.y;
        z += s * v.z;
        return *this;
    }
    // out = this x v; out may be this or v.
    void cross(const lsVec3 &v, lsVec3 &out) const
    {
        KaReal cx = y * v.z - z * v.y;
        KaReal cy = z * v.x - x * v.z;
        KaReal cz = x * v.y - y * v.x;
        out.set(cx, cy, cz);
    }
};

// out = a x b; out may be a or b.
inline void lsCross(const lsVec3 &a, const lsVec3 &b, lsVec3 &out) { a.cross(b, out); }

class lsTransform {
public:
    KaReal m[4][4];

    // Marks the transform as not yet set: element (i, 0) of every row holds
    // the largest finite double; the other elements are left unset.
    lsTransform()
    {
        for (int i = 0; i < 4; ++i)
            m[i][0] = DBL_MAX;
    }
    // Sixteen doubles, four per row, row 0 first (a KaMatrix4).
    explicit lsTransform(const KaReal *elements)
    {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                m[i][j] = elements[4 * i + j];
    }

    // Row i as a vector: 0, 1, 2 the axes, 3 the translation.
    lsVec3 axis(int i) const { return lsVec3(m[i][0], m[i][1], m[i][2]); }
    lsVec3 translation() const { return axis(3); }
    KaReal element(int i, int j) const { return m[i][j]; }
    KaReal &element(int i, int j) { return m[i][j]; }
    // The sixteen elements as a KaMatrix4.
    const KaReal *elements() const { return &m[0][0]; }
    KaReal *elements() { return &m[0][0]; }

    // Identity rotation, zero translation (the whole 4 x 4 identity).
    void setIdentity()
    {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                m[i][j] = i == j ? 1 : 0;
    }

    // out = p.x row0 + p.y row1 + p.z row2 + row3; out may be p.
    void transformPoint(const lsVec3 &p, lsVec3 &out) const
    {
        KaReal r[3];
        for (int j = 0; j < 3; ++j)
            r[j] = p.x * m[0][j] + p.y * m[1][j] + p.z * m[2][j] + m[3][j];
        out.setFrom(r);
    }
    // out = v.x row0 + v.y row1 + v.z row2; out may be v.
    void transformVector(const lsVec3 &v, lsVec3 &out) const
    {
        KaReal r[3];
        for (int j = 0; j < 3; ++j)
            r[j] = v.x * m[0][j] + v.y * m[1][j] + v.z * m[2][j];
        out.setFrom(r);
    }
    // out[i] = v . row i: the vector in this transform's frame; out may be v.
    void inverseRotate(const lsVec3 &v, lsVec3 &out) const
    {
        KaReal r[3];
        for (int i = 0; i < 3; ++i)
            r[i] = v.x * m[i][0] + v.y * m[i][1] + v.z * m[i][2];
        out.setFrom(r);
    }
    // d = p - row3, out[i] = d . row i: the point in this transform's frame;
    // out may be p.
    void inverseTransformPoint(const lsVec3 &p, lsVec3 &out) const
    {
        lsVec3 d(p.x - m[3][0], p.y - m[3][1], p.z - m[3][2]);
        inverseRotate(d, out);
    }

    // this = a followed by b (b given as a KaMatrix4): rotation row i is row i
    // of a rotated by b, sum_k a[i][k] b[k][j]; the translation is a's
    // translation mapped as a point by b, sum_k a[3][k] b[k][j] + b[3][j]. The
    // fourth column is not written. `this` may be a or b.
    void compose(const lsTransform &a, const KaReal *b)
    {
        KaReal r[4][3];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                r[i][j] = a.m[i][0] * b[j] + a.m[i][1] * b[4 + j] + a.m[i][2] * b[8 + j];
        for (int j = 0; j < 3; ++j)
            r[3][j] += b[12 + j];
        store(r);
    }

    // this = p q^-1 for rigid transforms p and q (p expressed in q's frame):
    // rotation row i has components (row i of p) . (row j of q); the
    // translation has components (row3 of p - row3 of q) . (row j of q). The
    // fourth column is not written. `this` may be p or q.
    void multiply(const lsTransform &p, const lsTransform &q)
    {
        KaReal r[4][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r[i][j] = p.m[i][0] * q.m[j][0] + p.m[i][1] * q.m[j][1] + p.m[i][2] * q.m[j][2];
        KaReal d[3] = {p.m[3][0] - q.m[3][0], p.m[3][1] - q.m[3][1], p.m[3][2] - q.m[3][2]};
        for (int j = 0; j < 3; ++j)
            r[3][j] = d[0] * q.m[j][0] + d[1] * q.m[j][1] + d[2] * q.m[j][2];
        store(r);
    }

private:
    void store(const KaReal r[4][3])
    {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] = r[i][j];
    }
};

static_assert(sizeof(lsTransform) == sizeof(KaMatrix4), "lsTransform has the layout of KaMatrix4");
static_assert(alignof(lsTransform) == alignof(KaReal), "lsTransform has the alignment of KaMatrix4");
static_assert(std::is_standard_layout<lsTransform>::value, "lsTransform is read in place");
static_assert(offsetof(lsTransform, m) == 0, "lsTransform begins with its elements");
static_assert(sizeof(lsVec3) == 3 * sizeof(KaReal) && std::is_standard_layout<lsVec3>::value,
              "lsVec3 is three doubles");

// A KaMatrix4 read in place as an lsTransform (the layouts agree).
inline const lsTransform *lsTransformFromMatrix(const KaReal *matrix)
{
    return reinterpret_cast<const lsTransform *>(matrix);
}
inline lsTransform *lsTransformFromMatrix(KaReal *matrix) { return reinterpret_cast<lsTransform *>(matrix); }

#endif
