#ifndef LINESEGMENT_H
#define LINESEGMENT_H

#include "kaglobals/include/katypes.h"

// Closest points of lines and segments, and the routines that put contact
// points on a circular face: the convex, capsule and cylinder pair tests share
// them. Points are three KaReal (metres); nothing here allocates or reports a
// message, except the debug configuration's checks named below.
//
// Two segments ab and cd count as parallel when
//   |b - a|^2 |d - c|^2 - ((b - a) . (d - c))^2 < 0.1,
// an absolute threshold (m^4) that does not scale with the segments' length:
// short segments are treated as parallel whatever their angle.

// The closest parameters of the lines a + s (b - a) and c + t (d - c). With
// parallel lines (above) s = 0.5 and *parallel is true. Returns the distance
// between the two line points at s and t. The debug configuration checks that
// neither segment is a point ("a[0] != b[0] || a[1] != b[1] || a[2] != b[2]",
// "c[0] != d[0] || c[1] != d[1] || c[2] != d[2]"); the release configuration
// takes t = 0 for a point cd and divides by nothing zero.
KaReal cnvLineLineClosest(const KaReal a[3], const KaReal b[3], const KaReal c[3], const KaReal d[3], KaReal *s,
                          KaReal *t, bool *parallel);

// The closest points P on ab and Q on cd and their distance (m). *count is 1
// for one closest pair. For parallel segments (above) *count is 2 and P, Q are
// the two ends of the overlap of their projections on ab's direction (P the
// one with the smaller parameter), 1 when the projections meet in one point
// and 0 when they do not overlap; the distance is then the distance of the
// two lines, measured from ab's midpoint.
KaReal cnvSegmentSegmentClosest(const KaReal a[3], const KaReal b[3], const KaReal c[3], const KaReal d[3],
                                KaReal P[3], KaReal Q[3], bool *parallel, int *count);

// The point of segment ab closest to p, and its distance (m). The debug
// configuration checks a != b ("a[0] != b[0] || a[1] != b[1] || a[2] != b[2]");
// for a == b the closest point is a.
KaReal cnvPointSegmentClosest(const KaReal p[3], const KaReal a[3], const KaReal b[3], KaReal closest[3]);

// ---- A polygon against a disc ----
// The disc lies in the plane z = 0, centred at the origin; the polygon's
// points are given in that frame.

// True when the origin lies inside the polygon's projection on the x-y plane
// (crossing count of the edges with y = 0 on the positive x axis).
bool cnvOriginInPolygon(int count, const KaVector3 *points);

// normal = (b - a) x (c - a), not normalised; *offset = normal . a.
void cnvPlaneFromPoints(const KaReal a[3], const KaReal b[3], const KaReal c[3], KaReal normal[3], KaReal *offset);

// The mean of the points; the origin for no point.
void cnvCentroid(int count, const KaVector3 *points, KaReal centre[3]);

// Clips segment[0]-segment[1] to the disc of the radius in x and y, carrying z
// along linearly. Returns false when it misses the disc (also when its x-y
// extent has squared length below 0.0001). On a hit the ends outside are moved
// onto the rim and moved[0], moved[1] say which.
bool cnvClipSegmentToDisc(KaReal radius, KaVector3 segment[2], bool moved[2]);

// Contact points of a convex polygon (count points, in order) and the disc:
// the polygon's edges clipped to the disc (at most `capacity` points), then
// rim points where the polygon covers part of the rim: two or one for a single
// chord, four for a polygon that covers the whole disc. Rim points take their
// z from the polygon's plane and are not made when that plane is within
// 0.0001 of vertical (|normal z| of the plane through the first, second and
// last points). No point is written past `capacity`. Below three points
// nothing is done and *contactCount is left alone. Returns whether any point
// was made.
bool cnvPolygonDiscContacts(const KaVector3 *points, int count, KaReal radius, int capacity, KaVector3 *contacts,
                            int *contactCount);

#endif
