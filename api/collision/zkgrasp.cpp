#include "api/collision/zkgrasp.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <libqhull_r/libqhull_r.h>

#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkdynamicscontact.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkframe.h"
#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kaqhull.h"

namespace Zk {

namespace {

const double kGraspPi = 3.141592653589793;
const double kHalfPi = 1.5707963267948966;
const double kQuarterPi = 0.7853981633974483;

// a x b.
void graspCross(const double a[3], const double b[3], double out[3])
{
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// The facets of a finished hull, read inside the session's guard: no C++
// object with a destructor lives here (Qhull leaves through longjmp).
struct FacetRead {
    int capacity;
    int count;
    double *facets; // per facet: offset, then the six normal components
};

void readFacets(qhT *qh, void *context)
{
    FacetRead *r = static_cast<FacetRead *>(context);
    facetT *facet;
    FORALLfacets {
        if (r->count >= r->capacity || !facet->normal)
            continue;
        double *out = r->facets + 7 * r->count;
        out[0] = facet->offset;
        for (int k = 0; k < 6; ++k)
            out[1 + k] = facet->normal[k];
        ++r->count;
    }
}

} // namespace

// ---- Wrenches ----

void ZkGrasp::addContacts(const ZkArray<ZkDynamicsContact *> &contacts, ZkPart *part, double frictionAngle)
{
    for (size_t i = 0; i < contacts.size(); ++i) {
        const ZkDynamicsContact *contact = contacts[i];
        if (!contact)
            continue;
        ZkPart *first = nullptr, *second = nullptr;
        contact->getPartPair(&first, &second);
        if (part == second)
            addContact(contact, 1, frictionAngle);
        else if (part == first)
            addContact(contact, 0, frictionAngle);
    }
}

void ZkGrasp::addContact(const ZkDynamicsContact *contact, int side, double frictionAngle)
{
    if (!contact)
        return;
    ZkVector3 n = contact->getNormal();
    if (side == 1)
        n = -n;
    const ZkVector3 point = contact->getPosition();
    ZkVector3 t, other;
    n.computeOrthogonalAxes(t, other);
    addWrench(n, point, t, frictionAngle, contact->getPenetration());
}

void ZkGrasp::addWrench(const ZkVector3 &n, const ZkVector3 &point, const ZkVector3 &t, double frictionAngle,
                        double distance)
{
    // Written so that NaN takes the default too.
    if (!(frictionAngle >= 0 && frictionAngle < kHalfPi)) {
#ifdef ZK_DEBUG
        ZkWarning(0, "ZkGrasp::addWrench: must have 0 <= frictionAngle < PI/2, frictionAngle reset to PI/4.");
#endif
        frictionAngle = kQuarterPi;
    }
    const double c = std::cos(frictionAngle), s = std::sin(frictionAngle);
    // q = t x n completes the contact frame.
    const double ta[3] = {t[0], t[1], t[2]}, na[3] = {n[0], n[1], n[2]};
    double q[3];
    graspCross(ta, na, q);
    if (frictionAngle > mMaxFrictionAngle)
        mMaxFrictionAngle = frictionAngle;

    // The edges n c + t s, n c - t s, n c + q s, n c - q s; with a contact
    // distance each sits at the point displaced along the other tangent, so
    // that the edges of one contact also resist a twist about its normal.
    const bool spread = mUseContactDistance && distance > 0;
    const double sign[4] = {1, -1, 1, -1};
    for (int e = 0; e < 4; ++e) {
        const bool alongT = e < 2;
        Wrench w;
        double p[3];
        for (int k = 0; k < 3; ++k) {
            const double tangent = alongT ? t[k] : q[k];
            const double displacement = alongT ? q[k] : t[k];
            w.w[k] = n[k] * c + sign[e] * tangent * s;
            p[k] = point[k] + (spread ? sign[e] * distance * displacement : 0.0);
        }
        if (mTranslateWrenchPosition) {
            for (int k = 0; k < 3; ++k)
                w.w[3 + k] = p[k];
        } else {
            graspCross(w.w, p, w.w + 3);
        }
        mWrenches.push_back(w);
    }
}

// ---- Quality ----

bool ZkGrasp::passesNormalConeTest() const
{
    // The widest angle between two forces: acos of their smallest dot
    // product (the forces are unit vectors).
    double m = 1;
    const size_t n = mWrenches.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const double *a = mWrenches[i].w, *b = mWrenches[j].w;
            const double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
            if (d < m)
                m = d;
        }
    double angle;
    if (m >= 0.9999999)
        angle = 0;
    else if (m <= -0.9999999)
        angle = kGraspPi;
    else
        angle = std::acos(m);
    return angle + mMaxFrictionAngle >= kGraspPi;
}

double ZkGrasp::computeGraspQuality(ZkGraphics::ZkVisualizer *)
{
    const size_t count = mWrenches.size();
    if (count < 4)
        return 0;
    for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < 6; ++k)
            if (!std::isfinite(mWrenches[i].w[k])) {
                ZkWarning(0, "ZkGrasp::computeGraspQuality: wrench %d is not finite, quality 0.\n",
                          static_cast<int>(i));
                return 0;
            }
    if (!passesNormalConeTest())
        return 0;
    // Qhull takes an int count of six-double points.
    if (count > static_cast<size_t>(INT32_MAX / 7)) {
        ZkWarning(0, "ZkGrasp::computeGraspQuality: %zu wrenches are too many, quality 0.\n", count);
        return 0;
    }

