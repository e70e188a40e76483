#include "api/foundation/zkrandom.h"

#include <climits>
#include <cmath>
#include <new>

#include "api/foundation/zkmemory.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

const double kRandomTwoPi = 6.283185307179586;

// The quick generator: a fixed linear congruential sequence of period 86436.
int gQuickState = 1;

double quickDraw()
{
    gQuickState = (gQuickState * 1093 + 18257) % 86436;
    return static_cast<double>(gQuickState) / 86436.0;
}

// ZkGasDev's second deviate of the last accepted pair.
bool gHasCachedDeviate = false;
double gCachedDeviate = 0.0;

// Built on first use: other files may draw while the library loads.
ZkRandomNumberGenerator &generator()
{
    static ZkRandomNumberGenerator instance;
    return instance;
}

bool outputsGiven(const void *a, const void *b, const void *c, const void *d, const char *who)
{
    if (a && b && c && d)
        return true;
    ZkWarning(0, "%s: null point given; nothing drawn.\n", who);
    return false;
}

} // namespace

ZkRandomNumberGenerator::ZkRandomNumberGenerator() : mEngine(nullptr)
{
    void *block = ZkMemory::create(sizeof(std::mt19937));
    if (!block) {
        ZkWarning(0, "ZkRandomNumberGenerator: cannot allocate the generator; every draw gives 0.\n");
        return;
    }
    mEngine = new (block) std::mt19937(5489u);
}

ZkRandomNumberGenerator::~ZkRandomNumberGenerator()
{
    if (!mEngine)
        return;
    mEngine->~mersenne_twister_engine();
    ZkMemory::destroy(mEngine);
}

void ZkRandomNumberGenerator::seed(unsigned seed)
{
    if (mEngine)
        mEngine->seed(seed);
}

double ZkRandomNumberGenerator::generate(double a)
{
    if (!mEngine)
        return 0.0;
    const double u = static_cast<double>((*mEngine)());
    return u / 4294967295.0 * a;
}

double ZkRandomNumberGenerator::generateSym(double a) { return generate(2.0 * a) - a; }

double ZkRandomNumberGenerator::generateInRange(double low, double high) { return low + generate(high - low); }

double ZkRandomNumberGenerator::generateMeanDev(double mean, double deviation)
{
    return generateSym(deviation) + mean;
}

double ZkRandomNumberGenerator::generateGaussian(double mean, double deviation)
{
    if (deviation == 0.0)
        return mean;
    // Polar method: a point (e, f) uniform in the unit disc gives the normal
    // deviate e * sqrt(-2 ln(s) / s), s = e^2 + f^2; f's twin is not used.
    double e;
    double s;
    do {
        e = generateSym(1.0);
        const double f = generateSym(1.0);
        s = e * e + f * f;
    } while (s <= 1e-14 || s >= 0.99999999999999);
    return std::sqrt(-2.0 * std::log(s) / s) * (deviation * e) + mean;
}

void ZkRandomNumberGenerator::generateSphere(double *x, double *y, double *z)
{
    if (!outputsGiven(x, y, z, x, "ZkRandomNumberGenerator::generateSphere"))
        return;
    *x = generate(1.0);
    *y = generate(1.0);
    *z = generate(1.0);
    const double scale = 1.0 / std::sqrt(*x * *x + *y * *y + *z * *z);
    *x *= scale;
    *y *= scale;
    *z *= scale;
    if (generate(1.0) < 0.5)
        *x = -*x;
    if (generate(1.0) < 0.5)
        *y = -*y;
    if (generate(1.0) < 0.5)
        *z = -*z;
}

void ZkRandomNumberGenerator::generateDisc(double *x, double *y)
{
    if (!outputsGiven(x, y, x, y, "ZkRandomNumberGenerator::generateDisc"))
        return;
    do {
        *x = generate(1.0);
        *y = generate(1.0);
    } while (*x * *x + *y * *y > 1.0);
    if (generate(1.0) < 0.5)
        *x = -*x;
    if (generate(1.0) < 0.5)
        *y = -*y;
}

