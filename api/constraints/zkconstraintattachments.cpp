// The attachment frames of a constraint's part slots: world, part-relative
// and centre-of-mass-relative frames, and the stored attachments.
#include <cmath>

#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

const char *const kPositionMessage = "ZkConstraint::getPartAttachmentPosition: Invalid part Id\n";
const char *const kPositionRelMessage = "ZkConstraint::getPartAttachmentPositionRel: Invalid part Id\n";
const char *const kPositionCOMRelMessage = "ZkConstraint::getPartAttachmentPositionCOMRel: Invalid part Id\n";
const char *const kAxesMessage = "ZkConstraint::setPartAttachmentAxes: Invalid part Id\n";
const char *const kAxesRelMessage = "ZkConstraint::getPartAttachmentAxesRel: Invalid part Id\n";
const char *const kAxisRelMessage = "ZkConstraint::setPartAttachmentAxisRel: Invalid part Id\n";
const char *const kGetAxesMessage = "ZkConstraint::getPartAttachmentAxes: Invalid part Id\n";

// Copies three components into a vector; put below is the reverse copy into a caller's array.
ZkVector3 attachmentsVec(const ZkReal v[3]) { return ZkVector3(v[0], v[1], v[2]); }

void put(const ZkVector3 &v, ZkReal out[3])
{
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}

// A frame needs a non-zero primary axis and, when given, a secondary axis
// that is neither zero nor along the primary one: the toolkit would make a
// zero axis (1, 0, 0) and build a singular frame from parallel axes.
bool usableAxes(const char *method, const ZkReal primary[3], const ZkReal secondary[3])
{
    if (!primary) {
        ZkWarning(0, "ZkConstraint::%s: the primary axis is null.\n", method);
        return false;
    }
    const ZkVector3 p = attachmentsVec(primary);
    if (!p.isFinite())
        return true; // the toolkit refuses it with its own warning
    if (p.length2() == 0.0) {
        ZkWarning(0, "ZkConstraint::%s: the primary axis is zero.\n", method);
        return false;
    }
    // A null secondary means only a primary axis is being set, so there is nothing more to check.
    if (!secondary)
        return true;
    const ZkVector3 s = attachmentsVec(secondary);
    if (!s.isFinite())
        return true;
    ZkVector3 n;
    n.cross(p, s);
    // Rejects when the squared sine of the angle between the axes is at most 1e-12; for p = (1, 0,
    // 0) and s = (1, 1e-7, 0), |p × s|² = 1e-14 against about 1e-12, so s counts as parallel.
    if (s.length2() == 0.0 || n.length2() <= 1e-12 * p.length2() * s.length2()) {
        ZkWarning(0, "ZkConstraint::%s: the secondary axis is zero or parallel to the primary axis.\n", method);
        return false;
    }
    return true;
}

} // namespace

// ---- world frames ----

void ZkConstraint::setPartAttachmentPosition(int index, ZkReal x, ZkReal y, ZkReal z)
{
    if (!checkPartIndex(index, kPositionMessage))
        return;
    // World values go straight into the record; _attachmentPositionChanged then lets the
    // constraint react to the new position.
    KdtConstraintBodySetPosition(mRecord, index, x, y, z);
    _attachmentPositionChanged();
}

void ZkConstraint::setPartAttachmentPosition(int index, const ZkReal position[3])
{
    // A null position is ignored without any message, as is a null out in the getter.
    if (!checkPartIndex(index, kPositionMessage) || !position)
        return;
    KdtConstraintBodySetPosition(mRecord, index, position[0], position[1], position[2]);
    _attachmentPositionChanged();
}

void ZkConstraint::getPartAttachmentPosition(int index, ZkReal out[3]) const
{
    if (checkPartIndex(index, kPositionMessage) && out)
        KdtConstraintBodyGetPosition(mRecord, index, out);
}

void ZkConstraint::setPartAttachmentAxes(int index, const ZkReal primary[3], const ZkReal secondary[3])
{
    if (!checkPartIndex(index, kAxesMessage) || !usableAxes("setPartAttachmentAxes", primary, secondary))
        return;
    // Without a secondary axis the toolkit is left to choose the second direction itself.
    if (secondary)
        KdtConstraintBodySetAxes(mRecord, index, primary[0], primary[1], primary[2], secondary[0], secondary[1],
                                 secondary[2]);
    else
        KdtConstraintBodySetAxis(mRecord, index, primary[0], primary[1], primary[2]);
}

void ZkConstraint::setPartAttachmentAxis(int index, const ZkReal axis[3])
{
    if (!checkPartIndex(index, kAxisRelMessage) || !axis)
        return;
    ZkVector3 a, b;
    // Any axis perpendicular to the given one serves as secondary; the pair then still passes
    // through setPartAttachmentAxes and its checks, so a zero axis is refused there.
    attachmentsVec(axis).computeOrthogonalAxes(a, b);
    ZkReal secondary[3] = {a[0], a[1], a[2]};
    setPartAttachmentAxes(index, axis, secondary);
}

