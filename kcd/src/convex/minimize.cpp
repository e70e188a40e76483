/*
 * Minimises a smooth function of up to four variables by conjugate gradients.
 * MinimizeConjugateGradient runs MinimizeLineSearch along each direction. The line search packs
 * point, direction, function, gradient and context into a MinimizeLine on its stack and hands it
 * to MinimizeBracket and MinimizeBrentDerivative. Their one-variable calls go through
 * MinimizeLineFunction and MinimizeLineDerivative, which rebuild point + t direction. Working
 * arrays have the fixed size kMinimizeMaxVariables, which is why the entry points check n first.
 */
#include "kcd/src/convex/minimize.h"

#include <cmath>
#include <utility>

#include "kcd/src/util/kasfcore.h"

namespace {

// Each golden step grows the bracket by 1.618 times its last width.
const KaReal kGolden = 1.618033988749895;
// Parabolic extrapolation may go at most 100 times the last step past c.
const KaReal kGrowthLimit = 100;
// Lower bound on the magnitude of the parabola's denominator.
const KaReal kTiny = 1e-20;
const int kBrentIterations = 100;
const int kConjugateGradientIterations = 100;

inline void shift(KaReal &a, KaReal &b, KaReal &c, KaReal d)
{
    a = b;
    b = c;
    c = d;
}

inline bool validCount(int n)
{
    // The debug configuration reports a bad count; otherwise false makes the caller return 0.
    LOKC_ASSERT(n >= 1 && n <= kMinimizeMaxVariables);
    return n >= 1 && n <= kMinimizeMaxVariables;
}

} // namespace

void MinimizeCopy(int n, const KaReal *from, KaReal *to)
{
    for (int i = 0; i < n; ++i)
        to[i] = from[i];
}
void MinimizeNegate(int n, KaReal *v)
{
    for (int i = 0; i < n; ++i)
        v[i] = -v[i];
}
void MinimizeNegatedCopy(int n, const KaReal *from, KaReal *to)
{
    for (int i = 0; i < n; ++i)
        to[i] = -from[i];
}
void MinimizeSum(int n, const KaReal *a, const KaReal *b, KaReal *out)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}
KaReal MinimizeDot(int n, const KaReal *a, const KaReal *b)
{
    KaReal sum = 0;
    for (int i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}
KaReal MinimizeSquaredNorm(int n, const KaReal *v) { return MinimizeDot(n, v, v); }
void MinimizeScaleAdd(int n, const KaReal *a, KaReal s, const KaReal *b, KaReal *out)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] * s + b[i];
}
void MinimizeAlong(int n, KaReal t, const KaReal *direction, const KaReal *point, KaReal *out)
{
    for (int i = 0; i < n; ++i)
        out[i] = t * direction[i] + point[i];
}

KaReal MinimizeLineFunction(KaReal t, void *context)
{
    const MinimizeLine *line = static_cast<const MinimizeLine *>(context);
    // x holds kMinimizeMaxVariables values, so line->n must not exceed it; MinimizeLineSearch
    // checks n before building a line.
    KaReal x[kMinimizeMaxVariables];
    MinimizeAlong(line->n, t, line->direction, line->point, x);
    return line->f(x, line->context);
}

KaReal MinimizeLineDerivative(KaReal t, void *context)
{
    const MinimizeLine *line = static_cast<const MinimizeLine *>(context);
    KaReal x[kMinimizeMaxVariables], gradient[kMinimizeMaxVariables];
    MinimizeAlong(line->n, t, line->direction, line->point, x);
    line->df(gradient, x, line->context);
    // Chain rule: d/dt f(point + t direction) = grad f . direction.
    return MinimizeDot(line->n, gradient, line->direction);
}

