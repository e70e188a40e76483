#ifndef KAASE_H
#define KAASE_H

#include "kaglobals/include/katypes.h"

// Reader of ASE text mesh files (the ASCII scene export of 3D modelling
// packages). All geometric objects of a file are concatenated into one
// object: one vertex array and one face array, with face and vertex normals,
// texture coordinates and materials.
//
// The file is taken as outside input: every index in it (vertex, face,
// texture vertex, material, sub-material) is checked before anything is
// written, and a count that is negative, overflows, or declares more entries
// than the file's size could hold fails the load. Entries declared but never
// filled are zero. Lines end in LF or CRLF; lines longer than 1023
// characters are read in pieces.

// Texture coordinates (u, v).
typedef KaReal KaASEUV[2];

struct KaASEFace {
    int a, b, c;              // vertex indices into the whole vertex array
    KaVector3 normal;         // face normal
    KaVector3 vertexNormals[3]; // normals at a, b, c
    KaASEUV uv[3];            // texture coordinates at a, b, c
    int materialRef;          // "*MATERIAL_REF" of its object, as in the file
    int subMaterialId;        // "*MESH_MTLID", as in the file
};

enum { kKaASEBitmapNameSize = 256 };

struct KaASESubMaterial {
    int hasBitmap;
    float ambient[4];  // r, g, b, 0
    float diffuse[4];  // r, g, b, 1
    float specular[4]; // r, g, b, 1
    char bitmap[kKaASEBitmapNameSize]; // diffuse map file name, terminated
};

struct KaASEMaterial {
    int subMaterialCount;
    KaASESubMaterial *subMaterials; // at least subMaterialCount entries
};

struct KaASEObject {
    int loaded; // 1 after a successful load
    int vertexCount;
    int faceCount;
    int textureVertexCount;
    int materialCount;
    KaVector3 *vertices;      // scaled positions, metres once scaled
    KaASEFace *faces;
    KaASEUV *textureVertices;
    KaASEMaterial *materials;
};

// Reads `path`, found along the data-file search path, with every vertex
// scaled by (scaleX, scaleY, scaleZ). Returns a new object (free it with
// KaASEObjectFree) or null. Failures warn at level 0: a scale that is not
// finite, a null or empty path or a file that does not open
// ("KaASEObjectLoad: Could not open file '<path>'."), a path that is not a
// regular file (a directory, a device), a vertex that is not finite once
// scaled, an index outside
// the counts declared before it, a bad count or an incomplete face-normal
// group (naming the file and line), memory running out. Lines that do not
// parse are ignored. The face's material reference and sub-material id are
// copied unchecked: compare them with the counts before use. The debug
// configuration reports a successful load at info level 0.
KaASEObject *KaASEObjectLoad(const char *path, KaReal scaleX, KaReal scaleY, KaReal scaleZ);

// Frees the vertex, face and texture-vertex arrays, each material's
// sub-material array, the material array and the object. Null does nothing.
void KaASEObjectFree(KaASEObject *object);

#endif
