#include "kcd/src/mesh/meshcontactreduction.h"

#include <cfloat>

namespace {

KaReal squaredDistance(const LokcContact &a, const LokcContact &b)
{
    return (a.position - b.position).square_norm();
}

} // namespace

void mergeContacts(LokcContact &a, const LokcContact &b, KaReal threshold)
{
    const KaReal c = a.normal.dot(b.normal);
    if (c >= threshold) {
        if (b.separation < a.separation)
            a.separation = b.separation;
        return;
    }
    if (c < -0.9)
        return;
    a.normal += b.normal;
    a.normal.normalize();
    a.separation = 0.5 * (a.separation + b.separation);
}

int addReducedContact(LokcIntersectResult *result, const LokcTriangleMeshContactReduction &settings, int limit)
{
    LokcContact *contacts = result->contacts;
    const int count = result->contactCount;
    const LokcContact &fresh = contacts[count];

    // A near held contact takes the new one in.
    KaReal closest = DBL_MAX;
    int first = -1, second = count; // the closest pair; second == count: the new contact
    for (int i = 0; i < count; ++i) {
        const KaReal d2 = squaredDistance(contacts[i], fresh);
        if (d2 < settings.mergeDistanceSquared) {
            mergeContacts(contacts[i], fresh, settings.normalThreshold);
            return 0;
        }
        if (d2 < closest) {
            closest = d2;
            first = i;
        }
    }
    if (count < limit) {
        result->contactCount = count + 1;
        return 0;
    }
    if (first < 0)
        return 0; // nothing held and no room: the new contact is dropped

    // The closest pair among the held contacts, when closer.
    for (int i = 1; i < count; ++i)
        for (int j = 0; j < i; ++j) {
            const KaReal d2 = squaredDistance(contacts[j], contacts[i]);
            if (d2 < closest) {
                closest = d2;
                first = j;
                second = i;
            }
        }
    // The pair merged keeps the deeper one's point (a's at a tie): its
    // position, where the two surfaces meet, and the triangles it lies on.
    // The midpoint of two contacts on different triangles (across an edge of
    // a closed mesh, or on two faces of the other mesh) lies on neither
    // surface, metres off them for large meshes, while the merged separation
    // (0 for crossing triangles) said the point was on both.
    LokcContact &a = contacts[first];
    const LokcContact &b = contacts[second];
    if (b.separation < a.separation) {
        a.position = b.position;
        a.index1 = b.index1;
        a.index2 = b.index2;
    }
    mergeContacts(a, b, settings.normalThreshold);
    if (second != count)
        contacts[second] = fresh;
    return 1;
}
