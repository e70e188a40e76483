// Random sequences of calls to the dynamics toolkit with valid and invalid
// arguments: null handles, values that are not finite, zero and negative
// masses, one body in both slots, bodies destroyed under their joints, bad
// time steps. Nothing may crash or trip the sanitizers, and a sequence whose
// arguments were all sound must keep every body finite.
//
// Seeded and reproducible: sequence k uses seed kBaseSeed + k. The CI run is a
// few seconds; ZK_RANDOM_CALLS_SECONDS=<n> runs sequences for n seconds
// instead (a failure prints the seed of its sequence).

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"

namespace {

// Sequence k of the test is seeded with kBaseSeed + k, so the seed printed with a failure names
// the one sequence that produced it.
const unsigned kBaseSeed = 20261214;

// Messages are expected by the hundred: they are counted, not printed, and
// a fatal error returns to the caller as a host's handler may.
struct QuietMessages {
    // Swaps in handlers that drop every message and keeps each previous one, which the destructor
    // puts back; one instance spans the whole test.
    QuietMessages()
    {
        oldWarning = KaSetWarningOutput([](int, const char *) {});
        oldInfo = KaSetInfoOutput([](int, const char *) {});
        oldFatal = KaSetFatalErrorHandler([](int, const char *, va_list) {});
    }
    ~QuietMessages()
    {
        KaSetWarningOutput(oldWarning);
        KaSetInfoOutput(oldInfo);
        KaSetFatalErrorHandler(oldFatal);
    }
    KaOutputFunction oldWarning, oldInfo;
    KaMessageHandler oldFatal;
};

// One seeded run of calls on its own world: it holds the bodies and constraints it made and has
// not destroyed, and sets a taint flag once any unsound argument has been passed. run alternates
// call and check.
class Sequence {
public:
    explicit Sequence(unsigned seed) : rng(seed) {}

    // Runs `calls` random calls; returns an empty string, or what went wrong.
    std::string run(int calls)
    {
        // Both sizing arguments are drawn from 0 to 8, zero included.
        world = KdtWorldCreate(int(pick(0, 8)), int(pick(0, 8)));
        if (!world)
            return "no world";
        KdtWorldSetGravity(world, 0, -9.81, 0);
        std::string failure;
        // Stops at the first failed check; the world is destroyed either way before the failure is
        // returned.
        for (int i = 0; i < calls && failure.empty(); ++i) {
            call();
            failure = check(i);
        }
        KdtWorldDestroy(world);
        return failure;
    }

private:
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    // Inclusive at both ends, so pick(0, n - 1) covers every index of n entries.
    long pick(long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); }
    bool chance(double p) { return uniform(0, 1) < p; }

    // A value in [lo, hi]; now and then a bad one, which taints the sequence
    // (non-finite ones are refused by the setters and do not).
    double value(double lo, double hi)
    {
        // 97 draws in 100 are sound. The rest choose one of five bad kinds evenly. The default
        // kind is always below -1: value(0.5, 5) there gives between -6 and -1.5.
        if (!chance(0.03))
            return uniform(lo, hi);
        switch (pick(0, 4)) {
        case 0:
            return std::numeric_limits<double>::quiet_NaN();
        case 1:
            return std::numeric_limits<double>::infinity();
        case 2:
            // 1e300 is finite, so the setters take it and its effects can overflow later; the
            // sequence is tainted.
            tainted = true;
            return 1e300;
        case 3:
            tainted = true;
            return 0.0;
        default:
            tainted = true;
            return -uniform(lo, hi) - 1.0;
        }
    }

    LokdBodyID anyBody()
    {
        // Null when there are no bodies, and one time in 20 otherwise, so null handles reach the
        // setters.
        if (bodies.empty() || chance(0.05))
            return nullptr;
        return bodies[size_t(pick(0, long(bodies.size()) - 1))];
    }
    LokdConstraintID anyConstraint()
    {
        if (constraints.empty() || chance(0.05))
            return nullptr;
        return constraints[size_t(pick(0, long(constraints.size()) - 1))];
    }

