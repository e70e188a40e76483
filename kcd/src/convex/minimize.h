#ifndef MINIMIZE_H
#define MINIMIZE_H

#include "kaglobals/include/katypes.h"

// Minimisation of a smooth function of up to four variables by conjugate
// gradients (Polak-Ribiere), on a line search that brackets a minimum with
// golden-ratio steps and parabolic extrapolation and refines it with Brent's
// method using derivatives. The cylinder pair tests minimise over two rim
// angles with it.
//
// Every function takes a context pointer that it hands unchanged to the
// function and gradient it minimises; all state of a search (the line's start
// point and direction) lives in the caller's stack frame, so searches may run
// at the same time on several threads and one may run inside another's
// function. Nothing allocates or reports a message.

enum { kMinimizeMaxVariables = 4 };

// f(x) of a point of n variables.
typedef KaReal (*MinimizeFunction)(const KaReal *x, void *context);
// Writes the n partial derivatives of f at x into gradient.
typedef void (*MinimizeGradient)(KaReal *gradient, const KaReal *x, void *context);
// g(t) and g'(t) of one variable.
typedef KaReal (*MinimizeFunction1)(KaReal t, void *context);

// A line through a point, as the line search evaluates it: n, the start point,
// the direction, and the function with its gradient and context.
struct MinimizeLine {
    int n;
    KaReal point[kMinimizeMaxVariables];
    KaReal direction[kMinimizeMaxVariables];
    MinimizeFunction f;
    MinimizeGradient df;
    void *context;
};

// The line's function t -> f(point + t direction) and derivative
// t -> df(point + t direction) . direction; context is a MinimizeLine.
KaReal MinimizeLineFunction(KaReal t, void *line);
KaReal MinimizeLineDerivative(KaReal t, void *line);

// Minimises f from p (n variables, 1 to 4) by conjugate gradients, at most
// 100 iterations, stopping when one line search lowers f by no more than
// ftol relative to |f|; tol is each line search's relative abscissa tolerance.
// Moves p to the minimiser found and returns the last line search's value.
// Running out of iterations leaves p at the last point reached. An n outside
// 1 to 4 leaves p alone and returns 0 (the debug configuration reports the
// check "n >= 1 && n <= kMinimizeMaxVariables").
KaReal MinimizeConjugateGradient(int n, KaReal *p, KaReal tol, KaReal ftol, MinimizeFunction f, MinimizeGradient df,
                                 void *context);

// Minimises f along p + t direction (bracket from t = 0 and 1, then Brent with
// tolerance tol), moves p to the minimum and returns f there. The direction is
// left unchanged. n as above.
KaReal MinimizeLineSearch(int n, KaReal *p, const KaReal *direction, KaReal tol, MinimizeFunction f,
                          MinimizeGradient df, void *context);

// Brackets a minimum of g: from a and b (exchanged when g rises from a to b)
// steps downhill with golden-ratio growth and parabolic extrapolation (growth
// at most 100 times the last step) until b lies between a and c with
// g(b) <= g(a) and g(b) <= g(c). Writes the three abscissae and values.
void MinimizeBracket(KaReal *a, KaReal *b, KaReal *c, KaReal *fa, KaReal *fb, KaReal *fc, MinimizeFunction1 g,
                     void *context);

// Brent's method with derivatives on the bracket (a, b, c) of g (b inside, g(b)
// below both ends), to a relative abscissa tolerance tol, at most 100
// iterations. Writes the abscissa of the minimum to *xmin and returns g there.
// Out of iterations it returns the best point found, which lies in the bracket.
KaReal MinimizeBrentDerivative(KaReal *xmin, KaReal a, KaReal b, KaReal c, MinimizeFunction1 g,
                               MinimizeFunction1 dg, KaReal tol, void *context);

// Operations on arrays of n KaReal.
void MinimizeCopy(int n, const KaReal *from, KaReal *to);
void MinimizeNegate(int n, KaReal *v);
void MinimizeNegatedCopy(int n, const KaReal *from, KaReal *to);
void MinimizeSum(int n, const KaReal *a, const KaReal *b, KaReal *out); // out = a + b
KaReal MinimizeDot(int n, const KaReal *a, const KaReal *b);
KaReal MinimizeSquaredNorm(int n, const KaReal *v);
void MinimizeScaleAdd(int n, const KaReal *a, KaReal s, const KaReal *b, KaReal *out); // out = a s + b
void MinimizeAlong(int n, KaReal t, const KaReal *direction, const KaReal *point, KaReal *out); // out = t d + p

#endif
