#ifndef ZKANGULAR3_H
#define ZKANGULAR3_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// Holds the relative orientation of two parts and leaves their positions free.
// Equations: rows 0-2 "Primary/Secondary/Third axis orientation"; no
// coordinates. With rotation enabled, the turn about the primary axis is free.
class ZkAngular3 : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkAngular3, 279, ZkConstraint)

public:
    ZkAngular3();
    // setParts, both slots' part-relative positions zero, setAxis(axis).
    ZkAngular3(ZkPart *part0, ZkPart *part1, const ZkReal axis[3]);
    ~ZkAngular3() override;

    const char *getClassName() const override { return "ZkAngular3"; }

    // One world axis for both slots (KdtConstraintSetAxis); a null, zero or
    // non-finite axis warns and changes nothing.
    void setAxis(const ZkReal axis[3]);
    // Whether the turn about the primary axis is free (off at creation).
    void setRotationEnable(bool enable);
    bool getRotationIsEnabled() const;

private:
    void _reset() override;
    void init();
};

} // namespace Zk

#endif