void ZkConstraint::getPartAttachmentAxes(int index, ZkReal primary[3], ZkReal secondary[3]) const
{
    if (!checkPartIndex(index, kGetAxesMessage))
        return;
    KaVector3 p, s;
    KdtConstraintBodyGetAxes(mRecord, index, p, s);
    // Either output may be null, so a caller can fetch one axis alone.
    if (primary)
        put(attachmentsVec(p), primary);
    if (secondary)
        put(attachmentsVec(s), secondary);
}

// ---- frames relative to the part ----
// A merged child has no body of its own: its slot holds its merge root's
// body, so its part-relative values go through its transform relative to
// the root.

void ZkConstraint::setPartAttachmentPositionRel(int index, const ZkReal position[3])
{
    if (!checkPartIndex(index, kPositionRelMessage) || !position)
        return;
    ZkVector3 v = attachmentsVec(position);
    ZkPart *part = mParts[index];
    if (isMergedChild(part))
        v = part->getMergeRootRelativeTransform().transform(attachmentsVec(position));
    KdtConstraintBodySetPositionRel(mRecord, index, v[0], v[1], v[2]);
    _attachmentPositionChanged();
}

void ZkConstraint::setPartAttachmentPositionRel(int index, ZkReal x, ZkReal y, ZkReal z)
{
    const ZkReal p[3] = {x, y, z};
    // Forwarding keeps the merged-child conversion and the change notification in one place.
    setPartAttachmentPositionRel(index, p);
}

void ZkConstraint::getPartAttachmentPositionRel(int index, ZkReal out[3]) const
{
    if (!checkPartIndex(index, kPositionRelMessage) || !out)
        return;
    KaVector3 p;
    KdtConstraintBodyGetPositionRel(mRecord, index, p);
    ZkVector3 v = attachmentsVec(p);
    const ZkPart *part = mParts[index];
    if (isMergedChild(part))
        v = part->getMergeRootRelativeTransform().inverseTransform(attachmentsVec(p));
    put(v, out);
}

ZkVector3 ZkConstraint::getPartAttachmentPositionRel(int index) const
{
    // Starts at zero because the array getter leaves out untouched on an invalid index, so that
    // case returns (0, 0, 0).
    ZkReal p[3] = {0, 0, 0};
    getPartAttachmentPositionRel(index, p);
    return attachmentsVec(p);
}

void ZkConstraint::setPartAttachmentAxesRel(int index, const ZkReal primary[3], const ZkReal secondary[3])
{
    if (!checkPartIndex(index, kAxesRelMessage) || !usableAxes("setPartAttachmentAxesRel", primary, secondary))
        return;
    // The zero secondary is only a placeholder and is never passed on when secondary is null.
    ZkVector3 p = attachmentsVec(primary), s = secondary ? attachmentsVec(secondary) : ZkVector3(0, 0, 0);
    ZkPart *part = mParts[index];
    if (isMergedChild(part)) {
        const ZkTransform &t = part->getMergeRootRelativeTransform();
        // Axes are directions, so only the rotation of the child-to-root transform is applied,
        // never its translation.
        t.rotate(attachmentsVec(primary), p);
        if (secondary)
            t.rotate(attachmentsVec(secondary), s);
    }
    if (secondary)
        KdtConstraintBodySetAxesRel(mRecord, index, p[0], p[1], p[2], s[0], s[1], s[2]);
    else
        KdtConstraintBodySetAxisRel(mRecord, index, p[0], p[1], p[2]);
}

void ZkConstraint::setPartAttachmentAxisRel(int index, const ZkReal axis[3])
{
    if (!checkPartIndex(index, kAxisRelMessage) || !usableAxes("setPartAttachmentAxisRel", axis, nullptr))
        return;
    ZkVector3 a = attachmentsVec(axis);
    ZkPart *part = mParts[index];
    if (isMergedChild(part))
        part->getMergeRootRelativeTransform().rotate(attachmentsVec(axis), a);
    KdtConstraintBodySetAxisRel(mRecord, index, a[0], a[1], a[2]);
}

void ZkConstraint::getPartAttachmentAxesRel(int index, ZkReal primary[3], ZkReal secondary[3]) const
{
    if (!checkPartIndex(index, kAxesRelMessage))
        return;
    KaVector3 kp, ks;
    KdtConstraintBodyGetAxesRel(mRecord, index, kp, ks);
    ZkVector3 p = attachmentsVec(kp), s = attachmentsVec(ks);
    const ZkPart *part = mParts[index];
    if (isMergedChild(part)) {
        const ZkTransform &t = part->getMergeRootRelativeTransform();
        // Both axes come back from the root's frame into the child's, matching the rotation done
        // by setPartAttachmentAxesRel.
        t.inverseRotate(attachmentsVec(kp), p);
        t.inverseRotate(attachmentsVec(ks), s);
    }
    if (primary)
        put(p, primary);
    if (secondary)
        put(s, secondary);
}

