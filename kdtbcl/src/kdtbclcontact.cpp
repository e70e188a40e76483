#include "kdtbcl/src/kdtbclcontact.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtcontact.h"
#include "kdtbcl/src/kdtbclrows.h"
#include "kdtbcl/src/kdtbclsoftness.h"

namespace {

const KaReal kLmax = DBL_MAX;
const int kContactRowsNone = kLokdFrictionModelNone;

// The contact record around the header the builders are given.
LokdContact *contactOf(LokdBclHeader *h)
{
    return reinterpret_cast<LokdContact *>(reinterpret_cast<char *>(h) - offsetof(LokdBaseConstraint, bclH));
}

KaReal contactRowsDot(const KaReal *a, const KaReal *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void contactRowsCross(KaReal *out, const KaReal *a, const KaReal *b)
{
    KaReal x = a[1] * b[2] - a[2] * b[1];
    KaReal y = a[2] * b[0] - a[0] * b[2];
    KaReal z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Normalises v in place; returns false (v untouched) for a zero vector.
bool contactRowsNormalise(KaReal *v)
{
    KaReal m = std::sqrt(contactRowsDot(v, v));
    if (!(m > 0))
        return false;
    v[0] /= m;
    v[1] /= m;
    v[2] /= m;
    return true;
}

// Rate of one Jacobian row over the slots 0 and 1 that have a velocity.
KaReal rowRate(const LokdBclHeader *h, KdtKorJacobianBuffer *J, int row)
{
    KaReal rate = 0;
    for (int s = 0; s < 2; ++s) {
        const KaReal *v = h->bodyVelocity[s];
        if (!v)
            continue;
        const KaReal *w = KdtBclSlotAngularVelocity(h, s);
        const KaReal *j = J[s][row];
        rate += contactRowsDot(j, v) + contactRowsDot(j + 3, w);
    }
    return rate;
}

// A contact's start of a build: KdtBclBuildBegin's capacity test and row
// view, but only the `rows` rows the contact writes are cleared, and no
// world frames are composed (the contact's rows are laid from its point and
// its bodies' centres of mass, not from attachment frames).
bool beginContactRows(KdtBclBuild *b, KdtKorInput *input, LokdBclHeader *h, LokdConstraintParameters *parameters,
                      int rows)
{
    if (!KdtBclBuildReserve(b, input, h, parameters, rows, false))
        return false;
    // The contact writes [first, first + rows) and clears it below; the rows
    // after it stay as they were, so a range the reset left cleared still is
    // from there on (taken before the view empties it).
    const int written = b->first + rows;
    int cleanFrom = input->clean_from, cleanUntil = input->clean_until;
    if (cleanUntil > 0 && written > cleanFrom)
        cleanFrom = written;
    if (cleanFrom >= cleanUntil)
        cleanFrom = cleanUntil = 0;
    KdtKorInputGetRowView(input, &b->view, b->jacobians);
    input->clean_from = cleanFrom;
    input->clean_until = cleanUntil;
    const int slots = h->bodyCount < kLokdConstraintMaxBodies ? h->bodyCount : kLokdConstraintMaxBodies;
    for (int s = 0; s < slots; ++s)
        std::memset(b->jacobians[s], 0, sizeof(KdtKorJacobianRow) * static_cast<size_t>(rows));
    KdtBclClearRowEntries(&b->view, rows);
    return true;
}

} // namespace

void KdtBclContactBasis(const KaVector3 n, KaVector3 t1, KaVector3 t2)
{
    if (std::fabs(n[1]) < std::fabs(n[0]) + std::fabs(n[2])) {
        KaReal k = 1 / std::sqrt(n[0] * n[0] + n[2] * n[2]);
        t1[0] = n[2] * k;
        t1[1] = 0;
        t1[2] = -n[0] * k;
    } else if (n[1] != 0 || n[2] != 0) {
        KaReal k = 1 / std::sqrt(n[1] * n[1] + n[2] * n[2]);
        t1[0] = 0;
        t1[1] = -n[2] * k;
        t1[2] = n[1] * k;
    } else {
        // A zero normal has no tangent plane; any finite frame will do.
        t1[0] = 1;
        t1[1] = t1[2] = 0;
    }
    contactRowsCross(t2, n, t1);
}

int KdtBclContactFrame(LokdBclHeader *h, KdtKorJacobianBuffer *J, KaVector3 *frame)
{
    LokdContact *k = contactOf(h);
    const LokdMaterialValues &m = k->material.values;
    const int *model = m.frictionModel;
    KaVector3 n, t1 = {0, 0, 0}, t2 = {0, 0, 0};
    std::memcpy(n, k->normal, sizeof n);
    int rows = 1;

    if (model[1] != kContactRowsNone || model[4] != kContactRowsNone) {
        bool given = (m.options & kLokdMaterialOptionDirectionGiven) != 0;
        if (given) {
            // t2 = direction x n and t1 = n x t2, the direction projected onto
            // the tangent plane. |direction x n| is |direction| sin(angle to
            // n), not 1 for a direction that is not a unit vector
            // perpendicular to n (a wheel's axis across a tilted normal), so t2
            // is normalised too: an unnormalised row would scale both its
            // friction bound and its slide velocity by that length.
            contactRowsCross(t2, k->direction, n);
            given = contactRowsNormalise(t2);
            if (given) {
                contactRowsCross(t1, n, t2);
                contactRowsNormalise(t1);
            }
        }
        if (!given) {
            // No usable direction (none given, or one along the normal).
            KdtBclContactBasis(n, t1, t2);
            std::memcpy(k->direction, t1, sizeof t1);
        }
        if (model[0] != kContactRowsNone)
            ++rows;
        if (model[1] != kContactRowsNone)
            ++rows;
    } else if (model[0] != kContactRowsNone || model[3] != kContactRowsNone) {
        KaReal dn = contactRowsDot(k->direction, n);
        for (int i = 0; i < 3; ++i)
            t1[i] = k->direction[i] - dn * n[i];
        if (!contactRowsNormalise(t1)) {
            t1[0] = 1;
            t1[1] = t1[2] = 0;
        }
        if (model[0] != kContactRowsNone)
            rows = 2;
    }

    // Linear rows: slot 0 pushed along +axis at its lever arm, slot 1 along -axis.
    for (int s = 0; s < 2; ++s) {
        if (!h->bodyVelocity[s] || !h->comFrame[s])
            continue;
        const KaReal sign = s == 0 ? 1.0 : -1.0;
        KaVector3 c;
        for (int i = 0; i < 3; ++i)
            c[i] = sign * (k->position[i] - h->comFrame[s][12 + i]);
        const KaReal *axes[3] = {n, t1, t2};
        int r = 0;
        for (int a = 0; a < 3; ++a) {
            if (a == 1 && model[0] == kContactRowsNone)
                continue;
            if (a == 2 && model[1] == kContactRowsNone)
                continue;
            KaReal *j = J[s][r++];
            for (int i = 0; i < 3; ++i)
                j[i] = sign * axes[a][i];
            contactRowsCross(j + 3, c, axes[a]);
        }
        // Angular rows: about n, t1, t2 for the angular axes in use.
        int q = rows;
        for (int a = 2; a < 5; ++a) {
            if (model[a] == kContactRowsNone)
                continue;
            const KaReal *u = axes[a - 2];
            KaReal *j = J[s][q++];
            for (int i = 0; i < 3; ++i)
                j[3 + i] = sign * u[i];
        }
    }
    int total = rows;
    for (int a = 2; a < 5; ++a)
        if (model[a] != kContactRowsNone)
            ++total;

    if (frame) {
        std::memcpy(frame[0], n, sizeof n);
        std::memcpy(frame[1], t1, sizeof t1);
        std::memcpy(frame[2], t2, sizeof t2);
    }
    return total;
}

KaReal KdtBclContactNormalVelocity(const LokdBclHeader *h, KdtKorJacobianBuffer *J) { return rowRate(h, J, 0); }

void KdtBclContactStoreAnchors(LokdBclHeader *h)
{
    LokdContact *k = contactOf(h);
    for (int i = 0; i < 2; ++i) {
        const KaReal *f = k->anchorFrame[i];
        if (!f) {
            std::memcpy(k->anchor[i], k->position, sizeof(KaVector3));
            continue;
        }
        // Points are row vectors, world = local R + t, so local = R (p - t)
        // read as a column: component j is row j of R dotted with p - t.
        KaVector3 d = {k->position[0] - f[12], k->position[1] - f[13], k->position[2] - f[14]};
        for (int j = 0; j < 3; ++j)
            k->anchor[i][j] = contactRowsDot(f + 4 * j, d);
    }
}

void KdtBclContactSlipVelocity(LokdBclHeader *h, KaVector3 out)
{
    out[0] = out[1] = out[2] = 0;
    if (!h || h->typeId != kLokdConstraintTypeContact)
        return;
    KdtKorJacobianBuffer J[2];
    std::memset(J, 0, sizeof J);
    KdtBclContactFrame(h, J, nullptr);
    for (int j = 0; j < 3; ++j)
        out[j] = rowRate(h, J, j);
}

void KdtBclPrefetchContact(const LokdBclHeader *h)
{
    const LokdContact *k = contactOf(const_cast<LokdBclHeader *>(h));
    // The contact's own data the build reads, from its point to its state:
    // seven lines.
    const char *from = reinterpret_cast<const char *>(&k->position);
    const char *to = reinterpret_cast<const char *>(&k->state);
    for (const char *a = from; a <= to; a += 64)
        __builtin_prefetch(a);
    __builtin_prefetch(to);
    // The row flags the build clears and the rows' relaxed marks it reads
    // (the header's lines with the slots' frames and velocities).
    __builtin_prefetch(h->rowFlags, 1);
    __builtin_prefetch(h->rowRelaxed);
    // The lever arms start at the bodies' centres of mass.
    for (int s = 0; s < 2; ++s)
        if (const KaReal *com = h->comFrame[s])
            __builtin_prefetch(com + 12);
}

int KdtBclAddContact(KdtKorInput *input, LokdBclHeader *h, LokdConstraintParameters *parameters)
{
    LokdContact *k = contactOf(h);
    const LokdMaterialValues &m = k->material.values;
    const int *model = m.frictionModel;

    int needed = 1;
    for (int a = 0; a < kLokdFrictionAxisCount; ++a)
        if (model[a] != kContactRowsNone)
            ++needed;
    KdtBclBuild b;
    if (!beginContactRows(&b, input, h, parameters, needed))
        return 0;
    KdtKorRowView &v = b.view;
    const KaReal hStep = parameters->timeStep;
    const KaReal invH = parameters->invTimeStep;

    // Normal row: the bodies may not move into each other; adhesion lets it pull.
    v.xi[0] = -k->penetration;
    v.row_flags[0] = kLokdRowLinear | kLokdRowPosition;
    v.lo[0] = -m.maxAdhesiveForce;
    v.hi[0] = kLmax;

    const bool soft = (m.options & kLokdMaterialOptionSoft) != 0;
    KaReal surface = k->surface;
    if (soft) {
        if (!(surface > 0)) {
            KaWarning(0, "KdtBclAddContact: invalid contact surface, the contact surface is reset to 1.\n");
            surface = 1;
        }
        // A spring of stiffness per unit surface: the surface scales the
        // stiffness (compliance / s) and the damping (damping x s).
        KdtBclSetRowSoftness(m.compliance / surface, m.damping * surface, 0, v.row_flags[0], invH, &v.epsilon[0],
                             &v.gamma[0]);
        v.row_flags[0] |= kLokdRowSoftnessGiven;
    }

    // Friction rows, in axis order.
    int rowOf[kLokdFrictionAxisCount] = {0, 0, 0, 0, 0};
    int rows = 1;
    for (int a = 0; a < kLokdFrictionAxisCount; ++a) {
        if (model[a] == kContactRowsNone)
            continue;
        rowOf[a] = rows;
        v.row_flags[rows] = (a < 2 ? kLokdRowLinear : kLokdRowAngular) | kLokdRowVelocity;
        if (m.slip[a] > 0) {
            v.epsilon[rows] = m.slip[a] * invH;
            v.gamma[rows] = 0;
            v.row_flags[rows] |= kLokdRowSoftnessGiven;
        }
        v.c[rows] = m.slide[a];
        ++rows;
    }

    KdtBclContactFrame(h, b.jacobians, nullptr);

    // Restitution: an approach faster than the threshold bounces back at
    // restitution x the approach speed.
    if (m.restitution > 0) {
        KaReal vn = KdtBclContactNormalVelocity(h, b.jacobians);
        if (vn < -m.restitutionThreshold)
            v.c[0] = -m.restitution * vn;
    }

    KaReal scale[kLokdFrictionAxisCount] = {1, 1, 1, 1, 1};
    if (rows > 1) {
        if (rowOf[0] < 1 || rowOf[1] < 1) {
            // Without both tangent rows the contact cannot stick in the plane.
            k->state = kLokdContactStateSliding;
        } else {
            k->state |= kLokdContactStateFrictionRows;
            const bool integrated = k->material.integratedSlipDisplacement;
            const bool matched = (k->state & kLokdContactStateMatched) != 0;
            if (k->state & kLokdContactStateSliding) {
                if (integrated)
                    KdtBclContactStoreAnchors(h);
            } else {
                // Sticking: static friction holds more than kinetic friction.
                scale[0] = m.staticFrictionScale[0];
                scale[1] = m.staticFrictionScale[1];
                if (matched)
                    for (int a = 2; a < kLokdFrictionAxisCount; ++a)
                        if (rowOf[a] > 0 && !(h->rowFlags[rowOf[a]] & 1))
                            scale[a] = m.staticFrictionScale[a];
                if (integrated) {
                    if (v.xi[0] > 0) {
                        k->slipDisplacement[0] = k->slipDisplacement[1] = 0;
                    }
                    if (matched) {
                        // The slip since the contact began is integrated and
                        // held as a position error: the tangent rows then act
                        // as springs back to where the contact first stuck.
                        for (int j = 0; j < 2; ++j) {
                            KaReal u = rowRate(h, b.jacobians, j + 1) - v.c[j + 1];
                            k->slipDisplacement[j] += hStep * u;
                            v.xi[j + 1] = k->slipDisplacement[j];
                            v.row_flags[j + 1] = kLokdRowLinear | kLokdRowPosition;
                            if (soft) {
                                KdtBclSetRowSoftness(m.compliance / surface, m.damping * surface, 0,
                                                     v.row_flags[j + 1], invH, &v.epsilon[j + 1], &v.gamma[j + 1]);
                                v.row_flags[j + 1] |= kLokdRowSoftnessGiven;
                            }
                        }
                    } else {
                        k->slipDisplacement[0] = k->slipDisplacement[1] = 0;
                        KdtBclContactStoreAnchors(h);
                    }
                }
            }
        }

        for (int a = 0; a < kLokdFrictionAxisCount; ++a) {
            const int r = rowOf[a];
            if (model[a] == kLokdFrictionModelBox) {
                KaReal f = m.boxFrictionForce[a] >= kLmax / scale[a] ? kLmax : m.boxFrictionForce[a] * scale[a];
                v.lo[r] = -f;
                v.hi[r] = f;
            } else if (model[a] == kLokdFrictionModelScaledBox) {
                // Bounds set by the solver from the normal force.
                v.lo[r] = -0.0;
                v.hi[r] = 0.0;
            }
            // none: no row; any other model keeps the zero bounds.
        }
    }

    b.rows = rows;
    int added = KdtBclBuildFinish(&b);
    if (added <= 0)
        return added;
    // The solver's links from scaled-box rows to their normal row, written
    // only for rows that were appended (a refused build must leave no stale
    // link on rows the next constraint will use).
    const int first = input->num_rows - added;
    for (int a = 0; a < kLokdFrictionAxisCount; ++a) {
        const int r = rowOf[a];
        if (model[a] != kLokdFrictionModelScaledBox || r < 1)
            continue;
        input->normal_offset[first + r] = r;
        input->friction_coefficient[first + r] = m.frictionCoefficient[a] * scale[a];
        ++input->scaled_box_rows;
    }
    return added;
}
