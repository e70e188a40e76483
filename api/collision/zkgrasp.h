#ifndef ZKGRASP_H
#define ZKGRASP_H

#include <cfloat>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

namespace ZkGraphics {
class ZkVisualizer;
} // namespace ZkGraphics

class ZkDynamicsContact;
class ZkMaterial;
class ZkPart;

// How firmly a set of contacts holds a part. Every contact with friction
// gives the four edges of its linearised friction cone as wrenches (a force
// and its moment) in six-dimensional wrench space; the grasp quality is the
// radius of the largest ball around the origin inside the convex hull of
// those wrenches (computed with Qhull), 0 when the origin is not strictly
// inside. Forces are unit edge directions (no units), points in metres,
// angles in radians.
//
// Wrenches and hull facets only accumulate: every contact added stays, and
// every quality computation appends the facets it found, so getMinDistance
// answers over all computations so far. A new ZkGrasp starts afresh.
class ZkGrasp {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Force (3) then the application point, or the moment f x p when the
    // positions are not translated (3).
    struct Wrench {
        double w[6];
    };
    // A hull facet: its distance from the origin (positive inside) and its
    // outward unit normal.
    struct HullFacet {
        double distance;
        double normal[6];
    };

    ZkGrasp() {}
    ZkGrasp(const ZkGrasp &) = default;
    ZkGrasp &operator=(const ZkGrasp &) = default;

    // For each contact of part (contacts of other parts are skipped):
    // addContact with the side part occupies in the contact's pair.
    void addContacts(const ZkArray<ZkDynamicsContact *> &contacts, ZkPart *part, double frictionAngle);
    // The contact's normal (reversed for side 1, so that it points into the
    // grasped part), position, first tangent and penetration to addWrench.
    void addContact(const ZkDynamicsContact *contact, int side, double frictionAngle);
    // The four cone edges n cos(angle) +- t sin(angle), n cos(angle) +-
    // (t x n) sin(angle) at point, spread over +- distance along the other
    // tangent when contact distances are used and distance > 0. An angle
    // outside [0, pi/2), NaN included, becomes pi/4 (with a warning in the
    // debug configuration). Non-finite values are kept; the quality
    // computation refuses them.
    void addWrench(const ZkVector3 &n, const ZkVector3 &point, const ZkVector3 &t, double frictionAngle,
                   double distance);

    // The quality of the wrenches added so far, at most 2; 0 with fewer than
    // 4 wrenches, when no two forces can oppose each other, when the origin
    // is not strictly inside the hull, when Qhull fails, or (with a warning)
    // when a wrench is not finite. The visualizer is not used.
    double computeGraspQuality(ZkGraphics::ZkVisualizer *visualizer = nullptr);
    // The smallest facet distance found by the computations; the largest
    // double before any facet.
    double getMinDistance() const;

    // The cone half-angle of the contact material of two materials of the
    // frame's material table: asin(mu) / 2 for the scaled-box friction model
    // on the primary linear axis (mu taken in [0, 1]); otherwise 0 with an
    // information message.
    static double getFrictionConeAngleFromContactProperties(int material1, int material2);
    static double getFrictionConeAngleFromContactProperties(const ZkMaterial *material1,
                                                            const ZkMaterial *material2);

    // Spread the cone edges over the contact distance (default true).
    void setUseContactDistance(bool on) { mUseContactDistance = on; }
    bool getUseContactDistance() const { return mUseContactDistance; }
    // Keep application points and take moments about their centroid at
    // quality time (default true); false stores the moment at insertion.
    void setTranslateWrenchPosition(bool on) { mTranslateWrenchPosition = on; }
    bool getTranslateWrenchPosition() const { return mTranslateWrenchPosition; }
    // With centroid moments, divide every moment by the mean distance of the
    // points from the centroid (default false).
    void setNormalizeTorque(bool on) { mNormalizeTorque = on; }
    bool getNormalizeTorque() const { return mNormalizeTorque; }

    int getWrenchCount() const { return static_cast<int>(mWrenches.size()); }
    const Wrench &getWrench(int i) const { return mWrenches[static_cast<size_t>(i)]; }
    int getHullFacetCount() const { return static_cast<int>(mHullFacets.size()); }
    const HullFacet &getHullFacet(int i) const { return mHullFacets[static_cast<size_t>(i)]; }
    // The centroid of the application points at the last computation.
    const ZkVector3 &getCentroid() const { return mCentroid; }
    // The largest friction angle of the wrenches added (radians).
    double getMaxFrictionAngle() const { return mMaxFrictionAngle; }

private:
    // Some two forces can oppose each other: their largest angle plus the
    // largest friction angle reaches pi.
    bool passesNormalConeTest() const;

    bool mUseContactDistance = true;
    bool mTranslateWrenchPosition = true;
    bool mNormalizeTorque = false;
    ZkVector3 mCentroid;
    ZkArray<Wrench> mWrenches;
    ZkArray<HullFacet> mHullFacets;
    double mMaxFrictionAngle = 0;
};

} // namespace Zk

#endif
