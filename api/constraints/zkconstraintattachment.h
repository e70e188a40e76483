#ifndef ZKCONSTRAINTATTACHMENT_H
#define ZKCONSTRAINTATTACHMENT_H

#include "api/foundation/zkmemory.h"
#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"
#include "api/simulation/zknode.h"

namespace Zk {

class ZkPart;

// Where and how a constraint holds a part: a frame of two axes and a
// position, expressed relative to a part, to its centre of mass, to a
// scene-graph node or to the world. A constraint stores one per part slot.
//
// The frame as a transform: row 0 the primary axis, row 1 the secondary axis,
// row 2 primary × secondary, row 3 the position. Setting an axis makes the
// axes orthonormal again, keeping the primary direction. An attachment is
// empty while its primary axis is zero.
//
// The attachment holds a reference on the node it stores.
class ZkConstraintAttachment {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    enum AttachmentType {
        kAttachmentRelativePart = 0,    // relative to the part's transform
        kAttachmentRelativePartCOM = 1, // relative to the part's axes at its centre of mass
        kAttachmentAbsolute = 2,        // in the world
        AttachmentNode = 3,             // relative to the node's absolute transform
        kAttachmentRelativePartAlt = 4  // as kAttachmentRelativePart
    };

    // Zero axes and position, no part, no node.
    explicit ZkConstraintAttachment(AttachmentType type = kAttachmentRelativePart);
    ZkConstraintAttachment(const ZkConstraintAttachment &other);
    ZkConstraintAttachment &operator=(const ZkConstraintAttachment &other);
    // Releases the node.
    virtual ~ZkConstraintAttachment();

    virtual const char *getClassName() const { return "ZkConstraintAttachment"; }

    // Type, part, node (referenced), position and axes of other; nothing for
    // the attachment itself.
    void copy(const ZkConstraintAttachment &other);
    // Type 0, no part, no node (released), zero position and axes.
    void reset();
    bool isEmpty() const { return mPrimaryAxis.length2() == 0.0; }
    bool isValid() const { return !isEmpty(); }

    // Each axis setter then makes the axes orthonormal keeping the primary.
    // A zero primary axis leaves the attachment empty; a secondary axis along
    // the primary one is replaced by a perpendicular one.
    void setAxis(const ZkVector3 &primary, const ZkVector3 &secondary);
    void setPrimaryAxis(const ZkVector3 &axis);
    void setSecondaryAxis(const ZkVector3 &axis);
    void setPosition(const ZkVector3 &position) { mPosition = position; }
    // Takes a reference on a new node and releases the old one.
    void setNode(ZkNode node);
    void setPart(ZkPart *part) { mPart = part; }
    void setType(AttachmentType type) { mType = type; }

    const ZkVector3 &getPrimaryAxis() const { return mPrimaryAxis; }
    const ZkVector3 &getSecondaryAxis() const { return mSecondaryAxis; }
    const ZkVector3 &getPosition() const { return mPosition; }
    ZkPart *getPart() const { return mPart; }
    ZkNode getNode() const { return mNode; }
    AttachmentType getType() const { return mType; }

    // The frame as stored, without its reference.
    void getRelativeTransform(ZkTransform &out) const;
    // Primary = row 0, secondary = row 1, position = row 3; axes then fixed.
    void setRelativeTransform(const ZkTransform &tm);
    // The frame in the world: the stored frame followed by its reference
    // (the part's transform, the part's axes at its centre of mass, the
    // node's absolute transform; the world for type 2). A missing part or
    // node makes the reference the world (the debug configuration warns).
    // An empty attachment gives the identity (debug: fatal error).
    ZkTransform &getTransform(ZkTransform &out) const;
    // Stores a world frame relative to the attachment's reference.
    void setTransform(const ZkTransform &world);

private:
    void fixAxes();
    // The reference frame of the type (identity when there is none); context
    // names the caller in the debug warnings.
    ZkTransform referenceFrame(const char *context) const;

    ZkVector3 mPrimaryAxis;
    ZkVector3 mSecondaryAxis;
    ZkVector3 mPosition;
    ZkPart *mPart;
    ZkNode mNode;
    AttachmentType mType;
};

} // namespace Zk

#endif
