#ifndef KAMATH_H
#define KAMATH_H

// The engine's double-precision math kit: 3- and 4-vectors, quaternions, 3x3
// matrices and 4x4 rigid transforms as plain arrays (types in katypes.h).
//
// Conventions shared by the dynamics toolkit, the solver and the collision module:
// - matrices are row-major: element (r, c) of a KaMatrix3 is m[r*3 + c], of a
//   KaMatrix4 m[r*4 + c];
// - a KaMatrix4 rigid transform holds the rotation R in rows 0-2, columns 0-2, the
//   translation t in row 3, columns 0-2, and (0, 0, 0, 1) in column 3;
// - points and directions are row vectors: a local point p is p·R + t in the
//   parent frame, a local direction d is d·R, so row i of R is local axis i seen
//   from the parent;
// - a quaternion is a KaVector4 (w, x, y, z), w the scalar part; rotation
//   quaternions are unit length and no function renormalises them.
//
// Every function works on caller-owned arrays, allocates nothing and is safe
// from any thread. Only numerical warnings (level 12) and debug-configuration
// assertion reports are messages.

#include "kaglobals/include/katypes.h"
#include "kaglobals/include/kamathvector.h"
#include "kaglobals/include/kamathquaternion.h"
#include "kaglobals/include/kamathmatrix3.h"
#include "kaglobals/include/kamathmatrix4.h"
#include "kaglobals/include/kamathprint.h"

#endif
