// The body settings a part forwards: auto-sleep thresholds, fast spin and
// spherical inertia.

#include <cmath>

#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"
#include "kdt/src/kdtbody.h"

namespace Zk {

// ---- Auto-sleep ----

void ZkPart::setAutoSleepThreshold(ZkReal linearSpeed, ZkReal linearAcceleration, ZkReal angularSpeed,
                                   ZkReal angularAcceleration, int stepLive)
{
    // All or nothing: one refused value leaves the other thresholds as well.
    for (ZkReal v : {linearSpeed, linearAcceleration, angularSpeed, angularAcceleration})
        if (!std::isfinite(v)) {
            ZkWarning(0, "ZkPart::setAutoSleepThreshold: argument is not finite, call ignored.\n");
            return;
        }
    // Each setter below checks the body itself, so without one the whole call does nothing.
    // stepLive is an int and is not checked, so any count reaches the body.
    setAutoSleepLinearSpeedThreshold(linearSpeed);
    setAutoSleepLinearAccelerationThreshold(linearAcceleration);
    setAutoSleepAngularSpeedThreshold(angularSpeed);
    setAutoSleepAngularAccelerationThreshold(angularAcceleration);
    setAutoSleepStepLiveThreshold(stepLive);
}

void ZkPart::setAutoSleepLinearSpeedThreshold(ZkReal v)
{
    // A part without a body drops the value silently. The same holds for every threshold setter
    // here.
    if (mBody)
        KdtBodySetAutoDisableVelocityThreshold(mBody, v);
}

void ZkPart::setAutoSleepLinearAccelerationThreshold(ZkReal v)
{
    if (mBody)
        KdtBodySetAutoDisableAccelerationThreshold(mBody, v);
}

void ZkPart::setAutoSleepAngularSpeedThreshold(ZkReal v)
{
    if (mBody)
        KdtBodySetAutoDisableAngularVelocityThreshold(mBody, v);
}

void ZkPart::setAutoSleepAngularAccelerationThreshold(ZkReal v)
{
    if (mBody)
        KdtBodySetAutoDisableAngularAccelerationThreshold(mBody, v);
}

void ZkPart::setAutoSleepStepLiveThreshold(int steps)
{
    if (mBody)
        KdtBodySetAutoDisableAliveWindow(mBody, steps);
}

ZkReal ZkPart::getAutoSleepLinearSpeedThreshold() const
{
    // Without a body every getter here reports 0, which cannot be told apart from a stored
    // threshold of 0.
    return mBody ? KdtBodyGetAutoDisableVelocityThreshold(mBody) : 0;
}

ZkReal ZkPart::getAutoSleepLinearAccelerationThreshold() const
{
    return mBody ? KdtBodyGetAutoDisableAccelerationThreshold(mBody) : 0;
}

ZkReal ZkPart::getAutoSleepAngularSpeedThreshold() const
{
    return mBody ? KdtBodyGetAutoDisableAngularVelocityThreshold(mBody) : 0;
}

ZkReal ZkPart::getAutoSleepAngularAccelerationThreshold() const
{
    return mBody ? KdtBodyGetAutoDisableAngularAccelerationThreshold(mBody) : 0;
}

int ZkPart::getAutoSleepStepLiveThreshold() const { return mBody ? KdtBodyGetAutoDisableAliveWindow(mBody) : 0; }

void ZkPart::setDefaultAutoSleepParameters(ZkReal linearSpeed, ZkReal linearAcceleration, ZkReal angularSpeed,
                                           ZkReal angularAcceleration, int stepLive)
{
    // The Kdt call takes both speeds before both accelerations, hence the reordered arguments. It
    // uses no body, so it works whether or not this part has one.
    KdtBodySetDefaultAutoDisableParameters(linearSpeed, angularSpeed, linearAcceleration, angularAcceleration,
                                           stepLive);
}

void ZkPart::getDefaultAutoSleepParameters(ZkReal *linearSpeed, ZkReal *linearAcceleration, ZkReal *angularSpeed,
                                           ZkReal *angularAcceleration, int *stepLive)
{
    // Same reordering as the setter. The pointers are handed on as given.
    KdtBodyGetDefaultAutoDisableParameters(linearSpeed, angularSpeed, linearAcceleration, angularAcceleration,
                                           stepLive);
}

// ---- Fast spin and inertia options ----

void ZkPart::setFastSpinAxis(const ZkReal axis[3]) { setFastSpinAxis(axis[0], axis[1], axis[2]); }

// Without a body the axis is dropped, as in the relative variant below.
void ZkPart::setFastSpinAxis(ZkReal x, ZkReal y, ZkReal z)
{
    if (mBody)
        KdtBodySetFastSpinAxis(mBody, x, y, z);
}

void ZkPart::setFastSpinAxisRel(const ZkReal axis[3]) { setFastSpinAxisRel(axis[0], axis[1], axis[2]); }

void ZkPart::setFastSpinAxisRel(ZkReal x, ZkReal y, ZkReal z)
{
    if (mBody)
        KdtBodySetFastSpinAxisRel(mBody, x, y, z);
}

bool ZkPart::getFastSpinAxisRel(ZkReal out[3]) const
{
    // Without a body out is left untouched and false is returned.
    if (!mBody)
        return false;
    // out receives the stored axis even when the option is off. The return value says whether it
    // is on.
    KdtBodyGetFastSpinAxis(mBody, out);
    return KdtBodyIsFastSpinAxisEnabled(mBody) != 0;
}

bool ZkPart::getFastSpinAxis(ZkReal out[3]) const
{
    // Zeroed so that a part without a body yields a zero axis rather than unset values.
    ZkReal rel[3] = {0, 0, 0};
    const bool enabled = getFastSpinAxisRel(rel);
    ZkVector3 world;
    // The relative axis is rotated by the part's current transform into world coordinates.
    getTransform().rotate(ZkVector3(rel), world);
    for (int i = 0; i < 3; ++i)
        out[i] = world[i];
    return enabled;
}

void ZkPart::setFastSpinAxisEnabled(bool enabled)
{
    if (!mBody)
        return;
    // Enabling reads the stored axis back and sets it again through the relative setter, so the
    // option comes on with the axis it last had. Disabling clears the option.
    if (enabled) {
        KaVector3 axis;
        KdtBodyGetFastSpinAxis(mBody, axis);
        KdtBodySetFastSpinAxisRel(mBody, axis[0], axis[1], axis[2]);
    } else {
        KdtBodySetNoFastSpinAxis(mBody);
    }
}

// False without a body.
bool ZkPart::getFastSpinAxisEnabled() const { return mBody && KdtBodyIsFastSpinAxisEnabled(mBody); }

void ZkPart::setSphericalInertiaEnabled(bool enabled)
{
    // The flag reaches the body as 1 or 0. Without a body it is dropped.
    if (mBody)
        KdtBodySetSphericalInertiaEnabled(mBody, enabled ? 1 : 0);
}

bool ZkPart::getSphericalInertiaEnabled() const { return mBody && KdtBodyIsSphericalInertiaEnabled(mBody); }

} // namespace Zk
