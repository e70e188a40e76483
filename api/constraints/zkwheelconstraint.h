#ifndef ZKWHEELCONSTRAINT_H
#define ZKWHEELCONSTRAINT_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// Attaches a wheel part (slot 1) to a chassis part (slot 0): vertical,
// lateral and steering coordinates that start rigidly locked, and a free
// pitch (the spin). Equations: row 1 "Third axis position" (longitudinal,
// friction slot 2), row 2 "Third axis orientation" (roll, slot 5); coordinates
// "Vertical" (slot 0), "Lateral" (slot 1), "Steering" (slot 3, stop-at-lock
// on) and "Pitch" (slot 4, reference part 1).
//
// Wheel table: rowCount rows of six values, row-major as the host passes them
// (a pointer to arrays of six reals). The constraint keeps its own copy column
// by column and the record points at it, so the constraint is not copyable
// and the table lives as long as the constraint. The row builder keys the
// table by the wheel's travel along the steering axis (column 0, ascending)
// and offsets the wheel's frame by the interpolated columns 1-5 (lateral and
// vertical travel, three angles).
//
// A table needs more than one row, finite values and a non-null array; any
// other table is refused with the message "ZkWheelConstraint::ZkWheelConstraint:
// There must be more than one row for the wheel constraint table.\n" (row
// counts; fatal in the debug configuration, a warning in the release one) or
// a warning, and nothing changes (a constructor then builds no table).
//
// Bad input otherwise warns and changes nothing: a null, zero, non-finite or
// parallel axis pair, a position or a value that is not finite, a negative
// stiffness or damping. A joint without a record changes nothing and its
// getters return 0.
class ZkWheelConstraint : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkWheelConstraint, 296, ZkConstraint)

public:
    static const int kVerticalCoordinate = 0;
    static const int kLateralCoordinate = 1;
    static const int kSteeringCoordinate = 2;
    static const int kPitchCoordinate = 3;

    // No wheel table; vertical, lateral and steering locked at 0 with a rigid
    // lock of unbounded force.
    ZkWheelConstraint();
    // As above with a copy of the wheel table.
    ZkWheelConstraint(int rowCount, const ZkReal (*table)[6]);
    // setParts; the world point of both slots; the hinge (spin) and steering
    // world axes; no table.
    ZkWheelConstraint(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal hingeAxis[3],
                      const ZkReal steeringAxis[3]);
    ~ZkWheelConstraint() override;

    const char *getClassName() const override { return "ZkWheelConstraint"; }

    // ---- attachments (world) ----
    // The point of both slots, and the wheel's own position once both slots
    // hold parts.
    void setAttachmentPosition(const ZkReal position[3]);
    void setAttachmentPosition(ZkReal x, ZkReal y, ZkReal z);
    // Both slots whatever index is: setAttachmentPosition.
    void setPartAttachmentPosition(int index, ZkReal x, ZkReal y, ZkReal z) override;
    void setPartAttachmentPosition(int index, const ZkReal position[3]) override;
    // The hinge (spin, secondary) axis first, then the steering (primary) axis.
    void setAttachmentAxes(const ZkReal hingeAxis[3], const ZkReal steeringAxis[3]);
    // Both slots whatever index is: setAttachmentAxes(a, b), a the hinge axis.
    void setPartAttachmentAxes(int index, const ZkReal a[3], const ZkReal b[3]) override;

    // ---- springs of the coordinates ----
    // Vertical coordinate locked at reference (m) by a spring of stiffness kp
    // (N/m) and damping kd (N s/m); kp 0 releases the lock. Null outputs are
    // skipped by the getters.
    void setVerticalParams(ZkReal kp, ZkReal kd, ZkReal reference);
    void getVerticalParams(ZkReal *kp, ZkReal *kd, ZkReal *reference) const;
    // Lateral coordinate (reference 0), N/m and N s/m.
    void setLateralParams(ZkReal kp, ZkReal kd);
    void getLateralParams(ZkReal *kp, ZkReal *kd) const;
    // Steering coordinate (reference 0), N m/rad and N m s/rad.
    void setYawParams(ZkReal kp, ZkReal kd);
    void getYawParams(ZkReal *kp, ZkReal *kd) const;
    // Relaxation of row 1 (longitudinal) switched on with that stiffness and
    // damping. The getter gives the damping first, then the stiffness.
    void setLongitudinalParams(ZkReal stiffness, ZkReal damping);
    void getLongitudinalParams(ZkReal *damping, ZkReal *stiffness) const;
    // The same on row 2 (roll).
    void setRollParams(ZkReal stiffness, ZkReal damping);
    void getRollParams(ZkReal *damping, ZkReal *stiffness) const;

    // ---- wheel table ----
    // Copies the table (see above) and hands it to the record; the same row
    // count reuses the columns, another allocates new ones.
    void setWheelTable(int rowCount, const ZkReal (*table)[6]);
    int getNumberOfWheelTableRows() const { return mRowCount; }
    // Value column of row row. An empty table ("ZkWheelConstraint::getWheelTableData:
    // The wheel constraint table is empty.\n") or a row or column outside it
    // ("ZkWheelConstraint::getWheelTableData: Invalid input of row or
    // column.\n") is fatal in the debug configuration and a warning in the
    // release one; the answer is then 0.
    ZkReal getWheelTableData(int row, int column) const;

protected:
    bool getConstraintEquationFrictionIndex(int row, int &slot) const override;

private:
    void _reset() override;
    void init();
    // The table checks; true when the table can be stored.
    static bool usableTable(int rowCount, const ZkReal (*table)[6], const char *where);
    // Copies an accepted table into the columns (new ones when the count
    // changes or reuse is false); false, with a warning and the old table
    // kept, when memory runs out.
    bool storeTable(int rowCount, const ZkReal (*table)[6], bool reuse);
    void freeTable();
    // Both slots hold parts: the wheel's own position follows the point.
    void setWheelPosition(ZkReal x, ZkReal y, ZkReal z);

    int mRowCount;             // rows of the wheel table; 0 when there is none
    ZkReal *mColumns[6];       // the table column by column, owned
};

} // namespace Zk

#endif
