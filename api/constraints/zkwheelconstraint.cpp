/*
 * Wraps a toolkit wheel record with two slots and keeps its own copy of a wheel table. The copy is
 * six column arrays of mRowCount values each, which the record is handed by pointer. storeTable
 * allocates and fills the columns and freeTable releases them. Each change is followed by
 * KdtWheelConstraintSetTable, and the destructor hands the record an empty table before freeing.
 * init registers equation rows 1 and 2 and four coordinates, and locks a range of them. Vertical,
 * lateral and yaw springs go to the record; longitudinal and roll use the base's relaxation
 * entries 1 and 2.
 */
#include "api/constraints/zkwheelconstraint.h"

#include <cfloat>

#include "api/constraints/zkjointsupport.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zkmessages.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtwheelconstraint.h"

namespace Zk {

namespace {

const char *const kRowCountMessage =
    "ZkWheelConstraint::ZkWheelConstraint: There must be more than one row for the wheel constraint table.\n";

// Finiteness is checked first, then sign: zero stiffness or damping passes, while a kp of -1 warns
// and is refused.
bool springArguments(const char *where, ZkReal kp, ZkReal kd, ZkReal reference)
{
    if (!ZkJointSupport::checkFinite(where, {kp, kd, reference}))
        return false;
    if (kp < 0 || kd < 0) {
        ZkWarning(0, "%s: the stiffness and damping must not be negative; nothing changed.\n", where);
        return false;
    }
    return true;
}

} // namespace

ZkWheelConstraint::ZkWheelConstraint()
    : ZkConstraint(ZkJointSupport::createRecord(KdtWheelConstraintCreateInPool), 2),
      mRowCount(0), mColumns{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}
{
    init();
}

ZkWheelConstraint::ZkWheelConstraint(int rowCount, const ZkReal (*table)[6])
    : ZkConstraint(ZkJointSupport::createRecord(KdtWheelConstraintCreateInPool), 2),
      mRowCount(0), mColumns{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}
{
    // The table is stored before init so that init hands the record these columns; an unusable
    // table leaves it empty with 0 rows.
    if (usableTable(rowCount, table, "ZkWheelConstraint::ZkWheelConstraint"))
        storeTable(rowCount, table, false);
    init();
}

ZkWheelConstraint::ZkWheelConstraint(ZkPart *part0, ZkPart *part1, const ZkReal position[3],
                                     const ZkReal hingeAxis[3], const ZkReal steeringAxis[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtWheelConstraintCreateInPool), 2),
      mRowCount(0), mColumns{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}
{
    init();
    setParts(part0, part1);
    setAttachmentPosition(position);
    setAttachmentAxes(hingeAxis, steeringAxis);
}

ZkWheelConstraint::~ZkWheelConstraint()
{
    enable(false);
    // The record stops pointing at the columns before they go.
    if (LokdConstraintID record = getLokConstraint())
        KdtWheelConstraintSetTable(record, 0, nullptr);
    freeTable();
}

void ZkWheelConstraint::init()
{
    // Only rows 1 and 2 are registered; row 0 gets no equation here.
    _addConstraintEquation(1, sEquationNameP2);
    _addConstraintEquation(2, sEquationNameA2);
    _addConstraintCoordinate(kVerticalCoordinate, "Vertical");
    _addConstraintCoordinate(kLateralCoordinate, "Lateral");
    _addConstraintCoordinate(kSteeringCoordinate, "Steering");
    _addConstraintCoordinate(kPitchCoordinate, "Pitch");
    // Passes whatever the constructor stored: its table, or 0 rows and null columns.
    if (LokdConstraintID record = getLokConstraint())
        KdtWheelConstraintSetTable(record, mRowCount, mColumns);
    // The largest double as stiffness makes the lock spring rigid.
    for (int i = kVerticalCoordinate; i <= kSteeringCoordinate; ++i) {
        // Applied to each coordinate number from kVerticalCoordinate through kSteeringCoordinate;
        // the lock control is set after its parameters.
        setLockParameters(i, 0, DBL_MAX, DBL_MAX, 0, 0);
        setControl(i, kControlLocked);
    }
}

void ZkWheelConstraint::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtWheelConstraintReset(record);
}

bool ZkWheelConstraint::getConstraintEquationFrictionIndex(int row, int &slot) const
{
    // Row 1 uses friction slot 2 and row 2 uses slot 5.
    return ZkJointSupport::findFrictionSlot({{1, 2}, {2, 5}}, row, slot);
}

// ---- attachments ----

void ZkWheelConstraint::setWheelPosition(ZkReal x, ZkReal y, ZkReal z)
{
    // The toolkit's wheel position needs both bodies.
    LokdConstraintID record = getLokConstraint();
    if (record && getPart(0) && getPart(1))
        KdtWheelConstraintSetPosition(record, x, y, z);
}

