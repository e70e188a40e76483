/*
 * Maps the generic attachment calls for one end of a cable onto attachment 0 of the joint that
 * fastens that end's part. Every getter and setter first calls lookup. Lookup checks that the held
 * joint is still in the cable's registered assembly; otherwise it searches that assembly for a
 * joint whose part 1 is the end part. When no joint is found, the setters do nothing and the
 * getters return null or zero. CablePartAttachments creates the start and end accessors together,
 * owns them, and passes each forget call on to both.
 */
#include "api/cables/zkcablepartattachment.h"

#include <cmath>

#include "api/cables/zkcable.h"
#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassembly.h"

namespace Zk {

namespace {

// Copies a three-value array, as filled by the constraint's axis getter, into a vector.
ZkVector3 cablePartAttachmentVec(const ZkReal v[3]) { return ZkVector3(v[0], v[1], v[2]); }

} // namespace

ZkConstraint *CablePartAttachment::lookup()
{
    // With no cable or no registered assembly the held joint is dropped, so no stale pointer
    // survives into a later call.
    ZkAssembly *registered = mCable ? mCable->getRegisteredAssembly() : nullptr;
    if (!registered) {
        mConstraint = nullptr;
        return nullptr;
    }
    // A held joint stays while the assembly still holds it; one that left it
    // (unregistered, replaced, deleted) is never touched again.
    const int n = registered->getConstraintCount();
    if (mConstraint) {
        for (int i = 0; i < n; ++i)
            if (registered->getConstraint(i) == mConstraint)
                return mConstraint;
        mConstraint = nullptr;
    }
    // mEnd 0 selects the first part; any other value selects the last.
    ZkPart *end = mEnd == 0 ? mCable->getFirstPart() : mCable->getLastPart();
    if (!end)
        return nullptr;
    for (int i = 0; i < n; ++i) {
        ZkConstraint *c = registered->getConstraint(i);
        // Only part 1 is matched and null entries are skipped; the first match in assembly order
        // wins and is held.
        if (c && c->getPart(1) == end) {
            mConstraint = c;
            break;
        }
    }
    return mConstraint;
}

void CablePartAttachment::setPart(ZkPart *part)
{
    if (ZkConstraint *c = lookup())
        c->setPart(0, part);
}

void CablePartAttachment::setPositionRel(ZkVector3 position)
{
    if (ZkConstraint *c = lookup())
        c->setPartAttachmentPositionRel(0, position.data());
}

void CablePartAttachment::setPrimaryAxisRel(ZkVector3 axis)
{
    ZkConstraint *c = lookup();
    if (!c)
        return;
    ZkReal p[3] = {0, 0, 0}, s[3] = {0, 0, 0};
    c->getPartAttachmentAxesRel(0, p, s);
    ZkVector3 primary = cablePartAttachmentVec(p), secondary = cablePartAttachmentVec(s);
    // The old secondary axis is turned about p × s until it is
    // perpendicular to the new primary one: (p × s) × a lies in the plane of
    // the old axes and is perpendicular to a.
    if (std::fabs(axis.dot(secondary)) >= 1e-7) {
        ZkVector3 normal;
        normal.cross(primary, secondary);
        secondary.cross(normal, axis);
    }
    // The new axis is passed as given; when it is already perpendicular to the old secondary axis,
    // that axis is kept unchanged.
    c->setPartAttachmentAxesRel(0, axis.data(), secondary.data());
}

void CablePartAttachment::setSecondaryAxisRel(ZkVector3 axis)
{
    ZkConstraint *c = lookup();
    if (!c)
        return;
    ZkReal p[3] = {0, 0, 0}, s[3] = {0, 0, 0};
    c->getPartAttachmentAxesRel(0, p, s);
    ZkVector3 primary = cablePartAttachmentVec(p), secondary = cablePartAttachmentVec(s);
    // This mirrors setPrimaryAxisRel: the old primary axis is turned within the plane of the old
    // axes until it is perpendicular to the new secondary axis.
    if (std::fabs(axis.dot(primary)) >= 1e-7) {
        ZkVector3 normal;
        normal.cross(primary, secondary);
        primary.cross(axis, normal);
    }
    c->setPartAttachmentAxesRel(0, primary.data(), axis.data());
}

ZkPart *CablePartAttachment::getPart()
{
    ZkConstraint *c = lookup();
    return c ? c->getPart(0) : nullptr;
}

ZkVector3 CablePartAttachment::getPositionRel()
{
    ZkConstraint *c = lookup();
    return c ? c->getPartAttachmentPositionRel(0) : ZkVector3(0, 0, 0);
}

ZkVector3 CablePartAttachment::getPrimaryAxisRel()
{
    ZkConstraint *c = lookup();
    if (!c)
        return ZkVector3(0, 0, 0);
    ZkReal p[3] = {0, 0, 0}, s[3] = {0, 0, 0};
    c->getPartAttachmentAxesRel(0, p, s);
    return cablePartAttachmentVec(p);
}

ZkVector3 CablePartAttachment::getSecondaryAxisRel()
{
    ZkConstraint *c = lookup();
    if (!c)
        return ZkVector3(0, 0, 0);
    ZkReal p[3] = {0, 0, 0}, s[3] = {0, 0, 0};
    c->getPartAttachmentAxesRel(0, p, s);
    return cablePartAttachmentVec(s);
}

void CablePartAttachment::refresh()
{
    // Nothing is rebuilt while a joint is still found, or when there is no cable to ask.
    if (lookup() || !mCable)
        return;
    ZkCable::Attachment a;
    mCable->getAttachment(mEnd, &a);
    // Writing the end's attachment back as a ball and socket makes the cable provide a joint that
    // the next lookup can find.
    a.setAttachmentType(ZkCable::Attachment::kAttachmentBallAndSocket);
    mCable->setAttachment(a, mEnd);
    // The next call searches afresh instead of trusting a joint that may have been replaced.
    mConstraint = nullptr;
}

CablePartAttachments::CablePartAttachments(ZkCable *cable)
{
    // Both or neither (out of memory, with a warning): an accessor's index
    // is its end, and one that could not be listed would belong to nobody.
    mList.reserve(2);
    CablePartAttachment *ends[2] = {new CablePartAttachment(cable, 0), new CablePartAttachment(cable, 1)};
    // A capacity below 2 means the reserve failed; the list then stays empty and list() holds no
    // accessors.
    if (mList.capacity() < 2 || !ends[0] || !ends[1]) {
        delete ends[0];
        delete ends[1];
        ZkWarning(0, "ZkCable: out of memory for the accessors of the cable's end parts.\n");
        return;
    }
    mList.push_back(ends[0]);
    mList.push_back(ends[1]);
}

CablePartAttachments::~CablePartAttachments()
{
    // The list owns both accessors.
    for (CablePartAttachment *a : mList)
        delete a;
    mList.clear();
}

void CablePartAttachments::forget(const ZkConstraint *joint)
{
    // Null entries are skipped; a null joint clears the joint held by every accessor.
    for (CablePartAttachment *a : mList)
        if (a)
            a->forget(joint);
}

} // namespace Zk
