#ifndef KDTKOR_ROWORDERING_H
#define KDTKOR_ROWORDERING_H

#include "kaglobals/include/katypes.h"

class MemoryHandler;
struct KdtKorInput;

// An order of the rows of a packed input that narrows the band of
// A = J M^-1 J^T. Two rows couple when their constraints share a body, so the
// band of a row reaches back to the first row, in the order, of any
// constraint that shares a body with its own. Packing order follows the
// order constraints were made in, which on a large contact island puts
// neighbours far apart (the 210-box pyramid: a band of 466 rows on average
// over 4 800). Reverse Cuthill-McKee over the graph of constraints (adjacent
// when they share a body), started from a pseudo-peripheral constraint of
// each connected group, numbers neighbours close together; its profile is
// what the factorisation's work follows.
//
// A constraint's rows stay together and in their order, with one exception
// that serves the pivoting solver: within a run of a few constraints in the
// new order, the rows that are not friction rows come first and the
// friction rows after them. A solve that holds every friction row at zero
// (the first solve of a contact island) then finds whole 4 x 4 tiles of held
// rows, which the factorisation can skip.
//
// The LCP solver never sees the order: a linear solver stores and factorises
// P A P^T and maps every vector it is handed in and out, so the forces are
// those of the packed order to rounding.

// Computes the order of the n rows of `input`: order[i] is the place of row
// i, row_at[p] the row at place p (both `padded` entries; the places from n
// on keep the padding rows where they are). Scratch comes from `memory`
// (given back through destroy_aligned). False, with order and row_at left
// as the identity, when there is nothing to reorder (fewer than 3
// constraints), the input is not consistent (a row of no constraint, a
// constraint over another's rows) or the memory handler gave no memory.
bool KdtKorOrderRows(const KdtKorInput *input, int n, int padded, MemoryHandler *memory, int *order, int *row_at);

// Constraints a run holds at most when the rows that are not friction rows
// are put before the friction rows (see above).
enum { kKdtKorOrderRunConstraints = 4 };

#endif
