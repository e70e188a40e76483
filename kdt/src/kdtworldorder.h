#ifndef KDTWORLDORDER_H
#define KDTWORLDORDER_H

#include "kdt/src/kdttypes.h"

// The orders of a world's enabled lists, which a step's results depend on:
// the partitioner seeds its islands from the enabled bodies in list order and
// walks each body's constraints in the order of its constraint list, so the
// rows reach the solver in that order, and a solver's rounding (and an
// iterative solver's sweeps) follow it. Enabling a constraint puts it at the
// head of the world's list and of each of its bodies' lists, enabling a body
// at the head of the enabled bodies: the orders are the history of the
// enablings. A snapshot that gives them back lets a restored run solve its
// rows in the order the uninterrupted run does.
//
// The orders are given as arrays of records that are compared, never read:
// an entry that is not (or no longer) an enabled member of the world is
// skipped. Records enabled but not given come first, in their present order
// (as if enabled last); the given ones follow in the order given, a record
// given twice taking its first place. Nothing is enabled or disabled, no
// result is touched. Memory for the sort that cannot be had: warning, level 0,
// and the order stays as it is (false).

// Relinks the world's enabled constraints in `order` (count entries) and each
// body's constraint list in the same relative order.
bool KdtWorldSetEnabledConstraintOrder(LokdWorldID world, const LokdConstraintID *order, int count);
// Relinks the world's enabled bodies in `order` (count entries).
bool KdtWorldSetEnabledBodyOrder(LokdWorldID world, LokdBody *const *order, int count);

#endif
