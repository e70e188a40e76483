#include "kdtbcl/src/kdtbclrows.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamath.h"
#include "kaglobals/include/kamessage.h"
#include "kdtbcl/src/kdtbclsoftness.h"
#include "kdtkor/src/kdtkorbody.h"

namespace {

// Distance in reals from a body's linear velocity to its angular velocity.
const std::ptrdiff_t kAngularAfterLinear =
    (offsetof(KdtKorBody, angularVelocity) - offsetof(KdtKorBody, linearVelocity)) / sizeof(KaReal);

} // namespace

void *KdtBclTypeData(LokdBclHeader *header)
{
    // The header lies inside the constraint record; the type data follows
    // the record.
    char *record = reinterpret_cast<char *>(header) - offsetof(LokdBaseConstraint, bclH);
    return record + sizeof(LokdBaseConstraint);
}

const KaReal *KdtBclSlotAngularVelocity(const LokdBclHeader *header, int slot)
{
    const KaReal *v = header->bodyVelocity[slot];
    return v ? v + kAngularAfterLinear : nullptr;
}

void KdtBclAddTensionStiffness(KdtKorBody *body, const KaVector3 arm, const KaReal *force, const KaReal *lineTurn)
{
    if (!body || !force)
        return;
    const KaReal r2 = arm[0] * arm[0] + arm[1] * arm[1] + arm[2] * arm[2];
    const KaReal pull = arm[0] * force[0] + arm[1] * force[1] + arm[2] * force[2];
    if (!(r2 > 0.0) || !(pull > 0.0) || !std::isfinite(pull) || !std::isfinite(r2))
        return;
    // K = pull 1 - s r r^T with s = pull / |r|^2, symmetric.
    const KaReal s = pull / r2;
    const KaReal xx = pull - s * arm[0] * arm[0], yy = pull - s * arm[1] * arm[1], zz = pull - s * arm[2] * arm[2];
    const KaReal xy = -s * arm[0] * arm[1], xz = -s * arm[0] * arm[2], yz = -s * arm[1] * arm[2];
    KaReal(*K)[4] = body->tensionStiffness;
    K[0][0] += xx, K[0][1] += xy, K[0][2] += xz;
    K[1][0] += xy, K[1][1] += yy, K[1][2] += yz;
    K[2][0] += xz, K[2][1] += yz, K[2][2] += zz;
    if (!lineTurn || !std::isfinite(lineTurn[0] + lineTurn[1] + lineTurn[2]))
        return;
    const KaReal *u = lineTurn;
    body->tensionTurn[0] += xx * u[0] + xy * u[1] + xz * u[2];
    body->tensionTurn[1] += xy * u[0] + yy * u[1] + yz * u[2];
    body->tensionTurn[2] += xz * u[0] + yz * u[1] + zz * u[2];
}

void KdtBclComputeWorldFramesOnly(const LokdBclHeader *header, KaMatrix4 *frames)
{
    KdtBclComputeWorldFrames(header, frames, nullptr);
}

void KdtBclComputeWorldFrames(const LokdBclHeader *header, KaMatrix4 *frames, KaVector3 *arms)
{
    const int n = header->bodyCount < kLokdConstraintMaxBodies ? header->bodyCount : kLokdConstraintMaxBodies;
    for (int i = 0; i < n; ++i) {
        const KaReal *com = header->comFrame[i];
        if (com)
            KaMatrix4TMCompose(frames[i], header->attachment[i], com);
        else
            std::memcpy(frames[i], header->attachment[i], sizeof(KaMatrix4));
        if (!arms)
            continue;
        // r = a - x: from the centre of mass to the attachment point (the
        // attachment point itself for the fixed world).
        for (int k = 0; k < 3; ++k)
            arms[i][k] = frames[i][12 + k] - (com ? com[12 + k] : 0.0);
    }
}

