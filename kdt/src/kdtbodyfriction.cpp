#include "kdt/src/kdtbodyfriction.h"

#include <cmath>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtcontact.h"

namespace {

void bodyFrictionCross(KaReal *out, const KaReal *a, const KaReal *b)
{
    KaReal x = a[1] * b[2] - a[2] * b[1];
    KaReal y = a[2] * b[0] - a[0] * b[2];
    KaReal z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Below this squared length the normal lies too close to the axis for the
// direction to mean anything; such contacts keep their direction.
const KaReal kMinDirectionSqr = 0.1;

void setDirections(LokdBodyID body, LokdConstraintID first, bool along)
{
    if (!body || !first || !body->frictionDirectionData)
        return;
    const KaReal *a = static_cast<const KaReal *>(body->frictionDirectionData);
    const KaReal *R = body->transform;
    // Points and vectors are rows: world = a R.
    KaVector3 aw;
    for (int j = 0; j < 3; ++j)
        aw[j] = a[0] * R[j] + a[1] * R[4 + j] + a[2] * R[8 + j];
    for (LokdContactID c = first; c; c = LokdContactGetNext(c)) {
        LokdContact *k = KdtContactFromConstraint(c);
        if (!k)
            break;
        KaVector3 d;
        bodyFrictionCross(d, k->normal, aw);
        if (along)
            bodyFrictionCross(d, k->normal, d);
        KaReal m2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (m2 > kMinDirectionSqr) {
            KaReal m = std::sqrt(m2);
            LokdContactSetDirection(c, d[0] / m, d[1] / m, d[2] / m);
        }
    }
}

} // namespace

void KdtBodyFrictionDirectionAcross(LokdBodyID body, LokdConstraintID firstContact)
{
    setDirections(body, firstContact, false);
}

void KdtBodyFrictionDirectionAlong(LokdBodyID body, LokdConstraintID firstContact)
{
    setDirections(body, firstContact, true);
}