void ZkRandomNumberGenerator::generateVector(double *v, double angle)
{
    if (!outputsGiven(v, v, v, v, "ZkRandomNumberGenerator::generateVector"))
        return;
    // Uniform over a spherical cap: its area is linear in the height y, so
    // y is uniform on [cos(angle), 1] and the azimuth on [0, 2 pi).
    const double phi = kRandomTwoPi * quickDraw();
    const double c = std::cos(angle);
    const double y = c + quickDraw() * (1.0 - c);
    const double r = std::sqrt(1.0 - y * y);
    v[0] = std::sin(phi) * r;
    v[1] = y;
    v[2] = std::cos(phi) * r;
}

void ZkRandomNumberGenerator::generateDirection(double *v)
{
    if (!outputsGiven(v, v, v, v, "ZkRandomNumberGenerator::generateDirection"))
        return;
    // Archimedes: y uniform on [-1, 1] with a uniform azimuth covers the
    // sphere uniformly.
    const double phi = kRandomTwoPi * quickDraw();
    const double y = 2.0 * quickDraw() - 1.0;
    const double r = std::sqrt(1.0 - y * y);
    v[0] = std::sin(phi) * r;
    v[1] = y;
    v[2] = std::cos(phi) * r;
}

void ZkRandomNumberGenerator::generatePointInTriangle(double *out, const double *a, const double *b,
                                                      const double *c)
{
    if (!outputsGiven(out, a, b, c, "ZkRandomNumberGenerator::generatePointInTriangle"))
        return;
    // (s, t) uniform in the unit square; the half beyond s + t = 1 is folded
    // back onto the other half, which maps onto the triangle affinely.
    double s = quickDraw();
    double t = quickDraw();
    if (s + t > 1.0) {
        s = 1.0 - s;
        t = 1.0 - t;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] + s * (b[i] - a[i]) + t * (c[i] - a[i]);
}

void ZkRandomStaticSeed(unsigned seed) { generator().seed(seed); }
double ZkRandom(double a) { return generator().generate(a); }
double ZkRandomSym(double a) { return generator().generateSym(a); }
double ZkRandomInRange(double low, double high) { return generator().generateInRange(low, high); }
double ZkRandomFnLinear(double mean, double deviation) { return generator().generateMeanDev(mean, deviation); }
double ZkRandomFnGaussian(double mean, double deviation) { return generator().generateGaussian(mean, deviation); }
void ZkSphereRandom(double *x, double *y, double *z) { generator().generateSphere(x, y, z); }
void ZkDiscRandom(double *x, double *y) { generator().generateDisc(x, y); }
void ZkRandomVector(double *v, double angle) { generator().generateVector(v, angle); }
void ZkRandomDirection(double *v) { generator().generateDirection(v); }

void ZkRandomPointInTriangle(double *out, const double *a, const double *b, const double *c)
{
    generator().generatePointInTriangle(out, a, b, c);
}

int ZkPoisson(double mean)
{
    if (std::isnan(mean)) {
        ZkWarning(0, "ZkPoisson: the mean is not a number; 0 is returned.\n");
        return 0;
    }
    if (mean <= 0.0)
        return 0;
    if (mean > 88.0) {
        // Normal approximation, rounded to the nearest count.
        const double count = mean + std::sqrt(mean) * ZkGasDev() + 0.5;
        if (!(count < 2147483648.0)) {
            ZkWarning(0, "ZkPoisson: the count for the mean %g is beyond the int range; %d is returned.\n", mean,
                      INT_MAX);
            return INT_MAX;
        }
        return static_cast<int>(count);
    }
    // Knuth: the number of uniform draws whose running product stays above
    // exp(-mean) is Poisson distributed.
    const double g = std::exp(-mean);
    double t = 1.0;
    int k = -1;
    do {
        t *= quickDraw();
        ++k;
    } while (t > g);
    return k;
}

double ZkGasDev()
{
    if (gHasCachedDeviate) {
        gHasCachedDeviate = false;
        return gCachedDeviate;
    }
    // Polar method on the square [-0.5, 0.5)^2: (2u, 2w) is uniform in the
    // unit disc, and both u and w scaled by sqrt(-2 ln(4s) / s) are
    // independent standard normal deviates.
    double u;
    double w;
    double s;
    do {
        u = quickDraw() - 0.5;
        w = quickDraw() - 0.5;
        s = u * u + w * w;
    } while (s >= 0.25 || s == 0.0);
    const double factor = std::sqrt(-2.0 * std::log(4.0 * s) / s);
    gCachedDeviate = u * factor;
    gHasCachedDeviate = true;
    return w * factor;
}

} // namespace Zk
