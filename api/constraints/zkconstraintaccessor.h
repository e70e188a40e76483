#ifndef ZKCONSTRAINTACCESSOR_H
#define ZKCONSTRAINTACCESSOR_H

#include <string>

#include "api/foundation/zkmemory.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

class ZkConstraint;
class ZkPart;

// A named handle of a row of a constraint's record (an equation), a limit of
// the record (a coordinate) or one of the constraint's part slots.
// The owning constraint creates the handles and deletes them with itself.
class ConstraintAccessor {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    virtual ~ConstraintAccessor() {}
    virtual ZkConstraint *getConstraint() const = 0;
    virtual int getIndex() const = 0;
};

// One constraint equation: row `index` of the record, with the display name
// the joint gives it.
class ConstraintEquation : public ConstraintAccessor {
public:
    ConstraintEquation(ZkConstraint *constraint, int index, const char *name)
        : mConstraint(constraint), mIndex(index), mName(name ? name : "")
    {
    }
    ZkConstraint *getConstraint() const override { return mConstraint; }
    int getIndex() const override { return mIndex; }
    const char *getName() const { return mName.c_str(); }

private:
    ZkConstraint *mConstraint;
    int mIndex;
    std::string mName;
};

// One coordinate: limit `index` of the record, with its display name.
class ConstraintCoordinate : public ConstraintAccessor {
public:
    ConstraintCoordinate(ZkConstraint *constraint, int index, const char *name)
        : mConstraint(constraint), mIndex(index), mName(name ? name : "")
    {
    }
    ZkConstraint *getConstraint() const override { return mConstraint; }
    int getIndex() const override { return mIndex; }
    const char *getName() const { return mName.c_str(); }

private:
    ZkConstraint *mConstraint;
    int mIndex;
    std::string mName;
};

// Where something holds a part, seen by generic code (name paths, cables)
// without knowing what holds it. Frames are relative to the part.
class AttachmentInterface {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    virtual ~AttachmentInterface() {}
    virtual void setPart(ZkPart *part) = 0;
    virtual void setPositionRel(ZkVector3 position) = 0;
    virtual void setPrimaryAxisRel(ZkVector3 axis) = 0;
    virtual void setSecondaryAxisRel(ZkVector3 axis) = 0;
    virtual ZkPart *getPart() = 0;
    virtual ZkVector3 getPositionRel() = 0;
    virtual ZkVector3 getPrimaryAxisRel() = 0;
    virtual ZkVector3 getSecondaryAxisRel() = 0;
    // Brings the attachment up to date with its holder; nothing by default.
    virtual void refresh() {}
    virtual ZkConstraint *getConstraint() const = 0;
    virtual int getIndex() const = 0;
};

// Part slot `index` of a constraint as an AttachmentInterface. Every call goes
// to the constraint, through its virtual operations where it has them.
class ConstraintPartAttachment : public ConstraintAccessor, public AttachmentInterface {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    ConstraintPartAttachment(ZkConstraint *constraint, int index) : mConstraint(constraint), mIndex(index) {}

    void setPart(ZkPart *part) override;
    void setPositionRel(ZkVector3 position) override;
    // Sets the slot's relative primary axis. A secondary axis that is not
    // perpendicular to it (|a·s| >= 1e-7) is replaced by (p × s) × a, which
    // stays in the plane of the old axes.
    void setPrimaryAxisRel(ZkVector3 axis) override;
    // The same for the secondary axis: a primary axis not perpendicular to it
    // becomes a × (p × s).
    void setSecondaryAxisRel(ZkVector3 axis) override;
    ZkPart *getPart() override;
    ZkVector3 getPositionRel() override;
    ZkVector3 getPrimaryAxisRel() override;
    ZkVector3 getSecondaryAxisRel() override;
    void refresh() override {}
    ZkConstraint *getConstraint() const override { return mConstraint; }
    int getIndex() const override { return mIndex; }

private:
    ZkConstraint *mConstraint;
    int mIndex;
};

} // namespace Zk

#endif