int KdtBclFastSpinBody(const LokdBclHeader *header)
{
    for (int slot = 0; slot < 2; ++slot) {
        const KdtKorBody *b = header->solverBody[slot];
        if (b && (b->flags & kKdtKorBodyFastSpinAxis))
            return slot;
    }
    return -1;
}

void KdtBclSetRowSoftness(KaReal compliance, KaReal damping, KaReal loss, int rowFlags, KaReal invTimeStep,
                          KaReal *epsilon, KaReal *gamma)
{
    if (!(rowFlags & kLokdRowPosition)) {
        // Velocity row: the loss is a compliance per second.
        *epsilon = invTimeStep * loss;
        *gamma = 0.0;
        return;
    }
    // Implicit spring-damper over one step: with k the compliance and b the
    // damping, f = 1 / (1 + b k / h) is the share of the position error the
    // row corrects, epsilon = k f / h^2 its regularisation. Long double gives
    // k / h and k / h^2 the exponent range a compliance of Lmax needs.
    const long double k = compliance, invH = invTimeStep;
    const long double kInvH = k * invH, kInvH2 = k * invH * invH;
    long double f;
    if (damping == KDT_BCL_LMAX)
        f = 0.0L;
    else
        f = 1.0L / (static_cast<long double>(damping) * kInvH + 1.0L);
    *epsilon = static_cast<KaReal>(kInvH2 * f);
    *gamma = static_cast<KaReal>(f);
}

namespace {

// The partition's default softness by the exact kind of a row; false for a
// row of another kind (it keeps what it has).
bool defaultSoftness(const LokdConstraintParameters *p, int flags, KaReal *epsilon, KaReal *gamma)
{
    switch (flags) {
    case kLokdRowLinear | kLokdRowPosition:
        *epsilon = p->linearPositionEpsilon;
        *gamma = p->linearPositionGamma;
        return true;
    case kLokdRowAngular | kLokdRowPosition:
        *epsilon = p->angularPositionEpsilon;
        *gamma = p->angularPositionGamma;
        return true;
    case kLokdRowLinear | kLokdRowVelocity:
        *epsilon = p->linearVelocityEpsilon;
        return true;
    case kLokdRowAngular | kLokdRowVelocity:
        *epsilon = p->angularVelocityEpsilon;
        return true;
    default:
        return false;
    }
}

// Raises a row stiffer than the partition allows to the floor of its kind.
bool applyFloor(const LokdConstraintParameters *p, int flags, KaReal *epsilon, KaReal *gamma)
{
    const bool angular = flags & kLokdRowAngular;
    const bool position = flags & kLokdRowPosition;
    KaReal floorEpsilon, floorGamma;
    if (position) {
        floorEpsilon = angular ? p->angularPositionEpsilon : p->linearPositionEpsilon;
        floorGamma = angular ? p->angularPositionGamma : p->linearPositionGamma;
    } else {
        floorEpsilon = angular ? p->angularVelocityEpsilon : p->linearVelocityEpsilon;
        floorGamma = 0.0;
    }
    if (!(*epsilon < floorEpsilon))
        return false;
    *epsilon = floorEpsilon;
    *gamma = floorGamma;
    return true;
}

} // namespace

