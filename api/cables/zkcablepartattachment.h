#ifndef ZKCABLEPARTATTACHMENT_H
#define ZKCABLEPARTATTACHMENT_H

#include "api/constraints/zkconstraintaccessor.h"
#include "api/foundation/zkarray.h"

namespace Zk {

class ZkCable;

// One end of a cable (0 the start, 1 the end) seen through the generic
// attachment interface of name paths and controllers: its joint's
// attachment 0, the one on the outside part. The joint is the first
// constraint of the cable's registered-constraints assembly whose part 1 is
// the end part; it is looked up by each call and then held while it stays
// in that assembly. Without a joint the getters answer null and zeros and
// the setters do nothing.
class CablePartAttachment : public ConstraintAccessor, public AttachmentInterface {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    CablePartAttachment(ZkCable *cable, int end) : mCable(cable), mEnd(end) {}

    // The joint's part 0.
    void setPart(ZkPart *part) override;
    // The joint's attachment 0 position relative to its part (m).
    void setPositionRel(ZkVector3 position) override;
    // The relative primary axis a; a secondary axis s not perpendicular to it
    // (|a·s| >= 1e-7) becomes (p × s) × a, so the frame stays orthogonal.
    void setPrimaryAxisRel(ZkVector3 axis) override;
    // The relative secondary axis a; a primary p not perpendicular to it
    // becomes a × (p × s).
    void setSecondaryAxisRel(ZkVector3 axis) override;
    ZkPart *getPart() override;
    // (0, 0, 0) without a joint.
    ZkVector3 getPositionRel() override;
    // Zero without a joint.
    ZkVector3 getPrimaryAxisRel() override;
    ZkVector3 getSecondaryAxisRel() override;
    // Without a joint: the cable's attachment of this end is set again as a
    // ball and socket, so that the next lookup finds the new joint.
    void refresh() override;
    // The held joint (null until a lookup found one).
    ZkConstraint *getConstraint() const override { return mConstraint; }
    int getIndex() const override { return mEnd; }

    // Forgets the held joint (the cable deletes or replaces it).
    void forget(const ZkConstraint *joint)
    {
        if (!joint || joint == mConstraint)
            mConstraint = nullptr;
    }

private:
    // The joint of the end, held once found; null without one.
    ZkConstraint *lookup();

    ZkConstraint *mConstraint = nullptr;
    ZkCable *mCable;
    int mEnd;
};

// The two accessors of a cable (index 0 the start, 1 the end), made with the
// cable and deleted with it.
class CablePartAttachments {
public:
    explicit CablePartAttachments(ZkCable *cable);
    ~CablePartAttachments();
    CablePartAttachments(const CablePartAttachments &) = delete;
    CablePartAttachments &operator=(const CablePartAttachments &) = delete;

    const ZkArray<CablePartAttachment *> &list() const { return mList; }
    // Every accessor forgets the joint (all joints for null).
    void forget(const ZkConstraint *joint);

private:
    ZkArray<CablePartAttachment *> mList;
};

} // namespace Zk

#endif