void ZkWheelConstraint::setAttachmentPosition(const ZkReal position[3])
{
    LokdConstraintID record = getLokConstraint();
    if (!record || !ZkJointSupport::checkPosition(position, "ZkWheelConstraint::setAttachmentPosition"))
        return;
    // The point goes to both slots in the record first; the wheel position is then set only when
    // both parts are attached.
    KdtConstraintSetPosition(record, position[0], position[1], position[2]);
    setWheelPosition(position[0], position[1], position[2]);
}

void ZkWheelConstraint::setAttachmentPosition(ZkReal x, ZkReal y, ZkReal z)
{
    const ZkReal position[3] = {x, y, z};
    if (!getLokConstraint() || !ZkJointSupport::checkPosition(position, "ZkWheelConstraint::setAttachmentPosition"))
        return;
    // Qualified calls reach the base version. The override below calls back into this method, so
    // an unqualified call would recurse without end.
    ZkConstraint::setPartAttachmentPosition(0, x, y, z);
    ZkConstraint::setPartAttachmentPosition(1, x, y, z);
    setWheelPosition(x, y, z);
}

// The slot index is ignored; any slot moves the point of both.
void ZkWheelConstraint::setPartAttachmentPosition(int, ZkReal x, ZkReal y, ZkReal z) { setAttachmentPosition(x, y, z); }

void ZkWheelConstraint::setPartAttachmentPosition(int, const ZkReal position[3])
{
    // The pointer is checked here because it is dereferenced before the other overload's own
    // check.
    if (ZkJointSupport::checkPosition(position, "ZkWheelConstraint::setPartAttachmentPosition"))
        setAttachmentPosition(position[0], position[1], position[2]);
}

void ZkWheelConstraint::setAttachmentAxes(const ZkReal hingeAxis[3], const ZkReal steeringAxis[3])
{
    const char *where = "ZkWheelConstraint::setAttachmentAxes";
    LokdConstraintID record = getLokConstraint();
    if (!record || !ZkJointSupport::checkAxis(hingeAxis, where) || !ZkJointSupport::checkAxis(steeringAxis, where) ||
        !ZkJointSupport::checkNotParallel(hingeAxis, steeringAxis, where))
        return;
    // Both axes are checked, including that they are not parallel, before either is written.
    KdtWheelConstraintSetHingeAxis(record, hingeAxis[0], hingeAxis[1], hingeAxis[2]);
    KdtWheelConstraintSetSteeringAxis(record, steeringAxis[0], steeringAxis[1], steeringAxis[2]);
}

void ZkWheelConstraint::setPartAttachmentAxes(int, const ZkReal a[3], const ZkReal b[3]) { setAttachmentAxes(a, b); }

// ---- springs ----

void ZkWheelConstraint::setVerticalParams(ZkReal kp, ZkReal kd, ZkReal reference)
{
    LokdConstraintID record = getLokConstraint();
    // The values are written only after they pass the checks, and then enableBodies runs.
    if (record && springArguments("ZkWheelConstraint::setVerticalParams", kp, kd, reference)) {
        KdtWheelConstraintSetVertical(record, kp, kd, reference);
        enableBodies();
    }
}

void ZkWheelConstraint::getVerticalParams(ZkReal *kp, ZkReal *kd, ZkReal *reference) const
{
    LokdConstraintID record = getLokConstraint();
    // Each out pointer is optional: a null one is skipped, and each value is 0 without a record.
    if (kp)
        *kp = record ? KdtWheelConstraintGetVerticalKp(record) : 0;
    if (kd)
        *kd = record ? KdtWheelConstraintGetVerticalKd(record) : 0;
    if (reference)
        *reference = record ? KdtWheelConstraintGetVerticalReference(record) : 0;
}

void ZkWheelConstraint::setLateralParams(ZkReal kp, ZkReal kd)
{
    LokdConstraintID record = getLokConstraint();
    // The reference is fixed at 0 both in the check and in the write.
    if (record && springArguments("ZkWheelConstraint::setLateralParams", kp, kd, 0)) {
        KdtWheelConstraintSetLateral(record, kp, kd, 0);
        enableBodies();
    }
}

void ZkWheelConstraint::getLateralParams(ZkReal *kp, ZkReal *kd) const
{
    LokdConstraintID record = getLokConstraint();
    if (kp)
        *kp = record ? KdtWheelConstraintGetLateralKp(record) : 0;
    if (kd)
        *kd = record ? KdtWheelConstraintGetLateralKd(record) : 0;
}

void ZkWheelConstraint::setYawParams(ZkReal kp, ZkReal kd)
{
    LokdConstraintID record = getLokConstraint();
    if (record && springArguments("ZkWheelConstraint::setYawParams", kp, kd, 0)) {
        KdtWheelConstraintSetYaw(record, kp, kd, 0);
        enableBodies();
    }
}

void ZkWheelConstraint::getYawParams(ZkReal *kp, ZkReal *kd) const
{
    LokdConstraintID record = getLokConstraint();
    if (kp)
        *kp = record ? KdtWheelConstraintGetYawKp(record) : 0;
    if (kd)
        *kd = record ? KdtWheelConstraintGetYawKd(record) : 0;
}

