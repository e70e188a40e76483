/*
 * Copy construction and assignment both go through copy, which shares the part pointer and takes
 * its own reference on the node through setNode; reset and the destructor release that reference.
 * Every axis setter ends in fixAxes, which builds a rotation from primary, secondary and their
 * cross product and has makeOrthonormal(0) rebuild it around row 0. getTransform and setTransform
 * convert between the stored frame and the world through referenceFrame, which picks the part, its
 * centre of mass or the node according to the type.
 */
#include "api/constraints/zkconstraintattachment.h"

#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"

namespace Zk {

ZkConstraintAttachment::ZkConstraintAttachment(AttachmentType type) : mPart(nullptr), mNode(), mType(type) {}

// The node starts empty so that copy's setNode compares against a defined handle and has nothing
// to release.
ZkConstraintAttachment::ZkConstraintAttachment(const ZkConstraintAttachment &other)
    : mPart(nullptr), mNode(), mType(kAttachmentRelativePart)
{
    copy(other);
}

ZkConstraintAttachment &ZkConstraintAttachment::operator=(const ZkConstraintAttachment &other)
{
    copy(other);
    return *this;
}

ZkConstraintAttachment::~ZkConstraintAttachment()
{
    if (!mNode.isNull())
        mNode.unref();
}

void ZkConstraintAttachment::copy(const ZkConstraintAttachment &other)
{
    if (&other == this)
        return;
    mType = other.mType;
    mPart = other.mPart;
    // setNode rather than plain assignment, so this attachment takes its own reference and the two
    // destructors each release one.
    setNode(other.mNode);
    mPosition = other.mPosition;
    mPrimaryAxis = other.mPrimaryAxis;
    mSecondaryAxis = other.mSecondaryAxis;
}

void ZkConstraintAttachment::reset()
{
    mType = kAttachmentRelativePart;
    mPart = nullptr;
    if (!mNode.isNull())
        mNode.unref();
    // Clearing the handle after unref keeps the destructor or a later setNode from releasing the
    // same node a second time.
    mNode = ZkNode::NONE;
    mPosition = ZkVector3();
    mPrimaryAxis = ZkVector3();
    mSecondaryAxis = ZkVector3();
}

void ZkConstraintAttachment::setNode(ZkNode node)
{
    // Returning on the same node matters: releasing it before taking the reference again could
    // drop its last reference.
    if (node == mNode)
        return;
    if (!mNode.isNull())
        mNode.unref();
    mNode = node;
    if (!mNode.isNull())
        mNode.ref();
}

void ZkConstraintAttachment::fixAxes()
{
    ZkTransform tm;
    ZkVector3 normal;
    normal.cross(mPrimaryAxis, mSecondaryAxis);
    tm.setRotation(mPrimaryAxis, mSecondaryAxis, normal);
    tm.makeOrthonormal(0);
    mPrimaryAxis = tm.getRow(0);
    mSecondaryAxis = tm.getRow(1);
}

void ZkConstraintAttachment::setAxis(const ZkVector3 &primary, const ZkVector3 &secondary)
{
    mPrimaryAxis = primary;
    mSecondaryAxis = secondary;
    fixAxes();
}

void ZkConstraintAttachment::setPrimaryAxis(const ZkVector3 &axis)
{
    mPrimaryAxis = axis;
    fixAxes();
}

void ZkConstraintAttachment::setSecondaryAxis(const ZkVector3 &axis)
{
    mSecondaryAxis = axis;
    fixAxes();
}

// No fixAxes here, since every setter has already fixed the stored axes; row 2 is rebuilt from
// them.
void ZkConstraintAttachment::getRelativeTransform(ZkTransform &out) const
{
    ZkVector3 normal;
    normal.cross(mPrimaryAxis, mSecondaryAxis);
    out.makeIdentity();
    out.setRotation(mPrimaryAxis, mSecondaryAxis, normal);
    out.setTranslation(mPosition);
}

// Row 2 of tm is ignored; fixAxes derives the normal again from rows 0 and 1.
void ZkConstraintAttachment::setRelativeTransform(const ZkTransform &tm)
{
    mPrimaryAxis = tm.getRow(0);
    mSecondaryAxis = tm.getRow(1);
    mPosition = tm.getRow(3);
    fixAxes();
}

ZkTransform ZkConstraintAttachment::referenceFrame(const char *context) const
{
    ZkTransform reference;
    // kAttachmentAbsolute and unknown types reach default, so their reference stays the identity
    // and the stored frame is taken as the world frame.
    switch (mType) {
    case kAttachmentRelativePart:
    case kAttachmentRelativePartAlt:
        if (mPart)
            reference = mPart->getTransform();
        break;
    case kAttachmentRelativePartCOM:
        if (mPart) {
            reference = mPart->getTransform();
            ZkReal com[3] = {0, 0, 0};
            mPart->getCOMPosition(com);
            // The rotation stays the part's, but the origin moves to the centre of mass reported
            // by the part.
            reference.setTranslation(com[0], com[1], com[2]);
        }
#if KA_DEBUG
        else
            ZkWarning(0, "ZkConstraintAttachment::%s: Attachment type = kAttachmentRelativePartCOM but no part has been "
                         "set.\n",
                      context);
#endif
        break;
    case AttachmentNode:
        if (!mNode.isNull())
            reference = mNode.getAbsoluteTransform();
#if KA_DEBUG
        else
            ZkWarning(0, "ZkConstraintAttachment::%s: Attachment type = AttachmentNode but no node has been set.\n",
                      context);
#endif
        break;
    default:
        break;
    }
    (void)context;
    return reference;
}

ZkTransform &ZkConstraintAttachment::getTransform(ZkTransform &out) const
{
    out.makeIdentity();
    if (isEmpty()) {
#if KA_DEBUG
        ZkFatalError(0, "ZkConstraintAttachment::getTransform: Attachment is empty.\n");
#endif
        return out;
    }
    getRelativeTransform(out);
    // Stored frame first, then the reference, so a part-relative position ends up carried along
    // with the part.
    out.postCompound(referenceFrame("getTransform"));
    return out;
}

void ZkConstraintAttachment::setTransform(const ZkTransform &world)
{
    ZkTransform relative;
    // world compounded with the inverse of the reference is the frame relative to the reference,
    // which getTransform turns back into world; unlike getTransform, no empty check is made here.
    relative.compoundFirstThenInverseSecond(world, referenceFrame("setTransform"));
    setRelativeTransform(relative);
}

} // namespace Zk