int KdtBclFinishConstraint(KdtKorInput *input, LokdBclHeader *header, KdtKorRowView *view, int n,
                           LokdConstraintParameters *parameters)
{
    if (n <= 0)
        return 0;
    if (n > kKdtBclMaxRows)
        n = kKdtBclMaxRows;
    std::memset(header->rowFlags, 0, sizeof header->rowFlags);
    const LokdConstraintParameters *p = parameters;
    for (int i = 0; i < n; ++i) {
        const int flags = view->row_flags[i];
        if (flags == (kLokdRowLinear | kLokdRowPosition) && !header->rowRelaxed[i]) {
            // The commonest row (a point row with the partition's softness):
            // the default of its kind is its own floor, so nothing is raised.
            view->epsilon[i] = p->linearPositionEpsilon;
            view->gamma[i] = p->linearPositionGamma;
            continue;
        }
        if (!(flags & kLokdRowSoftnessGiven)) {
            if (header->rowRelaxed[i]) {
                KdtBclSetRowSoftness(header->rowCompliance[i], header->rowDamping[i], header->rowLoss[i], flags,
                                     p->invTimeStep, &view->epsilon[i], &view->gamma[i]);
                if (view->lo[i] < header->rowMinForce[i])
                    view->lo[i] = header->rowMinForce[i];
                if (view->hi[i] > header->rowMaxForce[i])
                    view->hi[i] = header->rowMaxForce[i];
            } else {
                defaultSoftness(p, flags, &view->epsilon[i], &view->gamma[i]);
            }
        }
        if (applyFloor(p, flags, &view->epsilon[i], &view->gamma[i]))
            header->rowFlags[i] |= kKdtBclRowSoftnessFloored;
    }
    if (header->gflag != 0)
        return 0;

    // A body the solver does not move but whose velocity is known (kinematic)
    // enters the rows as a known term: J_s v_s moves to the right-hand side.
    const int slots = header->bodyCount < kLokdConstraintMaxBodies ? header->bodyCount : kLokdConstraintMaxBodies;
    for (int s = 0; s < slots; ++s) {
        if (header->solverBody[s] || !header->comFrame[s] || !header->bodyVelocity[s])
            continue;
        const KaReal *v = header->bodyVelocity[s];
        const KaReal *w = KdtBclSlotAngularVelocity(header, s);
        for (int j = 0; j < n; ++j) {
            const KaReal *J = view->jacobians[s][j];
            view->c[j] -= J[0] * v[0] + J[1] * v[1] + J[2] * v[2] + J[3] * w[0] + J[4] * w[1] + J[5] * w[2];
        }
    }

    const int before = input->num_rows;
    if (!KdtKorInputAddConstraint(input, view, header->solverBody, slots, n, header->typeId))
        return 0;
    // No body the solver moves: nothing was appended.
    return input->num_rows > before ? n : 0;
}

void KdtBclClearRowEntries(KdtKorRowView *view, int rows)
{
    const size_t rb = sizeof(KaReal) * static_cast<size_t>(rows);
    std::memset(view->xi, 0, rb);
    std::memset(view->c, 0, rb);
    std::memset(view->lo, 0, rb);
    std::memset(view->hi, 0, rb);
    std::memset(view->epsilon, 0, rb);
    std::memset(view->gamma, 0, rb);
    std::memset(view->row_flags, 0, sizeof(int) * static_cast<size_t>(rows));
}

bool KdtBclBuildReserve(KdtBclBuild *b, KdtKorInput *input, LokdBclHeader *header,
                        LokdConstraintParameters *parameters, int fixedRows, bool keptOnly)
{
    b->keptOnly = keptOnly;
    b->first = input->num_rows;
    b->input = input;
    b->header = header;
    b->parameters = parameters;
    b->rows = 0;
    int capacity = kKdtBclMaxRows;
    if (header->maxRows > 0 && header->maxRows < capacity)
        capacity = header->maxRows;
    const int room = input->max_rows - input->num_rows;
    if (room < capacity)
        capacity = room;
    b->capacity = capacity < 0 ? 0 : capacity;
    if (b->capacity < fixedRows || !input->xi) {
        KaWarning(12, "Row builder of constraint type %d: no room for %d rows in the packed input (%d free).\n",
                  header->typeId, fixedRows, b->capacity);
        b->capacity = 0;
        return false;
    }
    return true;
}

