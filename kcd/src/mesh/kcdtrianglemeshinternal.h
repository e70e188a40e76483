#ifndef KCDTRIANGLEMESHINTERNAL_H
#define KCDTRIANGLEMESHINTERNAL_H

#include "kcd/src/mesh/kcdtrianglemesh.h"

// Pieces the triangle mesh's source files share; not for other modules.

// The geometry as a triangle mesh; null, after error 3 with the context, for
// a null geometry or one of another type.
CxTriangleMesh *CxTriangleMeshFromGeometry(LokcGeometry *geometry, const char *context);
// Frees the tree, areas and flags: the mesh is no longer built.
void CxTriangleMeshDropBuild(CxTriangleMesh *mesh);
// The first triangle with a missing vertex or a coordinate that is not
// finite, -1 when there is none.
int CxTriangleMeshFindBadVertex(const CxTriangleMesh *mesh);
// Half extents, centre and radius of the local bounds of every corner.
void CxTriangleMeshUpdateLocalBounds(CxTriangleMesh *mesh);

#endif
