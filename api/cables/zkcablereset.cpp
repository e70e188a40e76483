// Rebuilding a whole cable from a list of transforms: every section merged
// back into the main one, the main section laid on the transforms with the
// given segment lengths, and the tail cut off again into the sections the
// counts ask for.

#include <cmath>

#include "api/cables/zkcable.h"
#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverseconnector.h"

namespace Zk {

namespace {

// Reports of segments shorter than the minimum made by reset, process-wide:
// a host that lays short segments on purpose hears of it 30 times.
int sShortSegmentResetMessages = 0;

bool cableResetFiniteTransform(const double tm[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            if (!std::isfinite(tm[r][k]))
                return false;
    return true;
}

// A part's body keeps its centre of mass, from which its frame is derived;
// a new mass moves that centre, and ZkPart::setTransform leaves a part where
// it is when the new frame agrees with the current one within 1e-14 (so
// that hosts placing parts every frame do not wake them). A rebuild must put
// every body exactly where its frame says, whatever masses the part had
// before (a restored snapshot starts a run that has to repeat bit for
// bit): the part is moved off and then placed, so the body is set from the
// frame itself.
void placeExactly(ZkPart *part, const double tm[4][4])
{
    const ZkTransform &target = *reinterpret_cast<const ZkTransform *>(tm);
    ZkTransform away = target;
    away.setTranslation(target.getTranslation() + ZkVector3(1, 1, 1));
    part->setTransform(reinterpret_cast<const double(*)[4]>(away.data()));
    part->setTransform(tm);
}

} // namespace

bool ZkCable::mergeSections()
{
    if (mExtraSections.empty())
        return true;
    // Room first: the lists of the main section grow by what the extra
    // sections hold, and a failed growth must not lose a part.
    size_t parts = mParts.size(), constraints = mSegmentConstraints.size();
    for (const ZkCableBase *x : mExtraSections)
        if (x->mActive) {
            parts += x->mParts.size();
            constraints += x->mSegmentConstraints.size();
        }
    mParts.reserve(parts);
    mSegmentConstraints.reserve(constraints);
    if (mParts.capacity() < parts || mSegmentConstraints.capacity() < constraints) {
        ZkWarning(0, "ZkCable::reset: out of memory; cable '%s' is left as it is.\n", getName());
        return false;
    }
    for (ZkCableBase *x : mExtraSections) {
        if (x->mActive) {
            // A cut section's first segment reads its elongation from 0 and
            // has no stops of its own.
            if (!x->mSegmentConstraints.empty()) {
                ZkConstraint *c0 = x->mSegmentConstraints[0];
                c0->setCoordinateOffset(0, 0);
                c0->setLimitsActive(0, false);
            }
            for (ZkConstraint *c : x->mSegmentConstraints)
                mSegmentConstraints.push_back(c);
            for (ZkPart *p : x->mParts) {
                if (ZkCableProperties::CPData *d = ZkCableProperties::getData(p))
                    d->section = this;
                mParts.push_back(p);
                ++mPartCount;
            }
        }
        x->mParts.clear();
        x->mSegmentConstraints.clear();
        x->mPartCount = 0;
        x->mAwakePartCount = 0;
        x->mActive = false;
        x->mFirstPart = nullptr;
    }
    for (ZkCableBase *x : mExtraSections)
        delete x;
    mExtraSections.clear();
    // The pairs of the cuts were left disabled: every neighbouring pair
    // collides again until the rebuild disables the new neighbours.
    if (selfCollides())
        for (size_t i = 0; i + 1 < mParts.size(); ++i)
            enableEntityPairs(mParts[i], mParts[i + 1]);
    countAwakeParts();
    return true;
}

void ZkCable::reset(const double transforms[][4][4], int *counts, int sectionCount)
{
    if (!mProperties)
        return;
    if (!transforms || !counts || sectionCount < 1 || counts[0] < 2) {
        reset(transforms, nullptr, counts, sectionCount);
        return;
    }
    long total = 0;
    for (int k = 0; k < sectionCount; ++k)
        total += counts[k] > 0 ? counts[k] : 0;
    // Counts the four-argument form refuses leave the lengths unread.
    if (total > ZkCableProperties::getPoolLimit()) {
        reset(transforms, nullptr, counts, sectionCount);
        return;
    }
    ZkArray<double> lengths;
    lengths.resize(static_cast<size_t>(total - 1));
    if (lengths.size() != static_cast<size_t>(total - 1)) {
        ZkWarning(0, "ZkCable::reset: out of memory; nothing changed.\n");
        return;
    }
    // A pair across a section boundary is measured like any other: its
    // length only weighs the next section's first part.
    for (long i = 1; i < total; ++i) {
        const ZkVector3 a(transforms[i - 1][3]), b(transforms[i][3]);
        lengths[static_cast<size_t>(i - 1)] = (b - a).length();
    }
    reset(transforms, lengths.data(), counts, sectionCount);
}

void ZkCable::reset(const double transforms[][4][4], const double *lengths, int *counts, int sectionCount)
{
    if (!mProperties)
        return;
    if (!transforms || !counts || sectionCount < 1 || counts[0] == 0) {
        if (!mergeSections())
            return;
        disable();
        mProperties->forceLongTermPark();
        return;
    }
    // Everything is checked before anything changes: a refused rebuild
    // leaves every section as it was (merging alone would leave the main
    // section with one constraint per cut missing).
    if (counts[0] <= 1) {
        ZkWarning(0, "ZkCable::reset: part count must be larger than 2");
        return;
    }
    long total = 0;
    for (int k = 0; k < sectionCount; ++k) {
        if (counts[k] < 2) {
            ZkWarning(0, "ZkCable::reset: section %d would have %d parts, a section needs 2; nothing changed.\n", k,
                      counts[k]);
            return;
        }
        total += counts[k];
    }
    long current = 0;
    for (int s = 0; s < getCableCount(); ++s)
        current += getCable(s)->getPartCount();
    if (total > ZkCableProperties::getPoolLimit() || total - current > mProperties->getPoolSize()) {
        // As the rebuild reports it.
        ZkReportMisuse("ZkCable::setPartCount: partCount out of bounds, must be larger than 1 and within "
                       "getPoolPartCount()");
        return;
    }
    if (!lengths) {
        ZkWarning(0, "ZkCable::reset: no segment lengths; nothing changed.\n");
        return;
    }
    for (long i = 0; i < total; ++i)
        if (!cableResetFiniteTransform(transforms[i])) {
            ZkWarning(0, "ZkCable::reset: transform %ld is not finite; nothing changed.\n", i);
            return;
        }
    for (long j = 0; j + 1 < total; ++j)
        if (!std::isfinite(lengths[j]) || std::fabs(lengths[j]) < 1e-14) {
            ZkWarning(0, "ZkCable::reset: Impossible to have null segment lenght for Cable %s\n", getName());
            return;
        }

    if (!mergeSections())
        return;
    const int n = static_cast<int>(total);
    if (!setPartCount(n, transforms))
        return;
    mParts[0]->resetDynamics();
    mElongationMotorVelocity = 0;
    mElongationLockVelocity = 0;
    // The rebuilt cable pays nothing out: the coordinate's own lock velocity
    // goes with the section's, or the lock would run on at the old speed
    // while the section reads 0.
    if (mFirstConstraint) {
        mFirstConstraint->setControl(0, ZkConstraint::kControlLocked);
        mFirstConstraint->setLockVelocity(0, 0);
    }
    for (int j = 1; j < n; ++j) {
        ZkPart *p = mParts[static_cast<size_t>(j)];
        p->resetDynamics();
        const double L = lengths[j - 1];
        ZkConstraint *c = mSegmentConstraints[static_cast<size_t>(j - 1)];
        const ZkVector3 at = mProperties->getSecondPartAttachmentDirection() * L;
        c->setPartAttachmentPositionRel(1, at.data());
        setSegmentLength(c, p, L);
        if (L < mProperties->getSegmentLengthMin() && sShortSegmentResetMessages < 30) {
            ZkInfo(0, "ZkCable::reset: cable is reset with segment length smaller than the minimum segment length "
                      "allowed, make sur self collision is false or use ZkCableProperties::setLODSegmentLengthLimits.\n");
            if (++sShortSegmentResetMessages == 30)
                ZkInfo(0, "Further messages about ZkCable::reset will be suppressed.\n");
        }
    }
    for (int j = 0; j < n; ++j)
        placeExactly(mParts[static_cast<size_t>(j)], transforms[j]);
    finishReset(sectionCount);

    // The tail is cut off section by section, the last first: each cut
    // takes the end of the main section, so section k ends with counts[k]
    // parts, in order.
    long head = total;
    for (int k = sectionCount - 1; k >= 1; --k) {
        head -= counts[k];
        breakCable(0, static_cast<int>(head));
    }
    mProperties->forceLongTermPark();
    if (mProperties->getCableGeometryType() != ZkCableProperties::kGeometryNone &&
        mParts[0]->getCollisionGeometryCount() > 0)
        mParts[0]->getCollisionGeometry(0)->setTemporaryDisabledStatus(ZkCollisionGeometry::kDisabled);
}

} // namespace Zk