    void createBody()
    {
        // Only sound values here, so a created body never taints; a failed create adds nothing to
        // the list.
        LokdBodyID b = KdtBodyCreate(world);
        if (!b)
            return;
        KdtBodySetMass(b, uniform(0.5, 5));
        KdtBodySetSphericalInertiaTensor(b, uniform(0.1, 2));
        KdtBodySetPosition(b, uniform(-3, 3), uniform(-3, 3), uniform(-3, 3));
        KdtBodyEnable(b);
        bodies.push_back(b);
    }

    void destroyBody()
    {
        if (bodies.empty())
            return;
        const size_t k = size_t(pick(0, long(bodies.size()) - 1));
        // The handle leaves the list, so later picks never return it. Constraints naming it stay
        // in theirs, which leaves joints on destroyed bodies.
        KdtBodyDestroyInWorld(bodies[k]);
        bodies.erase(bodies.begin() + long(k));
    }

    void createConstraint()
    {
        // Eight joint kinds; the sizeof quotient gives the count, so pick draws an index from 0 to
        // 7.
        static LokdConstraintID (*const creators[])(LokdWorld *) = {
            KdtBSJointCreate,   KdtHingeCreate,     KdtPrismaticCreate, KdtUniversalCreate,
            KdtCylindricalCreate, KdtDistanceCreate, KdtLinear3Create,  KdtAngular3Create,
        };
        LokdConstraintID c;
        if (chance(0.2))
            c = KdtContactCreate(world);
        else
            c = creators[pick(0, long(sizeof creators / sizeof creators[0]) - 1)](world);
        if (!c)
            return;
        LokdBodyID a = anyBody(), b = anyBody();
        // A body in both slots is kept half the time; otherwise the second slot becomes null.
        if (a && a == b && chance(0.5))
            b = nullptr;
        if (c->bclH.typeId == kLokdConstraintTypeContact) {
            LokdContactSetBodies(c, a, b);
            LokdContactSetPosition(c, value(-3, 3), value(-3, 3), value(-3, 3));
            LokdContactSetNormal(c, 0, 1, 0);
            LokdContactSetPenetration(c, value(0, 0.05));
        } else {
            KdtConstraintSetBodies(c, a, b);
            KdtConstraintSetPosition(c, value(-3, 3), value(-3, 3), value(-3, 3));
            double x = value(-1, 1), y = value(-1, 1), z = value(-1, 1);
            // Taints when the absolute components sum to 0.1 or less, e.g. (0.03, -0.04, 0.02)
            // sums to 0.09. A NaN component lands here too, because the comparison is false.
            if (!(std::fabs(x) + std::fabs(y) + std::fabs(z) > 0.1))
                tainted = true; // a zero axis has no direction
            KdtConstraintSetAxis(c, x, y, z);
        }
        KdtConstraintEnable(c);
        constraints.push_back(c);
    }

    void destroyConstraint()
    {
        if (constraints.empty())
            return;
        const size_t k = size_t(pick(0, long(constraints.size()) - 1));
        KdtConstraintDestroy(constraints[k]);
        constraints.erase(constraints.begin() + long(k));
    }