void MinimizeBracket(KaReal *a, KaReal *b, KaReal *c, KaReal *fa, KaReal *fb, KaReal *fc, MinimizeFunction1 g,
                     void *context)
{
    KaReal ax = *a, bx = *b;
    KaReal fax = g(ax, context), fbx = g(bx, context);
    // Exchanged so that the step from a to b goes downhill.
    if (fbx > fax) {
        std::swap(ax, bx);
        std::swap(fax, fbx);
    }
    // The first guess for c is one golden step beyond b.
    KaReal cx = bx + kGolden * (bx - ax);
    KaReal fcx = g(cx, context);
    // Loops while g still falls from b to c, so it ends with g(b) <= g(c).
    while (fbx > fcx) {
        // The parabola through a, b, c: its vertex u, with the denominator kept
        // away from zero.
        const KaReal r = (bx - ax) * (fbx - fcx);
        const KaReal q = (bx - cx) * (fbx - fax);
        const KaReal denominator = std::fabs(q - r) > kTiny ? std::fabs(q - r) : kTiny;
        // u is the parabola's vertex; copysign keeps the denominator's sign while holding its
        // magnitude at least kTiny.
        KaReal u = bx - ((bx - cx) * q - (bx - ax) * r) / (2 * std::copysign(denominator, q - r));
        const KaReal ulim = bx + kGrowthLimit * (cx - bx);
        KaReal fu;
        // u lies between b and c. Below g(c) gives the bracket (b, u, c); above g(b) gives (a, b,
        // u); otherwise a golden step beyond c is taken.
        if ((bx - u) * (u - cx) > 0) {
            fu = g(u, context);
            if (fu < fcx) {
                ax = bx;
                bx = u;
                fax = fbx;
                fbx = fu;
                break;
            }
            if (fu > fbx) {
                cx = u;
                fcx = fu;
                break;
            }
            u = cx + kGolden * (cx - bx);
            fu = g(u, context);
        } else if ((cx - u) * (u - ulim) > 0) {
            fu = g(u, context);
            if (fu < fcx) {
                shift(bx, cx, u, cx + kGolden * (cx - bx));
                shift(fbx, fcx, fu, g(u, context));
            }
        } else if ((u - ulim) * (ulim - cx) >= 0) {
            u = ulim;
            fu = g(u, context);
        } else {
            u = cx + kGolden * (cx - bx);
            fu = g(u, context);
        }
        // Drops the oldest point: (a, b, c) becomes (b, c, u).
        shift(ax, bx, cx, u);
        shift(fax, fbx, fcx, fu);
    }
    *a = ax;
    *b = bx;
    *c = cx;
    *fa = fax;
    *fb = fbx;
    *fc = fcx;
}

KaReal MinimizeBrentDerivative(KaReal *xmin, KaReal ax, KaReal bx, KaReal cx, MinimizeFunction1 g,
                               MinimizeFunction1 dg, KaReal tol, void *context)
{
    KaReal a = ax < cx ? ax : cx;
    KaReal b = ax > cx ? ax : cx;
    // x is the best point, w the second best and v the previous w; each keeps its value and
    // derivative.
    KaReal x = bx, w = bx, v = bx;
    KaReal fx = g(x, context);
    KaReal fw = fx, fv = fx;
    KaReal dx = dg(x, context);
    KaReal dw = dx, dv = dx;
    KaReal d = 0, e = 0; // the last step and the one before

    for (int iteration = 0; iteration < kBrentIterations; ++iteration) {
        const KaReal xm = 0.5 * (a + b);
        const KaReal tol1 = tol * (std::fabs(x) + 1e-10);
        const KaReal tol2 = 2 * tol1;
        // Stops once the bracket is at most 4 tol1 wide and x lies near its middle.
        if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) {
            *xmin = x;
            return fx;
        }
        bool bisect = true;
        // Secant steps are tried only when the step before last exceeded tol1.
        if (std::fabs(e) > tol1) {
            // Secant steps on the derivative from w and from v.
            KaReal d1 = 2 * (b - a), d2 = d1;
            if (dw != dx)
                d1 = (w - x) * dx / (dx - dw);
            if (dv != dx)
                d2 = (v - x) * dx / (dx - dv);
            const KaReal u1 = x + d1, u2 = x + d2;
            // A secant step is usable only when it lands strictly inside (a, b) and moves against
            // the derivative's sign, that is, downhill.
            const bool ok1 = (a - u1) * (u1 - b) > 0 && dx * d1 <= 0;
            const bool ok2 = (a - u2) * (u2 - b) > 0 && dx * d2 <= 0;
            const KaReal olde = e;
            e = d;
            if (ok1 || ok2) {
                if (ok1 && ok2)
                    d = std::fabs(d1) < std::fabs(d2) ? d1 : d2;
                else
                    d = ok1 ? d1 : d2;
                // A step is taken only when shorter than half the step before last, so steps keep
                // shrinking; otherwise bisection follows.
                if (std::fabs(d) <= std::fabs(0.5 * olde)) {
                    bisect = false;
                    const KaReal u = x + d;
                    // A point within tol2 of an end is replaced by a tol1 step towards the middle.
                    if (u - a < tol2 || b - u < tol2)
                        d = std::copysign(tol1, xm - x);
                }
            }
        }
        if (bisect) {
            // Halve towards the side the derivative points away from.
            e = dx >= 0 ? a - x : b - x;
            d = 0.5 * e;
        }
        KaReal u, fu;
        // Steps shorter than tol1 are lengthened to tol1; if that minimal step rises, x cannot be
        // bettered at this resolution.
        if (std::fabs(d) >= tol1) {
            u = x + d;
            fu = g(u, context);
        } else {
            u = x + std::copysign(tol1, d);
            fu = g(u, context);
            if (fu > fx) {
                *xmin = x;
                return fx;
            }
        }
        const KaReal du = dg(u, context);
        // When u is better, the bracket shrinks to u's side of x and u becomes the best point.
        if (fu < fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            v = w;
            fv = fw;
            dv = dw;
            w = x;
            fw = fx;
            dw = dx;
            x = u;
            fx = fu;
            dx = du;
        } else {
            // When u is worse, it becomes a bracket end and may replace w or v.
            if (u < x)
                a = u;
            else
                b = u;
            if (fu < fw || w == x) {
                v = w;
                fv = fw;
                dv = dw;
                w = u;
                fw = fu;
                dw = du;
            } else if (fu < fv || v == x || v == w) {
                v = u;
                fv = fu;
                dv = du;
            }
        }
    }
    // Out of iterations: x is the best point found, inside the bracket.
    *xmin = x;
    return fx;
}

