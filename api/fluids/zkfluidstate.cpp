/*
 * Implements the fluid state: uniform gravity, velocity and density with checked setters,
 * class-wide drag and subdivision settings, and an owned subscriber. By default the subscriber
 * caps the acceleration a fluid force may give a dynamic part. A state registered in a universe is
 * re-inserted when its density changes, and removes itself from the universe when destroyed. The
 * planar subclass supplies one flat level everywhere.
 */
#include "api/fluids/zkfluidstate.h"

#include <cmath>

#include "api/collision/zkcollisiongeometry.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"

namespace Zk {

// The single-precision constants the coefficients were first given in.
double ZkFluidState::sSphereDragCoeff = static_cast<double>(0.4f);
// These statics are shared by every state; the setters below change them for all fluids at once.
double ZkFluidState::sCylinderDragCoeff = static_cast<double>(0.6f);
double ZkFluidState::sFaceDragCoeff = 1.0;
double ZkFluidState::sBoxTorqueDragScale = 2.0;
double ZkFluidState::sCylinderTorqueDragScale = 4.0;
ZkVector3 ZkFluidState::sBoxSubdivisionSideMaxLengthXYZ(1.0, 1.0, 1.0);

namespace {

bool fluidStateFinite3(double x, double y, double z)
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

} // namespace

bool ZkFluidState::DefaultFluidStateSub::notifyFluidForce(ZkCollisionGeometry *geometry, ZkVector3 &force,
                                                          ZkVector3 &torque, bool)
{
    double m = 0.0;
    ZkEntity *entity = geometry ? geometry->getEntity() : nullptr;
    // A geometry without a dynamics-controlled part keeps m at 0. That makes d infinite and k
    // zero, so its force and torque are cleared.
    if (entity && entity->getType() == ZkEntity::kPartType && entity->isControlledByDynamics())
        m = static_cast<ZkPart *>(entity)->getMass();
    // d = (|F| / m)^2, the squared acceleration; c = (factor g)^2 its limit.
    // The torque shrinks by k^2: a deliberate damping of the angular part.
    const double limit = mFactor * mGravity;
    const double f2 = force.length2();
    if (f2 == 0.0)
        return true;
    const double d = m > 0.0 ? f2 / (m * m) : INFINITY;
    if (limit * limit < d) {
        // Example with a limit of 196 m/s²: mass 2 kg and |F| 500 N give 250 m/s². Then k = 0.784,
        // the force becomes 392 N and the torque is scaled by about 0.615.
        const double k = std::isinf(d) ? 0.0 : limit / std::sqrt(d);
        force *= k;
        torque *= k * k;
    }
    // Always true: the default subscriber never drops the totals, it only scales them.
    return true;
}

ZkFluidState::ZkFluidState() { setDefaultFluidStateSub(); }

// The subscriber and universe are not taken from other; the copy gets its own default subscriber.
ZkFluidState::ZkFluidState(const ZkFluidState &other)
    : mName(other.mName), mUp(other.mUp), mVelocity(other.mVelocity), mGravityMagnitude(other.mGravityMagnitude),
      mDensity(other.mDensity)
{
    setDefaultFluidStateSub();
}

ZkFluidState &ZkFluidState::operator=(const ZkFluidState &other)
{
    if (this == &other)
        return *this;
    mName = other.mName;
    mUp = other.mUp;
    mVelocity = other.mVelocity;
    mGravityMagnitude = other.mGravityMagnitude;
    // Going through setDefaultDensity re-sorts a registered target; the target keeps its own
    // subscriber and universe.
    if (other.mDensity != mDensity)
        setDefaultDensity(other.mDensity);
    return *this;
}

ZkFluidState::~ZkFluidState()
{
    if (mUniverse)
        mUniverse->removeFluidState(this);
    // The state owns its subscriber.
    delete mSubscriber;
    mSubscriber = nullptr;
}

// The point is ignored, since the velocity is the same everywhere.
void ZkFluidState::getVelocity(const double *, double v[3]) const
{
    v[0] = mVelocity[0];
    v[1] = mVelocity[1];
    v[2] = mVelocity[2];
}

double ZkFluidState::getTemperature(const double *) const { return 0.0; }

double ZkFluidState::getDensity(const double *) const { return mDensity; }

void ZkFluidState::setGravity(const ZkVector3 &g) { setGravity(g[0], g[1], g[2]); }

void ZkFluidState::setGravity(double x, double y, double z)
{
    if (!fluidStateFinite3(x, y, z)) {
        ZkWarning(0, "ZkFluidState::setGravity: gravity is not a number; gravity unchanged.\n");
        return;
    }
    ZkVector3 g(x, y, z);
    const double magnitude = g.length();
    // Below 1e-7 the fluid has no gravity and up falls back to +z. Otherwise up points opposite g,
    // so (0,0,-9.8) gives magnitude 9.8 and up (0,0,1).
    if (magnitude < 1e-7) {
        mGravityMagnitude = 0.0;
        mUp = ZkVector3(0, 0, 1);
        return;
    }
    mGravityMagnitude = magnitude;
    mUp = g * (-1.0 / magnitude);
}

ZkVector3 ZkFluidState::getGravity() const { return mUp * -mGravityMagnitude; }

void ZkFluidState::setDefaultDensity(double density)
{
    // The negated comparison also rejects NaN.
    if (!(density > 0.0) || !std::isfinite(density)) {
        ZkWarning(0, "ZkFluidState::setDefaultDensity: density %g must be positive; density unchanged.\n", density);
        return;
    }
    mDensity = density;
    // Re-inserted, the state takes its place in the list ordered by density.
    if (ZkUniverse *u = mUniverse) {
        u->removeFluidState(this);
        u->addFluidState(this);
    }
}

double ZkFluidState::densityAt(const double p[3]) const
{
    const double density = getDensity(p);
    if (density > 0.0 && std::isfinite(density))
        return density;
    // The warning is given once per state; later bad densities return 0 without a message.
    if (!mDensityWarned) {
        mDensityWarned = true;
        ZkWarning(0, "ZkFluidState::densityAt: the fluid state '%s' answers the density %g at (%g, %g, %g), which is "
                     "not positive; no fluid force comes from there.\n",
                  mName.c_str(), density, p[0], p[1], p[2]);
    }
    // Returning 0 makes every force scaled by this density vanish.
    return 0.0;
}

namespace {

// A drag coefficient must be a finite number of at least 0.
bool dragAccepted(const char *setter, double c)
{
    if (c >= 0.0 && std::isfinite(c))
        return true;
    ZkWarning(0, "ZkFluidState::%s: drag coefficient %g must be finite and not negative; unchanged.\n", setter, c);
    return false;
}

} // namespace

void ZkFluidState::setDefaultFaceDragCoefficient(double c)
{
    if (dragAccepted("setDefaultFaceDragCoefficient", c))
        sFaceDragCoeff = c;
}

void ZkFluidState::setDefaultSphereDragCoefficient(double c)
{
    if (dragAccepted("setDefaultSphereDragCoefficient", c))
        sSphereDragCoeff = c;
}

void ZkFluidState::setDefaultCylinderDragCoefficient(double c)
{
    if (dragAccepted("setDefaultCylinderDragCoefficient", c))
        sCylinderDragCoeff = c;
}

void ZkFluidState::setDefaultVelocity(const ZkVector3 &v)
{
    if (!fluidStateFinite3(v[0], v[1], v[2])) {
        ZkWarning(0, "ZkFluidState::setDefaultVelocity: velocity is not a number; velocity unchanged.\n");
        return;
    }
    mVelocity = v;
}

void ZkFluidState::setSubscriber(Subscriber *s)
{
    // Setting the current subscriber again must not delete it. Any other previous subscriber is
    // deleted, so the state owns what it is given, and null leaves it without one.
    if (s == mSubscriber)
        return;
    delete mSubscriber;
    mSubscriber = s;
}

// Replaces any current subscriber with a new default one, deleting the old.
void ZkFluidState::setDefaultFluidStateSub() { setSubscriber(new DefaultFluidStateSub(20.0, 9.8)); }

void ZkFluidState::setBoxSubdivisionSideMaxLengthXYZ(const ZkVector3 &lengths)
{
    // All three lengths are checked before any is stored, so one bad value leaves the setting
    // unchanged.
    for (int i = 0; i < 3; ++i)
        if (!(lengths[i] > 0.0) || !std::isfinite(lengths[i])) {
            ZkWarning(0, "ZkFluidState::setBoxSubdivisionSideMaxLengthXYZ: lengths must be positive; lengths "
                         "unchanged.\n");
            return;
        }
    sBoxSubdivisionSideMaxLengthXYZ = lengths;
}

// ---- planar ----

ZkPlanarFluidState::ZkPlanarFluidState(double level) { setLevel(level); }

void ZkPlanarFluidState::setLevel(double level)
{
    // NaN and infinite levels are both refused, each with its own warning.
    if (std::isnan(level)) {
        ZkWarning(0, "ZkPlanarFluidState::setLevel: level is not a number; level unchanged.\n");
        return;
    }
    if (std::isinf(level)) {
        ZkWarning(0, "ZkPlanarFluidState::setLevel: level %g is not finite; level unchanged.\n", level);
        return;
    }
    mLevel = level;
}

double ZkPlanarFluidState::getLevel(const double *) const { return mLevel; }

// The box is ignored because a flat surface has the same level everywhere; a null output pointer
// is skipped.
void ZkPlanarFluidState::getMinMaxLevel(const double *, const double *, double *min, double *max) const
{
    if (min)
        *min = mLevel;
    if (max)
        *max = mLevel;
}

} // namespace Zk