    void call()
    {
        LokdBodyID b = anyBody();
        LokdConstraintID c = anyConstraint();
        // Twenty cases: body and constraint creation each take two, and the default (18 and 19)
        // steps, so one call in ten steps. b and c were drawn before the switch and may be null.
        switch (pick(0, 19)) {
        case 0:
        case 1:
            createBody();
            break;
        case 2:
            destroyBody();
            break;
        case 3:
        case 4:
            createConstraint();
            break;
        case 5:
            destroyConstraint();
            break;
        case 6:
            KdtBodySetMass(b, value(0.5, 5));
            break;
        case 7:
            KdtBodySetSphericalInertiaTensor(b, value(0.1, 2));
            break;
        case 8:
            KdtBodySetPosition(b, value(-3, 3), value(-3, 3), value(-3, 3));
            break;
        case 9:
            KdtBodySetLinearVelocity(b, value(-5, 5), value(-5, 5), value(-5, 5));
            KdtBodySetAngularVelocity(b, value(-5, 5), value(-5, 5), value(-5, 5));
            break;
        case 10:
            KdtBodyAddForce(b, value(-50, 50), value(-50, 50), value(-50, 50));
            KdtBodyAddTorque(b, value(-5, 5), value(-5, 5), value(-5, 5));
            break;
        case 11:
            KdtBodyAddImpulse(b, value(-5, 5), value(-5, 5), value(-5, 5));
            break;
        case 12: {
            double w = value(-1, 1), x = value(-1, 1), y = value(-1, 1), z = value(-1, 1);
            // Same test for the quaternion: four components of 0.05 give a squared norm of exactly
            // 0.01, which taints.
            if (!(w * w + x * x + y * y + z * z > 0.01))
                tainted = true;
            KdtBodySetQuaternion(b, w, x, y, z);
            break;
        }
        case 13:
            // The constraint is disabled around the rebinding and re-enabled only if it was
            // enabled before; contacts are left alone.
            if (c && c->bclH.typeId != kLokdConstraintTypeContact) {
                const bool was = KdtConstraintIsEnabled(c);
                KdtConstraintDisable(c);
                KdtConstraintSetBody(c, int(pick(0, 1)), anyBody());
                if (was)
                    KdtConstraintEnable(c);
            }
            break;
        case 14:
            // A null c takes the else branch, so enabling is also tried on a null handle.
            if (c && chance(0.5))
                KdtConstraintDisable(c);
            else
                KdtConstraintEnable(c);
            break;
        case 15:
            KdtWorldSetGravity(world, value(-1, 1), value(-10, 0), value(-1, 1));
            break;
        case 16:
            KdtBodySetLinearVelocityDamping(b, value(0, 1));
            break;
        case 17:
            if (chance(0.5))
                KdtBodyDisable(b);
            else
                KdtBodyEnable(b);
            break;
        default: {
            double h = 0.01;
            // One step in 20 gets a zero, negative or NaN time step. None of these taints, so
            // bodies must stay finite after them.
            if (chance(0.05))
                h = std::vector<double>{0.0, -0.01, std::numeric_limits<double>::quiet_NaN()}[size_t(pick(0, 2))];
            KdtWorldStep(world, h);
            break;
        }
        }
    }

    std::string check(int call) const
    {
        // Nothing clears the flag, so after the first unsound argument the rest of the sequence
        // runs unchecked.
        if (tainted)
            return "";
        for (LokdBodyID b : bodies) {
            KaMatrix4 tm;
            KaVector3 v, w;
            KdtBodyGetTransform(b, tm);
            KdtBodyGetLinearVelocity(b, v);
            KdtBodyGetAngularVelocity(b, w);
            bool finite = true;
            // Every value of the transform must be finite, as must all three components of both
            // velocities.
            for (double x : tm)
                finite = finite && std::isfinite(x);
            for (int k = 0; k < 3; ++k)
                finite = finite && std::isfinite(v[k]) && std::isfinite(w[k]);
            if (!finite)
                return "a body is not finite after call " + std::to_string(call) +
                       " although every argument was sound";
        }
        return "";
    }

    std::mt19937 rng;
    LokdWorldID world = nullptr;
    std::vector<LokdBodyID> bodies;
    std::vector<LokdConstraintID> constraints;
    bool tainted = false;
};

double secondsFromEnvironment()
{
    const char *text = std::getenv("ZK_RANDOM_CALLS_SECONDS");
    // Unset yields 0, and atof also yields 0 for text it cannot read; both select the fixed count
    // of sequences.
    return text ? std::atof(text) : 0.0;
}

TEST(RandomCalls, NoCrashAndNoNaNThatNoBadArgumentCaused)
{
    QuietMessages quiet;
#if KA_DEBUG
    const int sequences = 60, calls = 200;
#else
    const int sequences = 600, calls = 300;
#endif
    const double seconds = secondsFromEnvironment();
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    int ran = 0, failed = 0;
    // With seconds set, sequences run until the time is spent; otherwise exactly `sequences` run.
    // ran counts them for the summary.
    for (unsigned k = 0; seconds > 0 ? elapsed() < seconds : k < unsigned(sequences); ++k, ++ran) {
        Sequence sequence(kBaseSeed + k);
        const std::string failure = sequence.run(calls);
        if (!failure.empty()) {
            ++failed;
            ADD_FAILURE() << "seed " << kBaseSeed + k << ": " << failure;
            // Ends the run after the sixth failure so that the report stays short.
            if (failed > 5)
                break;
        }
    }
    // The summary is printed only in the timed mode.
    if (seconds > 0)
        std::printf("%d random sequences of %d calls in %.0f s, %d failed\n", ran, calls, elapsed(), failed);
}

} // namespace
