#ifndef CXCONVEXOBJ_H
#define CXCONVEXOBJ_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdgeometry.h"

// The OBJ point-set format of convex meshes: a text file of lines.
//   "v x y z"    a vertex: the letter v, one space, three numbers separated by
//                spaces (metres before scaling)
//   "g convex"   the group line (written; ignored when read)
//   "f i j k ... " a face: the one-based numbers of vertex lines, each
//                followed by one space (written; ignored when read)
// Any other line is ignored when read (comments, "vn", "vt", a "v" followed
// by a tab, ...). Lines are read 198 characters at a time: a longer line is
// read in pieces, each taken as a line of its own. A CR before the line end
// reads like the line end alone.

// Reads the points of an OBJ point-set file found through the data-file
// search path, multiplies every coordinate by `scale` and returns the Convex
// geometry of their hull with the fatness (m) and Qhull's option text
// `*options` (null: the default options), or null with a warning at level 0:
//   "LokcuConvexMeshCreateHullFromObj: Can not open file '%s'.\n" (also for
//       a null or empty path);
//   "LokcuConvexMeshCreateHullFromObj: '%s' is not a regular file.\n" (a
//       directory, a device such as /dev/zero);
//   "LokcuConvexMeshCreateHullFromObj: Vertex incomplete." (a vertex line
//       whose first three pieces are not all numbers);
//   "LokcuConvexMeshCreateHullFromObj: Vertex coordinate is not finite.\n"
//       (nan, inf, or a coordinate that overflows once scaled);
//   "LokcuConvexMeshCreateHullFromObj: File changed while it was read.\n"
//       (the second pass found another number of vertex lines than the
//       first);
//   "LokcuConvexMeshCreateHullFromObj: Out of memory.\n";
//   or the hull's own warning (fewer than four points, all on a plane, ...).
// Pieces after the third of a vertex line are ignored. `unused` is not read.
// Nothing stays open or allocated on any path.
LokcGeometry *LokcuConvexMeshCreateHullFromObj(const char *path, KaReal scale, int unused, KaReal fatness,
                                              const char *const *options);

// Writes the geometry's polyhedron as an OBJ point-set file: one "v" line per
// corner of every polygon (a vertex shared by several polygons is written
// once for each; coordinates rounded to single precision, "%g"), "g convex",
// then one "f" line per polygon with its corners in loop order. Returns 1, or
// 0 with a warning at level 0: "LokcuConvexMeshWriteToObj: The geometry is not
// a convex mesh.\n" (null, or another type), "LokcuConvexMeshWriteToObj: Can not open file
// '%s'.\n", or "LokcuConvexMeshWriteToObj: The geometry has no polygons.\n"
// (a point or segment polyhedron), or "LokcuConvexMeshWriteToObj: Out of
// memory.\n".
int LokcuConvexMeshWriteToObj(const char *path, LokcGeometry *geometry);

#endif