namespace {

// The translations of KdtBclComputeWorldFrames (the same sums as
// KaMatrix4TMCompose's, so the same bits) and the arms; the rotations left
// unwritten (NaN in the debug configuration).
void worldPoints(const LokdBclHeader *header, KaMatrix4 *frames, KaVector3 *arms)
{
    const int n = header->bodyCount < kLokdConstraintMaxBodies ? header->bodyCount : kLokdConstraintMaxBodies;
    for (int i = 0; i < n; ++i) {
        const KaReal *com = header->comFrame[i];
        const KaReal *a = header->attachment[i];
        KaReal *f = frames[i];
#if KA_DEBUG
        // Nothing reads the rotations of a points-only build; the debug
        // configuration makes any read show.
        for (int k = 0; k < 12; ++k)
            f[k] = NAN;
#endif
        if (com) {
            for (int j = 0; j < 3; ++j)
                f[12 + j] = a[12] * com[j] + a[13] * com[4 + j] + a[14] * com[8 + j] + com[12 + j];
        } else {
            f[12] = a[12], f[13] = a[13], f[14] = a[14];
        }
        f[15] = 1.0;
        for (int k = 0; k < 3; ++k)
            arms[i][k] = f[12 + k] - (com ? com[12 + k] : 0.0);
    }
}

bool buildBegin(KdtBclBuild *b, KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters,
                int fixedRows, bool keptOnly, bool pointsOnly = false)
{
    if (!KdtBclBuildReserve(b, input, header, parameters, fixedRows, keptOnly))
        return false;

    // The rows the reset left cleared (taken before the view empties them).
    const int first = input->num_rows, end = first + b->capacity;
    const int cleanFrom = input->clean_from, cleanUntil = input->clean_until;
    KdtKorInputGetRowView(input, &b->view, b->jacobians);
    const int slots = header->bodyCount < kLokdConstraintMaxBodies ? header->bodyCount : kLokdConstraintMaxBodies;
    // Rows left by a build that appended nothing must not leak into this one.
    // A build writes only its first `capacity` rows, so only those are cleared,
    // and not at all where the reset cleared them and no build wrote since.
    for (int s = 0; s < slots && !keptOnly; ++s)
        std::memset(b->jacobians[s], 0, sizeof(KdtKorJacobianRow) * static_cast<size_t>(b->capacity));
    if (first < cleanFrom || end > cleanUntil)
        KdtBclClearRowEntries(&b->view, b->capacity);
    // This build may write [first, end); the rows after it stay as they were.
    input->clean_from = end > cleanFrom ? end : cleanFrom;
    input->clean_until = input->clean_from < cleanUntil ? cleanUntil : 0;
    if (input->clean_until == 0)
        input->clean_from = 0;

    if (pointsOnly)
        worldPoints(header, b->frames, b->arms);
    else
        KdtBclComputeWorldFrames(header, b->frames, b->arms);
    for (int k = 0; k < 3; ++k)
        b->d[k] = b->frames[0][12 + k] - b->frames[1][12 + k];
    return true;
}

} // namespace

bool KdtBclBuildBegin(KdtBclBuild *b, KdtKorInput *input, LokdBclHeader *header,
                      LokdConstraintParameters *parameters, int fixedRows)
{
    return buildBegin(b, input, header, parameters, fixedRows, false);
}

bool KdtBclBuildBeginKept(KdtBclBuild *b, KdtKorInput *input, LokdBclHeader *header,
                          LokdConstraintParameters *parameters, int fixedRows)
{
    return buildBegin(b, input, header, parameters, fixedRows, true);
}

bool KdtBclBuildBeginPoints(KdtBclBuild *b, KdtKorInput *input, LokdBclHeader *header,
                            LokdConstraintParameters *parameters, int fixedRows)
{
    return buildBegin(b, input, header, parameters, fixedRows, true, true);
}

int KdtBclBuildFinish(KdtBclBuild *b)
{
    KdtKorInput *input = b->input;
    // Rows after the kept ones were cleared (here or by the reset) and not
    // written: still cleared, when this build was the last to mark the range.
    if (b->keptOnly && b->rows <= b->capacity && input->clean_until > 0 &&
        input->clean_from == b->first + b->capacity)
        input->clean_from = b->first + b->rows;
    return KdtBclFinishConstraint(input, b->header, &b->view, b->rows, b->parameters);
}
