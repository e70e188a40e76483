#ifndef MESHMESHPLANARIZE_H
#define MESHMESHPLANARIZE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// The last step of the pair test of two small triangle meshes: the few
// contacts found (at most 4) get one normal and one separation, those of the
// plane through them, so that a small mesh resting on another is supported
// evenly. Model A is the pair's first mesh, placed by TA; model B the second,
// placed by TB (both built).
//  - No contact: 0. One or two contacts: their normals are normalised; 1.
//  - Otherwise the plane's normal s is the signed sum of the cross products
//    c_i = (p_(i+2) - p_i) x (p_(i+1) - p_i), i = 0 .. count - 2 (indices mod
//    count), each taken with the sign of its dot product with the longest
//    one, normalised, and turned to point from B towards A (from B's centre
//    towards A's, the centres of the meshes' local bounds placed in the
//    world). When no c_i is longer than 1e-7 (squared 1e-14) the contacts
//    are collinear or coincident and span no plane: they keep their own
//    normals, normalised, and separations; 1.
//  - With m the mean contact position, B is probed from m - 0.1 s to
//    m + 0.9 s and A from m + 0.1 s to m - 0.9 s (the meshes' line-segment
//    queries); with dB and dA the distances to the hits (0 for a miss), the
//    separation is -(dA + dB - 0.2), or 0 when that is positive (m). The
//    0.2 is the single-precision constant 0.20000000298023224, so faces
//    that just touch get 0.
//  - Every contact gets s and that separation; 1.
int planarizeSmallMeshContacts(LokcIntersectResult *result, LokcModel *modelA, LokcModel *modelB,
                               const lsTransform &TA, const lsTransform &TB);

#endif
