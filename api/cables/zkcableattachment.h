#ifndef ZKCABLEATTACHMENT_H
#define ZKCABLEATTACHMENT_H

#include "api/constraints/zkconstraintattachment.h"

namespace Zk {

// How one end of a cable is fastened to the outside world (ZkCable::Attachment):
// where on the other part, in which frame (the ZkConstraintAttachment it is)
// and with which kind of joint. Empty while its primary axis is zero.
class ZkCableAttachment : public ZkConstraintAttachment {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // The kind of joint that holds the cable's end part. Any other value acts
    // as kAttachmentNone.
    enum AttachmentType {
        kAttachmentNone = 0,          // no joint; an existing joint at this end is disabled
        kAttachmentBallAndSocket = 1, // ZkBallAndSocket
        kAttachmentRPRO = 2,          // ZkRPRO holding every rotation
        kAttachmentRPROFreeX = 3,     // ZkRPRO free about x
        kAttachmentRPROFreeY = 4,     // ZkRPRO free about y
        kAttachmentRPROFreeYZ = 5,    // ZkRPRO free about y and z
        kAttachmentUser = 6           // the host's registered constraint, used unchanged
    };

    // Empty, relative to a part, type 0.
    ZkCableAttachment() = default;
    ZkCableAttachment(const ZkCableAttachment &other) = default;
    ZkCableAttachment &operator=(const ZkCableAttachment &other) = default;
    ~ZkCableAttachment() override = default;

    const char *getClassName() const override { return "ZkCable::Attachment"; }

    // The joint kind as given (an int: values outside 0 ... 6 are kept and
    // read as 0 by the cable).
    int getAttachmentType() const { return mAttachmentType; }
    void setAttachmentType(int type) { mAttachmentType = type; }

private:
    int mAttachmentType = kAttachmentNone;
};

} // namespace Zk

#endif