// ---- frames relative to the body's centre of mass ----

void ZkConstraint::setPartAttachmentPositionCOMRel(int index, const ZkReal position[3])
{
    if (!checkPartIndex(index, kPositionCOMRelMessage) || !position)
        return;
    // Centre-of-mass-relative values go straight to the record, with no merged-child conversion.
    KdtConstraintBodyCOMSetPositionRel(mRecord, index, position[0], position[1], position[2]);
    _attachmentPositionChanged();
}

void ZkConstraint::setPartAttachmentPositionCOMRel(int index, ZkReal x, ZkReal y, ZkReal z)
{
    if (!checkPartIndex(index, kPositionCOMRelMessage))
        return;
    KdtConstraintBodyCOMSetPositionRel(mRecord, index, x, y, z);
    _attachmentPositionChanged();
}

void ZkConstraint::getPartAttachmentPositionCOMRel(int index, ZkReal out[3]) const
{
    if (checkPartIndex(index, kPositionCOMRelMessage) && out)
        KdtConstraintBodyCOMGetPositionRel(mRecord, index, out);
}

void ZkConstraint::updateAttachmentFromPart(int index)
{
    // Without a record there is no frame to copy: a fatal error in the debug configuration, a
    // warning otherwise.
    if (!mRecord) {
#if KA_DEBUG
        ZkFatalError(0, "ZkConstraint::updateAttachmentFromPart: Invalid constraint\n");
#else
        ZkWarning(0, "ZkConstraint::updateAttachmentFromPart: Invalid constraint\n");
#endif
        return;
    }
    // The other slot, 1 - index, must exist as well.
    if (!checkPartIndex(index, "ZkConstraint::updateAttachmentFromPart: Invalid part Id\n") ||
        !checkPartIndex(1 - index, "ZkConstraint::updateAttachmentFromPart: Invalid part Id\n"))
        return;
    ZkReal primary[3], secondary[3], position[3];
    // Copies slot index's world frame onto the other slot, so both ends meet at the same place;
    // index 0 gives slot 1, index 1 gives slot 0, and other indices fail the check on 1 - index.
    getPartAttachmentAxes(index, primary, secondary);
    getPartAttachmentPosition(index, position);
    setPartAttachmentAxes(1 - index, primary, secondary);
    setPartAttachmentPosition(1 - index, position);
}

void ZkConstraint::setPartAndAttachment(int index, ZkPart *part, const ZkReal position[3], const ZkReal primary[3],
                                        const ZkReal secondary[3])
{
    // The part is set first so that the position and axes that follow are stored for the new
    // part's slot.
    setPart(index, part);
    setPartAttachmentPosition(index, position);
    setPartAttachmentAxes(index, primary, secondary);
}

void ZkConstraint::setPartAndAttachmentRel(int index, ZkPart *part, const ZkReal position[3],
                                           const ZkReal primary[3], const ZkReal secondary[3])
{
    setPart(index, part);
    setPartAttachmentPositionRel(index, position);
    setPartAttachmentAxesRel(index, primary, secondary);
}

// ---- stored attachments ----

void ZkConstraint::setAttachment(int index, const ZkConstraintAttachment &attachment)
{
    if (!checkPartIndex(index, "ZkConstraint::setAttachment: Invalid part Id\n"))
        return;
    ZkTransform tm;
    // Every type other than kAttachmentRelativePart, kAttachmentRelativePartAlt included, is
    // resolved to a world frame and set through the world setters; tm[3] is the position, tm[0]
    // and tm[1] the axes.
    if (attachment.getType() != ZkConstraintAttachment::kAttachmentRelativePart) {
        attachment.getTransform(tm);
        setPartAndAttachment(index, attachment.getPart(), tm[3], tm[0], tm[1]);
    } else {
        attachment.getRelativeTransform(tm);
        setPartAndAttachmentRel(index, attachment.getPart(), tm[3], tm[0], tm[1]);
    }
    // The copy is kept so getAttachment can return the attachment as given, type, node and all.
    mAttachments[index] = attachment;
}

void ZkConstraint::getAttachment(int index, ZkConstraintAttachment *out)
{
    if (!checkPartIndex(index, "ZkConstraint::getAttachment: Invalid part Id\n") || !out)
        return;
    // An empty stored attachment is filled by initAttachment before being handed out.
    if (mAttachments[index].isEmpty())
        initAttachment(index);
    *out = mAttachments[index];
}

