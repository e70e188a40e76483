#ifndef KATYPES_H
#define KATYPES_H

// Engine real and array types. Matrices are row-major; a KaMatrix4 used as a
// rigid transform holds the rotation in rows 0-2 and the translation in row 3,
// and points are row vectors (p' = p·R + t). Quaternions are KaVector4 (w, x, y, z).
typedef double KaReal;
typedef KaReal KaVector3[3];
typedef KaReal KaVector4[4];
typedef KaReal KaMatrix3[9];
typedef KaReal KaMatrix4[16];

#endif
