#ifndef OBBDISJOINT_H
#define OBBDISJOINT_H

#include "kcd/src/frame/kcdmath.h"

// Separating-axis test of two oriented boxes A and B. `relative` holds B in
// A's frame: rows 0-2 are B's axes, row 3 is B's centre; a and b are the half
// extents (m). Returns 0 when the boxes overlap, otherwise the number of the
// first axis found to separate them: 1-3 A's axes, 4-6 B's axes, 7-15 the
// cross products A_i x B_j (i outer, j inner), or 16 when their bounding
// spheres are already apart (2 (|a|^2 + |b|^2) < |t|^2). The rotation terms
// are widened a little (rounded to single precision, plus 1e-6) so that
// near-parallel axes do not separate touching boxes by rounding. Allocates
// nothing, reports nothing.
int OBBDisjoint(const lsTransform &relative, const lsVec3 &a, const lsVec3 &b);

#endif
