/*
 * Shared helpers for the joint classes: record creation from the frame's pool,
 * row-to-friction-slot lookup, input checks, record writes and a perpendicular-axis rule. Each
 * check returns true when the value is usable; otherwise it warns with the caller's name and
 * returns false, so callers return early and change nothing.
 */
#include "api/constraints/zkjointsupport.h"

#include <cmath>

#include "api/foundation/zkmessages.h"
#include "api/simulation/zkframe.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {
namespace ZkJointSupport {

namespace {

void jointSupportCross(const ZkReal a[3], const ZkReal b[3], ZkReal out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

ZkReal lengthSquared(const ZkReal v[3]) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

} // namespace

// Null when no frame instance exists; the joint then holds no record and its setters do nothing.
LokdConstraintID createRecord(RecordCreator creator)
{
    ZkFrame *frame = ZkFrame::instance();
    return frame ? creator(frame->getConstraintPool()) : nullptr;
}

// The first matching row wins; slot is written only on a match, so on false the caller's slot
// keeps its prior value.
bool findFrictionSlot(std::initializer_list<FrictionSlot> table, int row, int &slot)
{
    for (const FrictionSlot &entry : table) {
        if (entry.row == row) {
            slot = entry.slot;
            return true;
        }
    }
    return false;
}

bool checkAxis(const ZkReal v[3], const char *where)
{
    // Rejects null, any non-finite component and the exact zero vector; a tiny non-zero axis
    // passes.
    if (v && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) &&
        (v[0] != 0 || v[1] != 0 || v[2] != 0))
        return true;
    ZkWarning(0, "%s: the axis must be finite and not zero; nothing changed.\n", where);
    return false;
}

bool checkNotParallel(const ZkReal a[3], const ZkReal b[3], const char *where)
{
    ZkReal c[3];
    jointSupportCross(a, b, c);
    // Compares |a×b|² with 1e-12·|a|²|b|², the squared sine against 1e-12, so axis lengths do not
    // matter. Example: a = (1,0,0), b = (1,1e-7,0) gives 1e-14, not above about 1e-12, so the axes
    // count as parallel.
    if (lengthSquared(c) > 1e-12 * lengthSquared(a) * lengthSquared(b))
        return true;
    ZkWarning(0, "%s: the axes must not be parallel; nothing changed.\n", where);
    return false;
}

bool checkPosition(const ZkReal v[3], const char *where)
{
    if (v && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))
        return true;
    ZkWarning(0, "%s: the position must be finite; nothing changed.\n", where);
    return false;
}

bool checkFinite(const char *where, std::initializer_list<ZkReal> values)
{
    return checkFiniteArray(where, values.begin(), static_cast<int>(values.size()));
}

bool checkFiniteArray(const char *where, const ZkReal *v, int n)
{
    // A null array counts as not finite; the loop stops at the first non-finite value, which gives
    // a single warning.
    bool finite = v != nullptr;
    for (int i = 0; finite && i < n; ++i)
        finite = std::isfinite(v[i]);
    if (!finite)
        ZkWarning(0, "%s: refused a value that is not finite; nothing changed.\n", where);
    return finite;
}

bool checkSlot(int slot, int count, const char *where)
{
    if (slot >= 0 && slot < count)
        return true;
    ZkWarning(0, "%s: invalid part slot %d; nothing changed.\n", where, slot);
    return false;
}

void setRecordPosition(LokdConstraintID record, const ZkReal position[3], const char *where)
{
    if (record && checkPosition(position, where))
        KdtConstraintSetPosition(record, position[0], position[1], position[2]);
}

void setRecordAxis(LokdConstraintID record, const ZkReal axis[3], const char *where)
{
    if (record && checkAxis(axis, where))
        KdtConstraintSetAxis(record, axis[0], axis[1], axis[2]);
}

namespace {

int *linearAxisReferenceField(LokdConstraintID record)
{
    if (!record)
        return nullptr;
    // Maps the record's type id to its int field; any other type, or no record, gives null, so a
    // set does nothing and a get answers -1.
    switch (KdtConstraintGetTypeId(record)) {
    case kLokdConstraintTypeBSJoint:
        return &reinterpret_cast<LokdBSJoint *>(record)->linearAxisReferencePartIndex;
    case kLokdConstraintTypeHinge:
        return &reinterpret_cast<LokdHinge *>(record)->linearAxisReferencePartIndex;
    case kLokdConstraintTypeHomokinetic:
        return &reinterpret_cast<LokdHomokinetic *>(record)->linearAxisReferencePartIndex;
    case kLokdConstraintTypeUniversal:
        return &reinterpret_cast<LokdUniversal *>(record)->linearAxisReferencePartIndex;
    default:
        return nullptr;
    }
}

} // namespace

void setLinearAxisReference(LokdConstraintID record, int index, const char *where)
{
    // The range is checked before the record, so a bad index warns even without one; a valid index
    // on an unsupported record type is dropped without a warning.
    if (index < -1 || index > 1) {
        ZkWarning(0, "%s: the index must be -1, 0 or 1; nothing changed.\n", where);
        return;
    }
    if (int *field = linearAxisReferenceField(record))
        *field = index;
}

int getLinearAxisReference(LokdConstraintID record)
{
    const int *field = linearAxisReferenceField(record);
    return field ? *field : -1;
}

void conePerpendicular(const ZkReal a[3], ZkReal out[3])
{
    static const ZkReal kY[3] = {0, 1, 0};
    static const ZkReal kZ[3] = {0, 0, 1};
    // The rule compares the signed components, so along -y (or -z) it picks
    // the world axis a lies on; the other world axis is crossed instead.
    const bool useY = a[2] > a[1];
    // Example: a = (1,0,0) gives useY false, so a×z = (0,-1,0).
    jointSupportCross(a, useY ? kY : kZ, out);
    const ZkReal aa = lengthSquared(a);
    // Falls back to the other world axis when the first cross is too short, e.g. a = (0,0,-1): a×z
    // = 0, so a×y = (1,0,0). The negated test also sends a NaN length to the fallback.
    if (!(lengthSquared(out) > 1e-12 * aa))
        jointSupportCross(a, useY ? kZ : kY, out);
    const ZkReal len = std::sqrt(lengthSquared(out));
    // A zero or non-finite result is left without normalising rather than divided by a zero or NaN
    // length.
    if (len > 0)
        for (int i = 0; i < 3; ++i)
            out[i] /= len;
}

} // namespace ZkJointSupport
} // namespace Zk
