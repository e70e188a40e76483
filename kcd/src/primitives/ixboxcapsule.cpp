#include "kcd/src/primitives/ixboxcapsule.h"

#include <algorithm>
#include <cmath>

#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdpathintersect.h"
#include "kcd/src/primitives/ixboxcylinder.h"
#include "kcd/src/primitives/ixboxsphere.h"
#include "kcd/src/primitives/ixcapsulesphere.h"
#include "kcd/src/primitives/ixreducecontacts.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/ixsafetime.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"

namespace {

const char kBoxCapsuleContext[] = "BoxCapsule";

// The parameter range [s0, s1] of the line p + s n (n unit) inside the box of
// half extents r about the origin; false when the line misses it.
bool boxChord(const lsVec3 &p, const lsVec3 &n, const lsVec3 &r, double &s0, double &s1)
{
    s0 = -1e300;
    s1 = 1e300;
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(n[k]) < 1e-12) {
            if (std::fabs(p[k]) > r[k])
                return false;
            continue;
        }
        double a = (-r[k] - p[k]) / n[k], b = (r[k] - p[k]) / n[k];
        if (a > b)
            std::swap(a, b);
        // std::fmax and std::fmin without the library calls (a and b are
        // finite: |n[k]| >= 1e-12).
        s0 = a > s0 ? a : s0;
        s1 = b < s1 ? b : s1;
    }
    return s0 <= s1;
}

// The largest s with p + s n (n unit) inside the ball of radius r about q;
// false when the line misses it.
bool ballExit(const lsVec3 &p, const lsVec3 &n, const lsVec3 &q, double r, double &s)
{
    const lsVec3 w = p - q;
    const double b = w.dot(n), disc = b * b - (w.square_norm() - r * r);
    if (disc < 0)
        return false;
    s = -b + std::sqrt(disc);
    return true;
}

// The largest s with p + s n (n unit) inside the capsule of radius r about
// the segment from c - h a to c + h a (a unit), for lines of one direction n
// through several points p: what depends on n alone is taken once.
struct CapsuleExit {
    const lsVec3 &n, &c, &a;
    double r, h;
    lsVec3 np; // n less its part along the axis
    double A, na;

    CapsuleExit(const lsVec3 &nn, const lsVec3 &cc, const lsVec3 &aa, double rr, double hh)
        : n(nn), c(cc), a(aa), r(rr), h(hh), np(nn - aa * nn.dot(aa)), A(np.square_norm()), na(nn.dot(aa))
    {
    }

    // False when the line through p misses the capsule.
    bool operator()(const lsVec3 &p, double &s) const
    {
        bool found = false;
        s = 0;
        // The side: the line's distance from the axis below r, within the
        // segment's span along the axis.
        const lsVec3 w = p - c;
        const lsVec3 wp = w - a * w.dot(a);
        const double B = wp.dot(np), C = wp.square_norm() - r * r;
        if (A > 1e-24) {
            const double disc = B * B - A * C;
            if (disc >= 0) {
                const double root = std::sqrt(disc);
                const double hi = (-B + root) / A;
                // The span along the axis, |(w + s n) . a| <= h, as s bounds.
                const double wa = w.dot(a);
                // Where the line leaves the infinite cylinder of radius r
                // within the span, it leaves the capsule (which that cylinder
                // holds): the end spheres cannot reach farther.
                if (std::fabs(wa + hi * na) <= h) {
                    s = hi;
                    return true;
                }
                double t0 = (-B - root) / A, t1 = hi;
                if (std::fabs(na) > 1e-12) {
                    double u0 = (-h - wa) / na, u1 = (h - wa) / na;
                    if (u0 > u1)
                        std::swap(u0, u1);
                    t0 = std::fmax(t0, u0);
                    t1 = std::fmin(t1, u1);
                } else if (std::fabs(wa) > h) {
                    t1 = t0 - 1;
                }
                if (t0 <= t1) {
                    s = t1;
                    found = true;
                }
            }
        }
        double e = 0;
        for (int end = -1; end <= 1; end += 2)
            if (ballExit(p, n, c + a * (end * h), r, e) && (!found || e > s)) {
                s = e;
                found = true;
            }
        return found;
    }
};

} // namespace

