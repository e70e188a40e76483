#include "kaglobals/include/kamathvector.h"

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"

namespace {

// The debug configuration's assertion report: a fatal error at level 0 naming
// the failed condition (the same form as the other runtime checks).
void mathVectorReportAssertion(const char *condition)
{
    KaFatalError(0, "Assertion failed: %s\n", condition);
}

} // namespace

void KaRealSwap(KaReal *a, KaReal *b)
{
    if (KA_DEBUG) {
        if (a == nullptr)
            mathVectorReportAssertion("a != 0");
        if (b == nullptr)
            mathVectorReportAssertion("b != 0");
    }
    if (a == nullptr || b == nullptr)
        return;
    const KaReal t = *a;
    *a = *b;
    *b = t;
}

KaReal KaVector3Normalize(KaVector3 v)
{
    const KaReal sq = KaVector3Dot(v, v);
    // Written as !(sq > 0) so that a NaN vector also takes the fallback instead
    // of spreading NaN into every component.
    if (!(sq > 0.0)) {
        v[0] = 1.0;
        v[1] = 0.0;
        v[2] = 0.0;
        return 0.0;
    }
    const KaReal length = std::sqrt(sq);
    const KaReal inv = 1.0 / length;
    v[0] *= inv;
    v[1] *= inv;
    v[2] *= inv;
    return length;
}

void KaVector3MakeOrthogonal(KaVector3 out, const KaVector3 v)
{
    KaVector3 n = {v[0], v[1], v[2]};
    KaVector3Normalize(n);
    // Swap two components and negate one: the dot product with n is exactly 0.
    // For n near −z the (x, y) pair is tiny and normalising falls back to
    // (1, 0, 0), which is then perpendicular as well.
    if (n[2] < 0.5) {
        out[0] = -n[1];
        out[1] = n[0];
        out[2] = 0.0;
    } else {
        out[0] = -n[2];
        out[1] = 0.0;
        out[2] = n[0];
    }
    KaVector3Normalize(out);
}

KaReal KaVector3TriangleArea(const KaVector3 a, const KaVector3 b)
{
    // Lagrange's identity: |a × b|² = (a·a)(b·b) − (a·b)². For (nearly) parallel
    // edges rounding can make it a tiny negative number; the area is then 0.
    const KaReal ab = KaVector3Dot(a, b);
    const KaReal radicand = KaVector3Dot(a, a) * KaVector3Dot(b, b) - ab * ab;
    if (radicand < 0.0)
        return 0.0;
    return 0.5 * std::sqrt(radicand);
}
