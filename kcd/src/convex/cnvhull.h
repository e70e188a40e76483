#ifndef CNVHULL_H
#define CNVHULL_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/convex/cnvcreate.h"

// Convex hulls of point sets, built with the Qhull library.
//
// How Qhull is used: the system's reentrant libqhull_r is linked into both
// libraries (it is not rebuilt). Each hull runs in a Qhull session of its own
// (kaqhull.h): one qhT state per hull and no process-wide Qhull state, so
// hulls may be built on several threads at once. Qhull's error exit (a
// longjmp) is caught where Qhull is called. Its error file is a memory
// stream, and it gets no output file: Qhull's errors and warnings (message
// codes 6000 to 7999) become warnings at level 0 (KaWarning, the channel the
// class layer's ZkWarning reaches), everything else it prints is dropped, and
// nothing goes to standard output or standard error. Qhull never ends the
// process: a Qhull failure gives the exit-code warning below and null. Qhull's
// own allocations go through malloc and free, not through the memory hooks
// (the system library cannot be given ours); the polyhedron's arrays and the
// temporaries of the conversion do go through the hooks.
//
// Options reach Qhull as given, but only these are accepted, each as one word
// separated by blanks:
//   Qs Qx Qc Qi Qt Qv Qw    Qhull's search, merge and output-shape options
//   QJ QJn                  joggle the input (n: the joggle, metres)
//   Cn An En Wn Rn          precision options with a number (C-0, A-0.99, ...)
//   Pp Tc Tv                no precision warnings; check; verify
// Anything else is refused with a warning and null: options that read or write
// files (TI, TO), send messages elsewhere (Tz), change the dimension or the
// meaning of the input (d, v, H, Qb, QB, ...) or ask for printed output.

// The largest |coordinate| a hull accepts, in metres: beyond it Qhull's
// products of three coordinates would overflow.
const KaReal kCnvHullMaxCoordinate = 1e100;

// The convex polyhedron of the hull of `count` points (count x 3 KaReal,
// x0 y0 z0 x1 ..., metres), or null. The points stay the caller's and are not
// changed. `options` is Qhull's option text, "Qs" when null; other text
// replaces "Qs" entirely (the command is "qhull " + options). `normalMode` is
// the corner-normal mode: 1, the only one, gives every corner its facet's
// normal; any other value counts as 1.
//
// One vertex per Qhull vertex and one facet per Qhull facet, in Qhull's order
// (which depends on Qhull's version); every facet's corners turn clockwise
// about its outward normal; each vertex lists its neighbours (ordered by
// cnvSortVertexRings) and its facets.
//
// Null with a warning (level 0) when: points is null, count < 4, a coordinate
// is not finite or exceeds kCnvHullMaxCoordinate, an option is refused, Qhull
// fails ("cnvComputeHull: qhull terminated with errorcode %d\n", after Qhull's
// own messages: too few distinct points, all points on one plane or line),
// Qhull's facets do not close into corner loops, or memory runs out.
CnvPolyhedron *cnvComputeHull(int count, const KaReal *points, int normalMode, const char *options);

// True when every word of `options` is in the accepted set above (null and
// blank texts are accepted). When not, stores the first refused word, cut to
// `size` - 1 characters, in `refused` (when not null).
bool cnvHullOptionsAccepted(const char *options, char *refused, int size);

#endif