int BoxCapsuleEndSphereContacts(LokcContact contacts[2], double tolerance, const lsVec3 &halfExtents, double r,
                                double h, const lsTransform &T)
{
    const lsVec3 c = T.translation(), a = T.axis(2);
    int kept = 0;
    for (int e = 0; e < 2; ++e) {
        const lsVec3 end = e == 0 ? c - a * h : c + a * h;
        LokcContact &contact = contacts[kept];
        double separation;
        short dims;
        if (!OverlapOBBSphere(separation, contact.normal, contact.position, dims, tolerance, halfExtents, r, end))
            continue;
        const double along = (contact.position - end).dot(a);
        if (e == 0 ? along > tolerance : along < -tolerance)
            continue;
        contact.separation = separation;
        contact.dims = static_cast<uint16_t>(dims);
        contact.index1 = 0;
        contact.index2 = e == 0 ? -1 : 1;
        contact.model1 = contact.model2 = nullptr;
        ++kept;
    }
    return kept;
}

bool BoxCapsuleCoreContacts(double &separation, lsVec3 &normal, double &offset, lsVec3 *&cursor, double tolerance,
                            const lsVec3 &halfExtents, double r, double h, const lsTransform &T, int tags[])
{
    lsVec3 *const start = cursor;
    const bool appended = OverlapOBBCyl(&separation, &normal, &offset, &cursor, tolerance, halfExtents, r, h, T);
    for (lsVec3 *p = start; p < cursor; ++p)
        tags[p - start] = 0;
    return appended;
}

int LokcBoxCapsuleIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcIntersectResultClear(result);
    if (!LokcPairHasTransforms(pair, result, true, true))
        return 0;
    const lsTransform &T1 = *lsTransformFromMatrix(pair->model1->mGlobalTM);
    const lsTransform &T2 = *lsTransformFromMatrix(pair->model2->mGlobalTM);
    const KaReal *radii = LokcBoxGetRadii(pair->model1->mGeometry);
    const lsVec3 halfExtents(radii[0], radii[1], radii[2]);
    LokcGeometry *capsule = pair->model2->mGeometry;
    const double r = LokcCapsuleGetRadius(capsule), h = LokcCapsuleGetHalfLength(capsule);
    const double tolerance = LokcPairTolerance(pair);
    lsTransform T;
    T.multiply(T2, T1);

    LokcContact ends[2];
    const int k = BoxCapsuleEndSphereContacts(ends, tolerance, halfExtents, r, h, T);
    // The core's points (at most 36 from the box-cylinder test).
    lsVec3 points[kLokcBoxCapsuleMaxContacts];
    int tags[kLokcBoxCapsuleMaxContacts];
    lsVec3 *cursor = points;
    double O = 0, Q = 0;
    lsVec3 n(0, 0, 0);
    bool core = false;
    if (k < 2)
        core = BoxCapsuleCoreContacts(O, n, Q, cursor, tolerance, halfExtents, r, h, T, tags);
    if (k == 0 && !core)
        return 0;
    int wanted;
    if (!LokcPairTouchWantsContacts(pair, result, kBoxCapsuleContext, &wanted))
        return 1;

    // The box's feature: the normal's components below 0.0001 (signed); the
    // capsule's from the normal's angle with its axis.
    int boxDimension = 0;
    for (int i = 0; i < 3; ++i)
        boxDimension += n[i] < 0.0001;
    const double g = n.dot(T.axis(2)) * n.dot(T.axis(2));
    const int capsuleDimension = g > 0.999999 ? 2 : (g < 1e-6 ? 3 : 1);
    const uint16_t dims = static_cast<uint16_t>(boxDimension | capsuleDimension << 8);

    LokcContact contacts[kLokcBoxCapsuleMaxContacts];
    int count = 0;
    for (int i = 0; i < k; ++i) {
        LokcContact &contact = contacts[count++];
        contact = ends[i];
        T1.transformPoint(ends[i].position, contact.position);
        T1.transformVector(ends[i].normal, contact.normal);
        if (core)
            contact.dims = dims;
    }
    if (core)
        T1.transformVector(n, result->normal);
    else
        result->normal = contacts[0].normal;
    // The core's points a hundredth of the overlap deep, each at least as
    // deep as it lies inside the box or the capsule (whose end spheres reach
    // beyond the core's support plane); a core too thin along n for any (a
    // needle through the box) gives all of them with the overlap's depth.
    const double keepBelow = 0.01 * O;
    auto keep = [&](const lsVec3 &p, double separation) {
        LokcContact &contact = contacts[count++];
        T1.transformPoint(p, contact.position);
        contact.dims = dims;
        contact.separation = separation;
        contact.index1 = 0;
        contact.index2 = tags[&p - points];
        contact.normal = result->normal;
    };
    const int ofCore = count;
    const lsVec3 centre = T.translation(), axis = T.axis(2);
    const CapsuleExit capsuleExit(n, centre, axis, r, h);
    for (const lsVec3 *p = points; p < cursor && count < kLokcBoxCapsuleMaxContacts; ++p) {
        const double sigma = p->dot(n) - Q;
        if (!(sigma < keepBelow))
            continue;
        // The separation along the contact's own normal: the deeper of the
        // point's depth under the core's support plane and the overlap of
        // the two shapes on the line through it along n (the box moved
        // along n frees that line once its entry into the box, s0, passes
        // the capsule's exit). The line sees the end spheres, which reach
        // beyond the core's plane; and it is at least as deep as the point
        // lies in either shape, whose nearest surface may lie along another
        // direction, a depth the normal does not push out.
        double s0, s1, exit = 0;
        if (boxChord(*p, n, halfExtents, s0, s1) && capsuleExit(*p, exit) && exit > s0) {
            const double along = s0 - exit;
            keep(*p, along < sigma || sigma != sigma ? along : sigma); // std::fmin without the call
            continue;
        }
        // A line that misses either shape: the point's depth in the deeper.
        const double inBox = std::fmin(halfExtents.x - std::fabs(p->x),
                                       std::fmin(halfExtents.y - std::fabs(p->y), halfExtents.z - std::fabs(p->z)));
        const double inside = std::fmax(inBox, LokcDepthInCapsule(*p, centre, axis, r, h));
        keep(*p, -inside < sigma ? -inside : sigma);
    }
    if (count == ofCore && O < -1e-12 * (T.translation().norm() + halfExtents.norm() + r + h))
        for (const lsVec3 *p = points; p < cursor && count < kLokcBoxCapsuleMaxContacts; ++p)
            keep(*p, O);
    if (count == 0) {
        LokcIntersectResultClear(result);
        return 0;
    }
    return LokcReduceLocalContacts(result, contacts, count);
}

int LokcBoxCapsuleSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result)
{
    const KaReal *radii = LokcBoxGetRadii(LokcModelGetGeometry(pair->model1));
    LokcGeometry *capsule = LokcModelGetGeometry(pair->model2);
    const KaReal r = LokcCapsuleGetRadius(capsule);
    const KaVector3 boxExtents = {radii[0], radii[1], radii[2]};
    const KaVector3 capsuleBox = {r, r, LokcCapsuleGetHalfLength(capsule) + r};
    return LokcGenericSafeTime(pair, timeStep, boxExtents, capsuleBox, result);
}

int LokcBoxCapsuleRegister(void)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcBoxCapsuleIntersect;
    interactions.pathIntersectFn = LokcPathIntersectBySafeTime;
    interactions.safetimeFn = LokcBoxCapsuleSafeTime;
    LokcInteractionTableSetElement(LokcBoxGetTypeId(), LokcCapsuleGetTypeId(), &interactions, nullptr);
    return 1;
}