void ZkConstraint::resetAttachment(int index)
{
    if (!checkPartIndex(index, "ZkConstraint::resetAttachment: Invalid part Id\n"))
        return;
    ZkConstraintAttachment &a = mAttachments[index];
    // When the slot's part has changed, the stored node belonged to the old holder and is dropped.
    if (a.getPart() != mParts[index]) {
        a.setPart(mParts[index]);
        a.setNode(ZkNode::NONE);
    }
    // A node wins over the part, and with neither the frame is kept in world terms.
    if (!a.getNode().isNull())
        a.setType(ZkConstraintAttachment::AttachmentNode);
    else if (!a.getPart())
        a.setType(ZkConstraintAttachment::kAttachmentAbsolute);
    else
        a.setType(ZkConstraintAttachment::kAttachmentRelativePart);
    ZkReal primary[3], secondary[3], position[3];
    getPartAttachmentAxes(index, primary, secondary);
    getPartAttachmentPosition(index, position);
    ZkTransform tm;
    ZkVector3 p = attachmentsVec(primary), s = attachmentsVec(secondary), n;
    n.cross(p, s);
    tm.setRotation(p, s, n);
    // The record's world axes are made orthonormal around the primary before setTransform
    // expresses them relative to the chosen reference.
    tm.makeOrthonormal(0);
    tm.setTranslation(attachmentsVec(position));
    a.setTransform(tm);
}

// ---- part-slot handles ----

void ConstraintPartAttachment::setPart(ZkPart *part) { mConstraint->setPart(mIndex, part); }

ZkPart *ConstraintPartAttachment::getPart() { return mConstraint->getPart(mIndex); }

void ConstraintPartAttachment::setPositionRel(ZkVector3 position)
{
    const ZkReal p[3] = {position[0], position[1], position[2]};
    // Goes through the constraint so merged-child parts get the same conversion as any other
    // caller.
    mConstraint->setPartAttachmentPositionRel(mIndex, p);
}

ZkVector3 ConstraintPartAttachment::getPositionRel() { return mConstraint->getPartAttachmentPositionRel(mIndex); }

void ConstraintPartAttachment::setPrimaryAxisRel(ZkVector3 axis)
{
    ZkReal p[3] = {0, 0, 0}, s[3] = {0, 0, 0};
    mConstraint->getPartAttachmentAxesRel(mIndex, p, s);
    ZkVector3 primary = attachmentsVec(p), secondary = attachmentsVec(s);
    // With primary (1, 0, 0), secondary (0, 1, 0) and a new primary (0, 1, 0), the dot product is
    // 1, normal is (0, 0, 1) and the secondary becomes normal × axis = (-1, 0, 0).
    if (std::fabs(axis.dot(secondary)) >= 1e-7) {
        ZkVector3 normal;
        normal.cross(primary, secondary);
        secondary.cross(normal, axis);
    }
    const ZkReal a[3] = {axis[0], axis[1], axis[2]};
    const ZkReal b[3] = {secondary[0], secondary[1], secondary[2]};
    mConstraint->setPartAttachmentAxesRel(mIndex, a, b);
}

void ConstraintPartAttachment::setSecondaryAxisRel(ZkVector3 axis)
{
    ZkReal p[3] = {0, 0, 0}, s[3] = {0, 0, 0};
    mConstraint->getPartAttachmentAxesRel(mIndex, p, s);
    ZkVector3 primary = attachmentsVec(p), secondary = attachmentsVec(s);
    // With primary (1, 0, 0), secondary (0, 1, 0) and a new secondary (1, 0, 0), the dot product
    // is 1, normal is (0, 0, 1) and the primary becomes axis × normal = (0, -1, 0).
    if (std::fabs(axis.dot(primary)) >= 1e-7) {
        ZkVector3 normal;
        normal.cross(primary, secondary);
        primary.cross(axis, normal);
    }
    const ZkReal a[3] = {primary[0], primary[1], primary[2]};
    const ZkReal b[3] = {axis[0], axis[1], axis[2]};
    mConstraint->setPartAttachmentAxesRel(mIndex, a, b);
}

ZkVector3 ConstraintPartAttachment::getPrimaryAxisRel()
{
    ZkReal p[3] = {0, 0, 0}, s[3] = {0, 0, 0};
    // Both axes are read and only the primary is returned; an invalid index leaves it at (0, 0,
    // 0).
    mConstraint->getPartAttachmentAxesRel(mIndex, p, s);
    return attachmentsVec(p);
}

ZkVector3 ConstraintPartAttachment::getSecondaryAxisRel()
{
    ZkReal p[3] = {0, 0, 0}, s[3] = {0, 0, 0};
    // As above, keeping only the secondary.
    mConstraint->getPartAttachmentAxesRel(mIndex, p, s);
    return attachmentsVec(s);
}

} // namespace Zk
