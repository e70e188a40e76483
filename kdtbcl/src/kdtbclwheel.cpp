#include "kdtbcl/src/kdtbclwheel.h"

#include <cstddef>

#include "kaglobals/include/kamath.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdtbcl/src/kdtbclgeometry.h"
#include "kdtbcl/src/kdtbcllimitrows.h"
#include "kdtbcl/src/kdtbclrows.h"

namespace {

template <class T> T *wheelRowsRecord(LokdBclHeader *header)
{
    return reinterpret_cast<T *>(reinterpret_cast<char *>(header) - offsetof(LokdBaseConstraint, bclH));
}

const KaReal *wheelRowsAxisOf(const KdtBclBuild &b, int slot, int axis) { return b.frames[slot] + 4 * axis; }

// L(n, 1): the wheel centre's travel along n held at 0, acting at a1.
void linearAtWheel(KdtBclBuild &b, const KaReal *n)
{
    b.rows += KdtBclAddLinearRow(&b.view, b.jacobians, b.rows, b.d, n, b.arms, 0, 1);
}

// Perp(W0.0, W1.1): the spin axis at right angles to the steering axis.
void axleAcrossSteering(KdtBclBuild &b)
{
    b.rows +=
        KdtBclAddPerpendicularRow(&b.view, b.jacobians, b.rows, wheelRowsAxisOf(b, 0, 0), wheelRowsAxisOf(b, 1, 1), 1);
}

// Linear interpolation of the six table columns at `key`: the segment [i-1, i]
// holds the key (the first or the last segment outside the key range, which
// thereby extends it), and y[c] = col_c[i-1] + (key - col0[i-1]) slope_c.
void interpolateTable(const LokdWheelConstraint *w, KaReal key, KaReal y[6])
{
    const int n = w->tableRows;
    const KaReal *keys = w->tableColumns[0];
    int i = 1;
    if (key >= keys[n - 1])
        i = n - 1;
    else if (key > keys[0])
        while (!(key < keys[i])) // ends at n - 1 at the latest: key < keys[n - 1]
            ++i;
    const KaReal span = keys[i] - keys[i - 1];
    const KaReal t = span != 0 ? (key - keys[i - 1]) / span : 0;
    for (int c = 1; c < 6; ++c) {
        const KaReal *col = w->tableColumns[c];
        y[c] = col[i - 1] + t * (col[i] - col[i - 1]);
    }
}

// Moves W1 by the wheel table, keyed by the wheel's travel along W0's primary
// axis: T = W1 W0^-1, its Euler angles and its lateral and vertical
// translation take the table's offsets, and W1 = T' W0. The separation follows
// the moved frame; the lever arms are kept.
void applyWheelTable(KdtBclBuild &b, const LokdWheelConstraint *w)
{
    KaMatrix4 inverse0, t;
    KaMatrix4Copy(inverse0, b.frames[0]);
    KaMatrix4TMInvert(inverse0);
    KaMatrix4TMCompose(t, b.frames[1], inverse0);
    KaVector3 e;
    KaMatrix4ToEulerAngles(t, e);
    KaReal y[6];
    interpolateTable(w, t[12], y);
    t[13] += y[1];
    t[14] += y[2];
    KaMatrix4FromEulerAngles(t, e[0] + y[3], e[1] + y[4], e[2] + y[5]);
    KaMatrix4TMCompose(b.frames[1], t, b.frames[0]);
    for (int k = 0; k < 3; ++k)
        b.d[k] = b.frames[0][12 + k] - b.frames[1][12 + k];
}

bool hasTable(const LokdWheelConstraint *w)
{
    if (w->tableRows < 2)
        return false;
    for (const KaReal *column : w->tableColumns)
        if (!column)
            return false;
    return true;
}

} // namespace

int KdtBclAddCarWheel2(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 3))
        return 0;
    LokdCarWheel2 *wheel = wheelRowsRecord<LokdCarWheel2>(header);
    linearAtWheel(b, wheelRowsAxisOf(b, 0, 1));
    linearAtWheel(b, wheelRowsAxisOf(b, 0, 2));
    axleAcrossSteering(b);
    KdtBclServeLimit(&b, &wheel->limit[0], kKdtBclSecondRowAlways); // suspension
    KdtBclServeLimit(&b, &wheel->limit[1], kKdtBclSecondRowNever);  // spin
    KdtBclServeLimit(&b, &wheel->limit[2], kKdtBclSecondRowAlways); // steering
    KdtBclBuildAddFriction(&b);
    return KdtBclBuildFinish(&b);
}

int KdtBclAddWheelConstraint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 2))
        return 0;
    LokdWheelConstraint *wheel = wheelRowsRecord<LokdWheelConstraint>(header);
    // A table the setter would refuse (one row, a missing column) is ignored
    // rather than read beyond the caller's arrays.
    if (hasTable(wheel))
        applyWheelTable(b, wheel);
    linearAtWheel(b, wheelRowsAxisOf(b, 0, 2));
    axleAcrossSteering(b);
    KdtBclServeLimit(&b, &wheel->limit[0], kKdtBclSecondRowAlways); // vertical
    KdtBclServeLimit(&b, &wheel->limit[1], kKdtBclSecondRowAlways); // lateral
    KdtBclServeLimit(&b, &wheel->limit[2], kKdtBclSecondRowNever);  // steering
    KdtBclServeLimit(&b, &wheel->limit[3], kKdtBclSecondRowAlways); // spin
    KdtBclBuildAddFriction(&b);
    return KdtBclBuildFinish(&b);
}
