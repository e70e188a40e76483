#ifndef ZKFLUIDQUARTERFACES_H
#define ZKFLUIDQUARTERFACES_H

#include "api/foundation/zkvector3.h"

namespace Zk {

class FluidForceAccumulator;
class ZkFluidState;
class ZkPart;

// The drag of one flat face (a box's face, a cylinder's cap) of a rotating or
// partly wet shape, sampled at the centres of its four quarters K ± X ± Y.
// Each sample carries the area Q (m²) times its wet share: all of it when
// full, nothing when its band hP ± sc lies above the level, and the share
// (sc + L − hP) / 2sc of the band below the level L otherwise (u the up
// vector). A sample whose speed along the outward normal sigma·n (relative
// to the fluid's velocity A, m/s) exceeds 1e-7 m/s is pushed back by
// n · density · coefficient · E · v² · sigma, acting at the lever point
// K ± S·(X ± Y): S > 1 strengthens the torque that damps rotation. The
// part may be null (a geometry without part stands still).
void ZkFluidAddQuarterFaceDrag(FluidForceAccumulator &acc, const ZkFluidState *fluid, ZkPart *part,
                               const ZkVector3 &A, const ZkVector3 &u, bool full, const ZkVector3 &K,
                               const ZkVector3 &X, const ZkVector3 &Y, double S, double Q, double sc,
                               const ZkVector3 &n, double coefficient, double sigma);

} // namespace Zk

#endif
