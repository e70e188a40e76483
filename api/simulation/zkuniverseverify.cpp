// The universe's consistency checks: mass and inertia ratios that make the
// solver unstable, and invalid values in parts and constraints.

#include <cmath>
#include <cstdio>
#include <limits>

#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkgatherallconstraints.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "kaglobals/include/kamathmatrix4.h"

namespace Zk {

namespace {

// Largest allowed ratio between the largest and smallest principal inertia of one dynamic part;
// above it only a warning is printed.
const ZkReal kMaxInertiaRatio = 10000;
// Largest allowed ratio between the heaviest and the lightest dynamic part over the whole
// universe.
const ZkReal kMaxMassRatio = 1000;
// Largest allowed mass ratio between the two parts of one constraint.
const ZkReal kMaxConstraintMassRatio = 1000;

bool universeVerifyFinite3(const ZkReal v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// A null entity counts as not dynamic, so a constraint with a single part is skipped by the
// constraint ratio check.
bool universeVerifyIsDynamic(const ZkEntity *entity)
{
    return entity && entity->getControl() == ZkEntity::kControlDynamic;
}

} // namespace

// Prints warnings to stderr and changes nothing. One visit gathers the sensors and constraints.
// Each dynamic part's inertia ratio is checked, then the universe-wide mass ratio, then each
// constraint's mass ratio. Example: dynamic parts of mass 0.5 and 2000 give 4000, above
// kMaxMassRatio of 1000, so the mass warning is printed.
void ZkUniverse::verifyUniverseContent()
{
    GatherAllConstraintsAndSensors gathered;
    visit(&gathered);

    // The first dynamic part sets both ends: the smallest starts at max() and the largest at 0.
    ZkReal smallestMass = std::numeric_limits<ZkReal>::max();
    ZkReal largestMass = 0;
    for (ZkCollisionSensor *sensor : gathered.getSensors()) {
        // Only parts are dynamic.
        const ZkPart *part = dynamic_cast<const ZkPart *>(sensor);
        // Sensors that are not parts are skipped even when dynamic.
        if (!universeVerifyIsDynamic(sensor) || !part)
            continue;
        ZkReal inertia[3][3], frame[4][4];
        part->getOrthogonalInertia(inertia, frame);
        // Principal moments from the diagonal of the orthogonalised tensor; e.g. 0.01, 50 and 200
        // give 200 / 0.01 = 20000, above kMaxInertiaRatio.
        const ZkReal smallest = std::fmin(inertia[0][0], std::fmin(inertia[1][1], inertia[2][2]));
        const ZkReal largest = std::fmax(inertia[0][0], std::fmax(inertia[1][1], inertia[2][2]));
        if (largest / smallest > kMaxInertiaRatio) {
            std::fprintf(stderr, "ZkUniverse::verifyUniverseContent: part (%s) has high ratio of value in its inertia "
                                 "tensor\n",
                         part->getName());
            std::fprintf(stderr, "   which might cause unstability. Suggested max ratio is %f.\n", kMaxInertiaRatio);
        }
        const ZkReal mass = part->getMass();
        smallestMass = std::fmin(smallestMass, mass);
        largestMass = std::fmax(largestMass, mass);
    }
    // The guard is on the gathered sensors, not on the dynamic parts: with sensors but no dynamic
    // part, the ratio is 0 / max() = 0 and no warning appears.
    if (!gathered.getSensors().empty() && largestMass / smallestMass > kMaxMassRatio) {
        std::fprintf(stderr, "ZkUniverse::verifyUniverseContent: Ratio of max mass on min mass is very large (%f)\n",
                     largestMass / smallestMass);
        std::fprintf(stderr, "   and might cause unstability. Suggested max ratio is %f.\n", kMaxMassRatio);
    }

    for (ZkConstraint *constraint : gathered.getConstraints()) {
        const ZkPart *p0 = constraint->getPart(0);
        // getPart(1) is only asked for when the constraint can have a second part; otherwise p1
        // stays null.
        const ZkPart *p1 = constraint->getMaxPartCount() > 1 ? constraint->getPart(1) : nullptr;
        // Both parts must be dynamic; a part joined to a part that is not dynamic is not compared.
        if (!universeVerifyIsDynamic(p0) || !universeVerifyIsDynamic(p1))
            continue;
        const ZkReal m0 = p0->getMass(), m1 = p1->getMass();
        // The larger mass over the smaller, so the ratio is at least 1 whichever part is heavier;
        // e.g. 3 and 6000 give 2000.
        const ZkReal ratio = m0 > m1 ? m0 / m1 : m1 / m0;
        if (ratio > kMaxConstraintMassRatio) {
            std::fprintf(stderr,
                         "ZkUniverse::verifyUniverseContent: constraint %s (between parts %s and %s) has high ratio \n",
                         constraint->getName(), p0->getName(), p1->getName());
            std::fprintf(stderr,
                         "   between its parts' masses which might cause unstability. Suggested max ratio is %f.\n",
                         kMaxConstraintMassRatio);
        }
    }
    std::fflush(stderr);
}

// Checks dynamic sensors and constraints for values the solver cannot use, printing each fault
// prefixed by label (empty when null), and returns false when any is found. Velocities are checked
// only above verbosity 0. Above 1 each motor and lock is printed, and a coordinate without limits
// also counts as a fault.
bool ZkUniverse::verifyDynamics(const char *label, int verbosity)
{
    const char *l = label ? label : "";
    FILE *err = stderr;
    bool ok = true;
    std::fprintf(err, "%s: Verifying parts and constraints dynamics:\n", l);

    GatherAllConstraintsAndSensors gathered;
    visit(&gathered);
    for (ZkCollisionSensor *sensor : gathered.getSensors()) {
        if (!universeVerifyIsDynamic(sensor))
            continue;
        const char *name = sensor->getName();
        // A rigid transform within the single-precision tolerance the
        // solver's callers have always used.
        if (!KaMatrix4IsValidTM(sensor->getTransformPtr()[0], static_cast<KaReal>(0.001f))) {
            std::fprintf(err, "%s: entity %s has invalid transformation matrix\n", l, name);
#ifdef ZK_DEBUG
            ZkWarning(0, "entity has bad transformation matrix\n");
            ZkWarning(0, "Constraint axes not set.\n");
#endif
            ok = false;
        }
        if (const ZkPart *part = dynamic_cast<const ZkPart *>(sensor)) {
            const ZkReal mass = part->getMass();
            // Written as a negated range so that a NaN mass, which fails every comparison, also
            // counts as extreme; the accepted range is 1e-6 to 100000 inclusive.
            if (!(mass >= 1e-6 && mass <= 100000)) {
                std::fprintf(err, "%s: entity %s has extreme mass\n", l, name);
#ifdef ZK_DEBUG
                ZkWarning(0, "entity %s has extreme mass", name);
#endif
                ok = false;
            }
        }
        if (verbosity > 0) {
            ZkReal v[3], w[3];
            sensor->getLinearVelocity(v);
            sensor->getAngularVelocity(w);
            if (!universeVerifyFinite3(v)) {
                std::fprintf(err, "%s: part %s has bad velocity\n", l, name);
                ok = false;
            }
            if (!universeVerifyFinite3(w)) {
                std::fprintf(err, "%s: part %s has bad velocity\n", l, name);
                ok = false;
            }
        }
    }

    for (ZkConstraint *constraint : gathered.getConstraints()) {
        const char *name = constraint->getName();
        // A disabled constraint is reported without making the result false, and its equations and
        // coordinates are not checked.
        if (!constraint->isEnabled()) {
            std::fprintf(err, "%s: constraint %s is disabled\n", l, name);
            continue;
        }
        const int equations = constraint->getConstraintEquationCount();
        for (int i = 0; i < equations; ++i) {
            ZkReal stiffness = 0, damping = 0, loss = 0;
            bool enabled = false;
            // If the call leaves enabled unset it stays false and the equation is skipped.
            constraint->getRelaxationParameters(i, &stiffness, &damping, &loss, &enabled);
            if (!enabled)
                continue;
            // A stiffness of zero is a fault as well as a non-finite one; damping and loss only
            // need to be finite, so zero is allowed for them.
            if (stiffness == 0 || !std::isfinite(stiffness)) {
                std::fprintf(err, "%s: constraint %s has relax coord %d with bad stiffness\n", l, name, i);
                ok = false;
            }
            if (!std::isfinite(damping)) {
                std::fprintf(err, "%s: constraint %s has relax coord %d with bad damping\n", l, name, i);
                ok = false;
            }
            if (!std::isfinite(loss)) {
                std::fprintf(err, "%s: constraint %s has relax coord %d with bad loss\n", l, name, i);
                ok = false;
            }
        }
        const int coordinates = constraint->getCoordinateCount();
        for (int i = 0; i < coordinates; ++i) {
            // A coordinate that is motorized gets only the motor checks; the lock checks apply
            // only to coordinates that are not motorized.
            if (constraint->isMotorized(i)) {
                const ZkReal velocity = constraint->getMotorDesiredVelocity(i);
                const ZkReal force = constraint->getMotorMaximumForce(i);
                if (verbosity > 1)
                    std::fprintf(err, "%s: constraint %s has motorized coord %d with desired vel %g and maxForce %g\n",
                                 l, name, i, velocity, force);
                if (!std::isfinite(velocity)) {
                    std::fprintf(err, "%s: constraint %s has motorized coord %d with bad desired vel\n", l, name, i);
                    ok = false;
                }
                // !(force > 0) rejects zero, negative and NaN forces; isfinite adds infinity.
                if (!(force > 0) || !std::isfinite(force)) {
                    std::fprintf(err, "%s: constraint %s has motorized coord %d with bad max force\n", l, name, i);
                    ok = false;
                }
            } else if (constraint->isLocked(i)) {
                const ZkReal position = constraint->getLockPosition(i);
                const ZkReal force = constraint->getLockMaximumForce(i);
                if (verbosity > 1)
                    std::fprintf(err,
                                 "%s: constraint %s has locked coord %d at pos %g and maxForce %g, curr pos is %g\n",
                                 l, name, i, position, force, constraint->getCoordinateCurrentPosition(i));
                if (!std::isfinite(position)) {
                    std::fprintf(err, "%s: constraint %s has locked coord %d with bad locked pos\n", l, name, i);
                    ok = false;
                }
                if (!(force > 0) || !std::isfinite(force)) {
                    std::fprintf(err, "%s: constraint %s has locked coord %d with bad max force\n", l, name, i);
                    ok = false;
                }
            }
            // Limits are checked apart from the motor and lock; equal limits are a fault too,
            // since the upper limit must be strictly above the lower.
            if (constraint->getLimitsActive(i)) {
                if (constraint->getLimitPosition(i, ZkConstraint::kLimitUpper) <=
                    constraint->getLimitPosition(i, ZkConstraint::kLimitLower)) {
                    std::fprintf(err, "%s: constraint %s coord %d has low limit >= upper limit\n", l, name, i);
                    ok = false;
                }
            } else if (verbosity > 1) {
                // At the highest verbosity a free coordinate counts as a
                // problem: the scene may be missing a stop.
                std::fprintf(err, "%s: constraint %s has no limit on coord %d \n", l, name, i);
                ok = false;
            }
        }
    }
    // On failure only the blank lines separate this report from the next.
    if (ok)
        std::fprintf(err, "%s: No problem found.\n\n\n", l);
    else
        std::fputs("\n\n\n", err);
    std::fflush(err);
    return ok;
}

} // namespace Zk
