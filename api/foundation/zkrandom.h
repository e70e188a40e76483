#ifndef ZKRANDOM_H
#define ZKRANDOM_H

#include <random>

namespace Zk {

// Uniform and Gaussian draws on a 32-bit Mersenne twister (MT19937 with its
// published parameters), seeded at construction with the standard default
// seed 5489. The directions, cone vectors and triangle points draw from the
// library's quick generator instead (see the free functions below).
// Not locked: one thread draws at a time.
class ZkRandomNumberGenerator {
public:
    ZkRandomNumberGenerator();
    ~ZkRandomNumberGenerator();
    ZkRandomNumberGenerator(const ZkRandomNumberGenerator &) = delete;
    ZkRandomNumberGenerator &operator=(const ZkRandomNumberGenerator &) = delete;

    // Reseeds the twister with the standard MT19937 initialisation.
    void seed(unsigned seed);

    // u / (2^32 - 1) * a, u the next 32-bit output: uniform on [0, a].
    double generate(double a);
    // generate(2a) - a: uniform on [-a, a].
    double generateSym(double a);
    // low + generate(high - low).
    double generateInRange(double low, double high);
    // mean + generateSym(deviation): uniform on [mean - deviation, mean + deviation].
    double generateMeanDev(double mean, double deviation);
    // Normal with the given mean and standard deviation (polar method on
    // generateSym(1) pairs); mean itself, without drawing, for deviation 0.
    double generateGaussian(double mean, double deviation);

    // A point on the unit sphere: three generate(1) components normalised,
    // then each negated with probability 1/2. Not uniform: it keeps the
    // spread of the cube it was drawn in.
    void generateSphere(double *x, double *y, double *z);
    // A point of the unit disc, by rejection from the unit square, then each
    // component negated with probability 1/2.
    void generateDisc(double *x, double *y);
    // A unit vector within angle (radians) of the +Y axis, uniform over that
    // cap; quick generator.
    void generateVector(double *v, double angle);
    // A unit vector uniform over the sphere; quick generator.
    void generateDirection(double *v);
    // A point of the triangle abc, uniform over its area; quick generator.
    void generatePointInTriangle(double *out, const double *a, const double *b, const double *c);

    // Every operation with a null output or input warns and draws nothing.

private:
    std::mt19937 *mEngine;
};

// The free functions below use one process-wide generator object, built on
// first use and destroyed at process exit, and the quick generator: the fixed
// linear congruential sequence state = (state * 1093 + 18257) mod 86436 from
// state 1 at load, each draw state / 86436 in [0, 1). The quick generator has
// no seed: a run repeats its sequence. Not locked.

// Reseeds the generator object's twister.
void ZkRandomStaticSeed(unsigned seed);
// Uniform on [0, a].
double ZkRandom(double a);
// Uniform on [-a, a].
double ZkRandomSym(double a);
// Uniform on [low, high].
double ZkRandomInRange(double low, double high);
// Uniform on [mean - deviation, mean + deviation].
double ZkRandomFnLinear(double mean, double deviation);
// Normal with the given mean and standard deviation.
double ZkRandomFnGaussian(double mean, double deviation);
// A point on the unit sphere (see generateSphere).
void ZkSphereRandom(double *x, double *y, double *z);
// A point of the unit disc.
void ZkDiscRandom(double *x, double *y);
// Three doubles: a unit vector within angle (radians) of +Y.
void ZkRandomVector(double *v, double angle);
// Three doubles: a unit vector uniform over the sphere.
void ZkRandomDirection(double *v);
// Points of three doubles: a point uniform over the triangle abc.
void ZkRandomPointInTriangle(double *out, const double *a, const double *b, const double *c);

// A Poisson count of the given mean on the quick generator: 0 for a mean of 0
// or less; the product of uniform draws up to a mean of 88; above it the
// normal approximation mean + sqrt(mean) * ZkGasDev() + 0.5, truncated. A mean
// that is not a number warns and gives 0; a count beyond the int range warns
// and gives INT_MAX.
int ZkPoisson(double mean);

// A standard normal deviate (mean 0, deviation 1) by the polar method on the
// quick generator. Each accepted pair gives two deviates: the second is kept
// and returned by the next call.
double ZkGasDev();

} // namespace Zk

#endif
