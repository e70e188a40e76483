#include "kcd/src/mesh/meshmeshplanarize.h"

#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/mesh/ixtrianglemeshlinesegment.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"

namespace {

// c_i = (p_(i+2) - p_i) x (p_(i+1) - p_i), indices mod count.
lsVec3 cornerCross(const LokcContact *contacts, int count, int i)
{
    const lsVec3 &p = contacts[i].position;
    lsVec3 c;
    (contacts[(i + 2) % count].position - p).cross(contacts[(i + 1) % count].position - p, c);
    return c;
}

// The distance from `from` to the first crossing of the mesh on the way to
// `to`; 0 when there is none.
KaReal probe(LokcModel *model, const lsVec3 &from, const lsVec3 &to)
{
    const KaVector3 p0 = {from.x, from.y, from.z}, p1 = {to.x, to.y, to.z};
    LokcLineSegmentResult hit;
    hit.model = model;
    hit.primitiveModel = nullptr;
    hit.faceIndex = -1;
    hit.acceptFirstHit = 0;
    hit.distance = 0;
    return LokcTriangleMeshLineSegment(model, p0, p1, &hit) ? hit.distance : 0;
}

} // namespace

int planarizeSmallMeshContacts(LokcIntersectResult *result, LokcModel *modelA, LokcModel *modelB,
                               const lsTransform &TA, const lsTransform &TB)
{
    LokcContact *contacts = result->contacts;
    const int count = result->contactCount;
    if (count == 0)
        return 0;
    if (count <= 2) {
        for (int i = 0; i < count; ++i)
            contacts[i].normal.normalize();
        return 1;
    }

    int longest = -1;
    KaReal longestSquared = 1e-14;
    for (int i = 0; i + 1 < count; ++i) {
        const KaReal squared = cornerCross(contacts, count, i).square_norm();
        if (squared > longestSquared) {
            longestSquared = squared;
            longest = i;
        }
    }
    if (longest < 0) {
        // Collinear or coincident positions span no plane: the contacts keep
        // their own triangle-pair normals and separations, as those of larger
        // meshes do. (Clearing them left overlapping meshes untouched.)
        for (int i = 0; i < count; ++i)
            contacts[i].normal.normalize();
        return 1;
    }
    const lsVec3 reference = cornerCross(contacts, count, longest);
    lsVec3 s(0, 0, 0);
    for (int i = 0; i + 1 < count; ++i) {
        const lsVec3 c = cornerCross(contacts, count, i);
        s.addScaled(c.dot(reference) > 0 ? 1 : -1, c);
    }
    s.normalize();

    // From B towards A.
    const CxTriangleMesh *meshA = static_cast<const CxTriangleMesh *>(modelA->mGeometry);
    const CxTriangleMesh *meshB = static_cast<const CxTriangleMesh *>(modelB->mGeometry);
    lsVec3 centreA, centreB;
    TA.transformPoint(meshA->mCentre, centreA);
    TB.transformPoint(meshB->mCentre, centreB);
    if ((centreA - centreB).dot(s) < 0)
        s = -s;

    lsVec3 m(0, 0, 0);
    for (int i = 0; i < count; ++i)
        m += contacts[i].position;
    m /= count;
    const KaReal dB = probe(modelB, m + s * -0.1, m + s * 0.9);
    const KaReal dA = probe(modelA, m + s * 0.1, m + s * -0.9);
    KaReal separation = -(dA + dB - static_cast<KaReal>(0.2f));
    if (separation > 0)
        separation = 0;
    for (int i = 0; i < count; ++i) {
        contacts[i].normal = s;
        contacts[i].separation = separation;
    }
    return 1;
}
