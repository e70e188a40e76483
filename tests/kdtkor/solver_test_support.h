#ifndef SOLVER_TEST_SUPPORT_H
#define SOLVER_TEST_SUPPORT_H

// Dense references and random problems for the linear solver tests.

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kaglobals/include/kamessage.h"

namespace kortest {

struct Dense {
    int n = 0;
    std::vector<double> a;  // row-major n x n
    explicit Dense(int size = 0) : n(size), a(static_cast<size_t>(size) * size, 0.0) {}
    double &operator()(int i, int j) { return a[static_cast<size_t>(i) * n + j]; }
    double operator()(int i, int j) const { return a[static_cast<size_t>(i) * n + j]; }
};

// A random symmetric, diagonally dominant (hence positive definite) matrix
// whose row i is nonzero only from a random first column within `band` of
// the diagonal: a variable-band (skyline) matrix.
inline Dense randomSkylineSpd(int n, int band, std::mt19937 &rng, std::vector<int> *firstColumn = nullptr)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> w(0, band);
    Dense A(n);
    if (firstColumn)
        firstColumn->assign(n, 0);
    for (int i = 0; i < n; ++i) {
        int first = i - w(rng);
        if (first < 0)
            first = 0;
        if (firstColumn)
            (*firstColumn)[i] = first;
        for (int j = first; j < i; ++j) {
            double v = u(rng);
            A(i, j) = v;
            A(j, i) = v;
        }
    }
    for (int i = 0; i < n; ++i) {
        double s = 1.0;
        for (int j = 0; j < n; ++j)
            if (j != i)
                s += std::fabs(A(i, j));
        A(i, i) = s + std::fabs(u(rng));
    }
    return A;
}

// Plain dense Cholesky A = L L^T (lower triangle of the result).
inline Dense denseCholesky(const Dense &A)
{
    Dense L(A.n);
    for (int i = 0; i < A.n; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = A(i, j);
            for (int k = 0; k < j; ++k)
                s -= L(i, k) * L(j, k);
            L(i, j) = i == j ? std::sqrt(s) : s / L(j, j);
        }
    return L;
}

inline std::vector<double> denseSolve(const Dense &A, std::vector<double> b)
{
    Dense L = denseCholesky(A);
    const int n = A.n;
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k)
            b[i] -= L(i, k) * b[k];
        b[i] /= L(i, i);
    }
    for (int i = n - 1; i >= 0; --i) {
        for (int k = i + 1; k < n; ++k)
            b[i] -= L(k, i) * b[k];
        b[i] /= L(i, i);
    }
    return b;
}

inline std::vector<double> multiply(const Dense &A, const std::vector<double> &x)
{
    std::vector<double> y(A.n, 0.0);
    for (int i = 0; i < A.n; ++i)
        for (int j = 0; j < A.n; ++j)
            y[i] += A(i, j) * x[j];
    return y;
}

inline double maxAbs(const Dense &A)
{
    double m = 0.0;
    for (double v : A.a)
        m = std::fmax(m, std::fabs(v));
    return m;
}

// Captures the text of warnings and fatal errors while alive; the fatal
// handler returns instead of ending the process.
class MessageCapture {
public:
    MessageCapture()
    {
        text().clear();
        oldLevel = KaGetWarningLevel();
        KaSetWarningLevel(100);
        oldWarning = KaSetWarningOutput(sink);
        oldFatalOutput = KaSetFatalErrorOutput(sink);
        oldFatal = KaSetFatalErrorHandler(fatalHandler);
    }
    ~MessageCapture()
    {
        KaSetWarningOutput(oldWarning);
        KaSetWarningLevel(oldLevel);
        KaSetFatalErrorOutput(oldFatalOutput);
        KaSetFatalErrorHandler(oldFatal);
    }
    static std::string &text()
    {
        static std::string s;
        return s;
    }
    bool contains(const char *s) const { return text().find(s) != std::string::npos; }

private:
    static void sink(int, const char *t) { text() += t; }
    static void fatalHandler(int, const char *format, va_list args)
    {
        char buffer[1024];
        vsnprintf(buffer, sizeof buffer, format, args);
        text() += buffer;
    }
    KaOutputFunction oldWarning, oldFatalOutput;
    KaMessageHandler oldFatal;
    int oldLevel;
};

} // namespace kortest

#endif