void ZkWheelConstraint::setLongitudinalParams(ZkReal stiffness, ZkReal damping)
{
    if (!ZkJointSupport::checkFinite("ZkWheelConstraint::setLongitudinalParams", {stiffness, damping}))
        return;
    // Only finiteness is checked here; relaxation entry 1 is switched on before its stiffness and
    // damping are set.
    enableRelaxation(1, true);
    setRelaxationStiffnessAndDamping(1, stiffness, damping);
}

// The out parameters come damping first, stiffness second, the reverse of the setter's argument
// order.
void ZkWheelConstraint::getLongitudinalParams(ZkReal *damping, ZkReal *stiffness) const
{
    if (damping)
        *damping = getRelaxationDamping(1);
    if (stiffness)
        *stiffness = getRelaxationStiffness(1);
}

void ZkWheelConstraint::setRollParams(ZkReal stiffness, ZkReal damping)
{
    if (!ZkJointSupport::checkFinite("ZkWheelConstraint::setRollParams", {stiffness, damping}))
        return;
    // Works like the longitudinal setter, but on relaxation entry 2.
    enableRelaxation(2, true);
    setRelaxationStiffnessAndDamping(2, stiffness, damping);
}

void ZkWheelConstraint::getRollParams(ZkReal *damping, ZkReal *stiffness) const
{
    if (damping)
        *damping = getRelaxationDamping(2);
    if (stiffness)
        *stiffness = getRelaxationStiffness(2);
}

// ---- wheel table ----

bool ZkWheelConstraint::usableTable(int rowCount, const ZkReal (*table)[6], const char *where)
{
    // One row gives the interpolation no segment; the toolkit would read
    // past the columns.
    if (rowCount <= 1) {
        // Any count below two, zero and negatives included, is reported as misuse rather than as a
        // warning.
        ZkReportMisuse(kRowCountMessage);
        return false;
    }
    if (!table) {
        ZkWarning(0, "%s: the wheel table is null; nothing changed.\n", where);
        return false;
    }
    // The table is read as rowCount x 6 contiguous values: 3 rows means 18 checked entries.
    return ZkJointSupport::checkFiniteArray(where, &table[0][0], rowCount * 6);
}

// Transposes the row-major table into the six columns. With reuse and an unchanged row count it
// overwrites the current columns in place and cannot fail; otherwise it allocates a new set.
bool ZkWheelConstraint::storeTable(int rowCount, const ZkReal (*table)[6], bool reuse)
{
    ZkReal *columns[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // A different row count always needs new columns, because the old ones hold exactly mRowCount
    // values.
    const bool fresh = !reuse || rowCount != mRowCount;
    if (fresh) {
        // All six first: a failure keeps the old table whole.
        for (int c = 0; c < 6; ++c) {
            columns[c] = static_cast<ZkReal *>(ZkMemory::create(sizeof(ZkReal) * static_cast<size_t>(rowCount)));
            if (!columns[c]) {
                for (int k = 0; k < c; ++k)
                    ZkMemory::destroy(columns[k]);
                ZkWarning(0, "ZkWheelConstraint::setWheelTable: out of memory for a wheel table of %d rows; "
                             "nothing changed.\n",
                          rowCount);
                return false;
            }
        }
        freeTable();
        for (int c = 0; c < 6; ++c)
            mColumns[c] = columns[c];
        mRowCount = rowCount;
    }
    // Row r's six values land at index r of columns 0 to 5: mColumns[2][r] takes table[r][2].
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < rowCount; ++r)
            mColumns[c][r] = table[r][c];
    return true;
}

void ZkWheelConstraint::freeTable()
{
    // Columns exist exactly when mRowCount is non-zero, so an empty table frees nothing; the
    // pointers are nulled so that a later free cannot reach them twice.
    if (mRowCount != 0)
        for (ZkReal *&column : mColumns) {
            ZkMemory::destroy(column);
            column = nullptr;
        }
    mRowCount = 0;
}

void ZkWheelConstraint::setWheelTable(int rowCount, const ZkReal (*table)[6])
{
    // With reuse true, an equal row count rewrites the columns the record already points at.
    if (!usableTable(rowCount, table, "ZkWheelConstraint::setWheelTable") || !storeTable(rowCount, table, true))
        return;
    // New columns are handed over at once: the record never points at freed ones.
    if (LokdConstraintID record = getLokConstraint())
        KdtWheelConstraintSetTable(record, mRowCount, mColumns);
}

// Reads the wrapper's own copy, not the record.
ZkReal ZkWheelConstraint::getWheelTableData(int row, int column) const
{
    if (mRowCount < 1) {
        ZkReportMisuse("ZkWheelConstraint::getWheelTableData: The wheel constraint table is empty.\n");
        return 0;
    }
    // row runs from 0 to mRowCount - 1 and column from 0 to 5; with 4 rows, row 4 is refused.
    if (row < 0 || row >= mRowCount || column < 0 || column >= 6) {
        ZkReportMisuse("ZkWheelConstraint::getWheelTableData: Invalid input of row or column.\n");
        return 0;
    }
    // Stored by column, so column is the outer index.
    return mColumns[column][row];
}

} // namespace Zk