KaReal MinimizeLineSearch(int n, KaReal *p, const KaReal *direction, KaReal tol, MinimizeFunction f,
                          MinimizeGradient df, void *context)
{
    if (!validCount(n))
        return 0;
    MinimizeLine line;
    line.n = n;
    MinimizeCopy(n, p, line.point);
    MinimizeCopy(n, direction, line.direction);
    line.f = f;
    line.df = df;
    line.context = context;
    // The initial bracket comes from t = 0 and t = 1, so the direction's length sets the first
    // step.
    KaReal a = 0, b = 1, c, fa, fb, fc;
    MinimizeBracket(&a, &b, &c, &fa, &fb, &fc, MinimizeLineFunction, &line);
    KaReal tmin;
    const KaReal minimum = MinimizeBrentDerivative(&tmin, a, b, c, MinimizeLineFunction, MinimizeLineDerivative, tol,
                                                   &line);
    // p moves tmin times the direction from its start.
    MinimizeAlong(n, tmin, line.direction, line.point, p);
    return minimum;
}

KaReal MinimizeConjugateGradient(int n, KaReal *p, KaReal tol, KaReal ftol, MinimizeFunction f, MinimizeGradient df,
                                 void *context)
{
    if (!validCount(n))
        return 0;
    KaReal g[kMinimizeMaxVariables], h[kMinimizeMaxVariables], xi[kMinimizeMaxVariables];
    // xi starts as the negative gradient, the steepest-descent direction; g keeps the negative
    // gradient and h the conjugate direction.
    KaReal fp = f(p, context);
    df(xi, p, context);
    MinimizeNegate(n, xi);
    MinimizeCopy(n, xi, g);
    MinimizeCopy(n, xi, h);
    KaReal result = fp;
    for (int iteration = 0; iteration < kConjugateGradientIterations; ++iteration) {
        result = MinimizeLineSearch(n, p, xi, tol, f, df, context);
        // fp is the value before this line search; the 1e-10 keeps the relative test meaningful
        // when f is near 0.
        if (2 * std::fabs(result - fp) <= ftol * (std::fabs(fp) + std::fabs(result) + 1e-10))
            return result;
        const KaReal gg = MinimizeSquaredNorm(n, g);
        // A zero old gradient would divide by zero below; p was already stationary.
        if (gg == 0)
            return result;
        fp = f(p, context);
        df(xi, p, context);
        // Polak-Ribiere: (new gradient - old gradient) . new gradient.
        KaReal sum[kMinimizeMaxVariables];
        // xi is the new gradient and g the old one negated, so sum is the new gradient minus the
        // old.
        MinimizeSum(n, xi, g, sum);
        const KaReal dgg = MinimizeDot(n, sum, xi);
        MinimizeNegatedCopy(n, xi, g);
        // h = g + (dgg / gg) h, where gg is the old gradient's squared norm; this h becomes the
        // next search direction.
        MinimizeScaleAdd(n, h, dgg / gg, g, h);
        MinimizeCopy(n, h, xi);
    }
    // Out of iterations, p stays at the last line search's point.
    return result;
}
