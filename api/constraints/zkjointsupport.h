#ifndef ZKJOINTSUPPORT_H
#define ZKJOINTSUPPORT_H

#include <initializer_list>

#include "api/foundation/zkreal.h"
#include "kaglobals/include/kapool.h"
#include "kdt/src/kdtconstraint.h"

// What the joint classes share below the constraint base: taking their record
// from the frame's constraint pool, the tables that map a record row to its
// friction slot, and the argument checks of their own setters.
namespace Zk {
namespace ZkJointSupport {

typedef LokdConstraintID (*RecordCreator)(LokPool *pool);

// A record of the creator's type from the frame's constraint pool (the frame is
// created on first use), or null when the pool cannot supply one. The
// constraint base reports a joint built without a record; every operation of
// such a joint then changes nothing and its getters return 0.
LokdConstraintID createRecord(RecordCreator creator);

// One line of a joint's friction table: record row -> friction slot (0-2 the
// linear axes, 3-5 the angular ones).
struct FrictionSlot {
    int row;
    int slot;
};

// The slot of row in the table; false (slot untouched) when the row has none.
bool findFrictionSlot(std::initializer_list<FrictionSlot> table, int row, int &slot);

// True when v is not null and its three components are finite and not all
// zero. Otherwise the warning "<where>: the axis must be finite and not zero;
// nothing changed.\n" and false.
bool checkAxis(const ZkReal v[3], const char *where);
// True when the two axes (already checked with checkAxis) are not parallel:
// |a x b| above 1e-6 |a| |b|. Otherwise the warning "<where>: the axes must not
// be parallel; nothing changed.\n" and false.
bool checkNotParallel(const ZkReal a[3], const ZkReal b[3], const char *where);
// True when v is not null and its components are finite. Otherwise the warning
// "<where>: the position must be finite; nothing changed.\n" and false.
bool checkPosition(const ZkReal v[3], const char *where);
// True when every value is finite. Otherwise the warning "<where>: refused a
// value that is not finite; nothing changed.\n" and false.
bool checkFinite(const char *where, std::initializer_list<ZkReal> values);
// checkFinite over the n values of v; a null v is refused with the same text.
bool checkFiniteArray(const char *where, const ZkReal *v, int n);

// True when slot lies in 0..count - 1; otherwise the warning "<where>: invalid
// part slot %d; nothing changed.\n" and false.
bool checkSlot(int slot, int count, const char *where);

// KdtConstraintSetPosition (the world point of slots 0 and 1) after
// checkPosition; nothing for a null record.
void setRecordPosition(LokdConstraintID record, const ZkReal position[3], const char *where);
// KdtConstraintSetAxis (one world axis for the record's slots) after
// checkAxis; nothing for a null record.
void setRecordAxis(LokdConstraintID record, const ZkReal axis[3], const char *where);

// The linear-axis reference of the records that have one (ball and socket,
// hinge, homokinetic, universal): -1 the point rows run along the world axes,
// 0 or 1 along the axes of that slot's attachment frame. The setter refuses
// another value with the warning "<where>: the index must be -1, 0 or 1;
// nothing changed.\n"; a null record changes nothing and reads -1.
void setLinearAxisReference(LokdConstraintID record, int index, const char *where);
int getLinearAxisReference(LokdConstraintID record);

// The perpendicular a cone gives to its axis a: a x (0, 1, 0) when
// a.z > a.y, else a x (0, 0, 1), normalised. Where that rule yields the zero
// vector (a along -y or -z) the other cross product is taken, so that every
// non-zero axis gets a unit perpendicular.
void conePerpendicular(const ZkReal a[3], ZkReal out[3]);

} // namespace ZkJointSupport
} // namespace Zk

#endif
