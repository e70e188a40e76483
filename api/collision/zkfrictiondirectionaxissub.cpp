/*
 * Sets each contact's friction direction from an axis fixed in a part. notify rotates the stored
 * unit axis into world coordinates with the part's transform, then hands it to the static
 * updateContactDirection of the perpendicular or parallel subscriber. That method walks every
 * contact of the input and derives a unit direction from the contact's normal and the axis. A
 * derived direction too short to normalise is dropped, and the contact keeps the direction it had.
 */
#include "api/collision/zkfrictiondirectionaxissub.h"

#include "api/collision/zkdynamicscontactinput.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

// The smallest squared length of a direction worth using: the single-precision
// 0.01 of the contact pipeline.
const double kMinimumDirection2 = static_cast<double>(0.01f);

void setIfLongEnough(ZkDynamicsContact *contact, ZkVector3 d)
{
    // Comparing squared lengths skips the square root for rejected directions: d = (0.05, 0.05, 0)
    // gives 0.005, below 0.01, so nothing is set.
    const ZkReal l2 = d.length2();
    if (l2 > kMinimumDirection2)
        contact->setDirection(d / std::sqrt(l2));
}

} // namespace

ZkFrictionDirectionAxisSub::ZkFrictionDirectionAxisSub(const ZkVector3 &axis) : mAxis(axis) { mAxis.normalize(); }

void ZkFrictionDirectionAxisSub::setReferenceDirection(const ZkVector3 &direction)
{
    mAxis = direction;
    mAxis.normalize();
}

ZkVector3 ZkFrictionDirectionAxisSub::worldAxis(const ZkPart *part) const
{
    ZkVector3 world = mAxis;
    // Without a part the stored axis is taken as already being in world coordinates.
    if (part)
        part->getTransform().rotate(mAxis, world);
    return world;
}

void ZkFrictionDirectionPerpendicularToAxisSub::notify(ZkPart *part, ZkDynamicsContactInput *contacts)
{
    updateContactDirection(worldAxis(part), contacts);
}

void ZkFrictionDirectionPerpendicularToAxisSub::updateContactDirection(const ZkVector3 &axis,
                                                                      ZkDynamicsContactInput *input)
{
    if (!input)
        return;
    for (auto it = input->dynamicsContactBegin(); it != input->dynamicsContactEnd(); ++it) {
        ZkVector3 d;
        // A normal along the axis gives a near-zero cross product: n = axis = (0, 0, 1) gives (0,
        // 0, 0), so that contact is left alone.
        d.cross((*it)->getNormal(), axis);
        setIfLongEnough(*it, d);
    }
}

void ZkFrictionDirectionParallelToAxisSub::notify(ZkPart *part, ZkDynamicsContactInput *contacts)
{
    updateContactDirection(worldAxis(part), contacts);
}

void ZkFrictionDirectionParallelToAxisSub::updateContactDirection(const ZkVector3 &axis,
                                                                 ZkDynamicsContactInput *input)
{
    if (!input)
        return;
    for (auto it = input->dynamicsContactBegin(); it != input->dynamicsContactEnd(); ++it) {
        const ZkVector3 n = (*it)->getNormal();
        ZkVector3 d = axis;
        // Removes the normal's component, which gives the in-plane part only for a unit n: axis
        // (0.707, 0, 0.707) with n (0, 0, 1) gives (0.707, 0, 0), |d|² = 0.5.
        d.addScaled(-n.dot(axis), n);
        setIfLongEnough(*it, d);
    }
}

} // namespace Zk