    double *points = static_cast<double *>(KaMemoryAPI.create(count * 6 * sizeof(double)));
    if (!points) {
        ZkWarning(0, "ZkGrasp::computeGraspQuality: out of memory, quality 0.\n");
        return 0;
    }
    std::memcpy(points, mWrenches.data(), count * sizeof(Wrench));
    if (mTranslateWrenchPosition) {
        // Moments about the centroid c of the application points: f x (p - c).
        double c[3] = {0, 0, 0};
        for (size_t i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k)
                c[k] += points[6 * i + 3 + k];
        for (int k = 0; k < 3; ++k)
            c[k] /= static_cast<double>(count);
        mCentroid = ZkVector3(c[0], c[1], c[2]);
        double lengths = 0;
        for (size_t i = 0; i < count; ++i) {
            double *w = points + 6 * i;
            const double r[3] = {w[3] - c[0], w[4] - c[1], w[5] - c[2]};
            lengths += std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
            graspCross(w, r, w + 3);
        }
        if (mNormalizeTorque && lengths > 1e-14) {
            const double scale = static_cast<double>(count) / lengths;
            for (size_t i = 0; i < count; ++i)
                for (int k = 3; k < 6; ++k)
                    points[6 * i + k] *= scale;
        }
    }

    double quality = 0;
    KaQhullSession *session = KaQhullSessionCreate();
    if (session) {
        const int code = KaQhullSessionRun(session, 6, static_cast<int>(count), points, "qhull Qs");
        // Only a finished hull is read. After Qhull's internal error (5) its
        // facet list is whatever the failed step left: facets may lack their
        // normal or be half linked, so nothing is read and the quality is 0.
        if (code == 0) {
            qhT *qh = KaQhullSessionState(session);
            const int facetCount = qh ? qh->num_facets : 0;
            FacetRead read = {facetCount, 0, nullptr};
            if (facetCount > 0)
                read.facets = static_cast<double *>(KaMemoryAPI.create(static_cast<size_t>(facetCount) * 7 *
                                                                       sizeof(double)));
            if (!read.facets) {
                ZkWarning(0, "ZkGrasp::computeGraspQuality: out of memory, quality 0.\n");
            } else if (KaQhullSessionCall(session, readFacets, &read) == 0) {
                quality = 2;
                for (int f = 0; f < read.count; ++f) {
                    const double *in = read.facets + 7 * f;
                    const double offset = in[0];
                    if (offset >= 0)
                        quality = 0;
                    else if (-offset < quality)
                        quality = -offset;
                    HullFacet facet;
                    facet.distance = -offset;
                    std::memcpy(facet.normal, in + 1, sizeof facet.normal);
                    mHullFacets.push_back(facet);
                }
            }
            if (read.facets)
                KaMemoryAPI.destroy(read.facets);
        }
        int pieces = 0, bytes = 0;
        KaQhullSessionRelease(session, &pieces, &bytes);
        KaQhullSessionDestroy(session);
        // The session counts the memory Qhull kept in one figure, reported
        // for both of Qhull's kinds of memory.
        if (pieces || bytes) {
            ZkWarning(0,
                      "qhull internal warning (ZkGrasp::computeGraspQuality, #1): did not free %d bytes of KaI32 "
                      "memory (%d pieces)\n",
                      bytes, pieces);
            ZkWarning(0,
                      "qhull internal warning (ZkGrasp::computeGraspQuality, #1): did not free %d bytes of KaI16 "
                      "memory (%d pieces)\n",
                      bytes, pieces);
        }
    }
    KaMemoryAPI.destroy(points);
    return quality;
}

double ZkGrasp::getMinDistance() const
{
    double m = DBL_MAX;
    for (size_t i = 0; i < mHullFacets.size(); ++i)
        if (mHullFacets[i].distance < m)
            m = mHullFacets[i].distance;
    return m;
}

// ---- Friction cone from materials ----

double ZkGrasp::getFrictionConeAngleFromContactProperties(int material1, int material2)
{
    ZkFrame *frame = ZkFrame::instance();
    ZkMaterialTable *table = frame ? frame->getMaterialTable() : nullptr;
    const ZkContactMaterial *cm = table ? table->getContactMaterial(material1, material2) : nullptr;
    if (cm && cm->getFrictionModel(ZkMaterialBase::kFrictionAxisLinearPrimary) ==
                  ZkMaterialBase::kFrictionModelScaledBox) {
        // asin is defined on [-1, 1]; a coefficient above 1 takes the
        // widest cone the formula gives.
        double mu = cm->getFrictionCoefficient(ZkMaterialBase::kFrictionAxisLinearPrimary);
        mu = mu > 1 ? 1 : (mu >= 0 ? mu : 0);
        return std::asin(mu) * 0.5;
    }
    ZkInfo(0, "getFrictionConeAngleFromContactProperties: contact property should be set to kFrictionModelScaledBox "
              "for a valid friction cone angle.\n");
    return 0;
}

double ZkGrasp::getFrictionConeAngleFromContactProperties(const ZkMaterial *material1, const ZkMaterial *material2)
{
    return getFrictionConeAngleFromContactProperties(material1 ? material1->getIndex() : 0,
                                                     material2 ? material2->getIndex() : 0);
}

} // namespace Zk
