#include "api/constraints/zkconstraint.h"

#include <cfloat>

#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassemblybase.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtrelaxation.h"
#include "kdt/src/kdtworld.h"

namespace Zk {

ZkNameMap *ZkConstraint::sNameMap = nullptr;

const char *const ZkConstraint::sEquationNameA0 = "Primary axis orientation";
const char *const ZkConstraint::sEquationNameA1 = "Secondary axis orientation";
const char *const ZkConstraint::sEquationNameA2 = "Third axis orientation";
const char *const ZkConstraint::sEquationNameP0 = "Primary axis position";
const char *const ZkConstraint::sEquationNameP1 = "Secondary axis position";
const char *const ZkConstraint::sEquationNameP2 = "Third axis position";
const char *const ZkConstraint::sEquationNameD = "Distance";
const char *const ZkConstraint::sEquationNameW0 = "Primary axis angular velocity";
const ZkReal ZkConstraint::sDefaultStiffness = DBL_MAX;

// ---- construction and destruction ----

ZkConstraint::ZkConstraint(LokdConstraintID record, int partCount)
    : mRecord(record), mUniverse(nullptr), mAssembly(nullptr), mEnabled(true), mEnabledInternal(false)
{
    if (partCount < 0)
        partCount = 0;
    if (partCount > kLokdConstraintMaxBodies) {
        ZkWarning(0, "ZkConstraint::ZkConstraint: %d part slots asked for, a record has %d.\n", partCount,
                  static_cast<int>(kLokdConstraintMaxBodies));
        partCount = kLokdConstraintMaxBodies;
    }
    mParts.assign(static_cast<size_t>(partCount), nullptr);
    bool complete = mParts.size() == static_cast<size_t>(partCount);
    for (int i = 0; i < partCount && complete; ++i) {
        ConstraintPartAttachment *a = new ConstraintPartAttachment(this, i);
        const size_t attached = mPartAttachments.size(), stored = mAttachments.size();
        if (a)
            mPartAttachments.push_back(a);
        mAttachments.push_back(ZkConstraintAttachment(ZkConstraintAttachment::kAttachmentRelativePart));
        if (mPartAttachments.size() == attached)
            delete a;
        complete = mPartAttachments.size() > attached && mAttachments.size() > stored;
    }
    if (!complete) {
        // Out of memory (reported below): no part slots, and the record goes
        // back to the pool, so that the constraint is one without a record.
        for (ConstraintPartAttachment *a : mPartAttachments)
            delete a;
        mPartAttachments.clear();
        mAttachments.clear();
        mParts.clear();
        if (mRecord) {
            if (ZkFrame *frame = ZkFrame::currentInstance())
                KdtConstraintDestroyInPool(mRecord, frame->getConstraintPool());
            mRecord = nullptr;
        }
        ZkWarning(0, "ZkConstraint::ZkConstraint: out of memory for the part slots; the constraint will do "
                     "nothing.\n");
    } else if (!mRecord) {
        ZkWarning(0, "ZkConstraint::ZkConstraint: no constraint record (the constraint pool is full); the "
                     "constraint will do nothing.\n");
    }
    if (mRecord) {
        KdtConstraintSetUserData(mRecord, this);
        for (int s = 0; s < 6; ++s)
            mFriction[s]._bind(&mRecord->bclH.friction[s]);
    }
}

ZkConstraint::~ZkConstraint()
{
    // Deleted while still a member (its owner deletes it only after taking
    // it out): leave the assembly, and with it the universe, so that neither
    // keeps a dangling pointer nor the world a record back in the pool.
    if (mAssembly)
        mAssembly->_removeConstraint(this);
    // The record lives in the frame's pool: once the frame is gone, so is it.
    if (!ZkFrame::currentInstance())
        mRecord = nullptr;
    for (size_t i = 0; i < mParts.size(); ++i) {
        ZkPart *part = mParts[i];
        if (!part)
            continue;
        part->_removeConstraint(this);
        notifyPart(kPartRemoved, part);
        mParts[i] = nullptr;
        if (mRecord)
            KdtConstraintSetBody(mRecord, static_cast<int>(i), nullptr);
    }
    // A constraint still in a universe (deleted by the host without removing
    // it from its assembly) leaves the world before its record goes back.
    if (mRecord && mUniverse) {
        if (KdtConstraintIsEnabled(mRecord))
            KdtConstraintDisable(mRecord);
        KdtWorldRemoveConstraint(mRecord);
    }
    setNameBase(nullptr, &sNameMap);
    for (ConstraintPartAttachment *a : mPartAttachments)
        delete a;
    for (ConstraintEquation *e : mEquations)
        delete e;
    for (ConstraintCoordinate *c : mCoordinates)
        delete c;
    mPartAttachments.clear();
    mEquations.clear();
    mCoordinates.clear();
    if (mRecord) {
        KdtConstraintSetUserData(mRecord, nullptr);
        mRecord->name = nullptr;
        KdtConstraintDestroyInPool(mRecord, ZkFrame::currentInstance()->getConstraintPool());
        mRecord = nullptr;
    }
}

void ZkConstraint::setName(const char *name)
{
    setNameBase(name, &sNameMap);
    if (mRecord)
        mRecord->name = getName();
}

ZkConstraint *ZkConstraint::findFromName(const char *name)
{
    return static_cast<ZkConstraint *>(ZkBase::findFromName(name, sNameMap));
}

ZkArray<ZkBase *> ZkConstraint::findAllFromName(const char *name)
{
    return ZkBase::findAllFromName(name, sNameMap);
}

void ZkConstraint::_addConstraintEquation(int row, const char *name)
{
    ConstraintEquation *e = new ConstraintEquation(this, row, name);
    const size_t before = mEquations.size();
    if (e)
        mEquations.push_back(e);
    if (mEquations.size() > before)
        return;
    delete e;
    ZkWarning(0, "ZkConstraint::_addConstraintEquation: out of memory; the constraint has no equation \"%s\".\n",
              name);
}

void ZkConstraint::_addConstraintCoordinate(int limit, const char *name)
{
    ConstraintCoordinate *c = new ConstraintCoordinate(this, limit, name);
    const size_t before = mCoordinates.size();
    if (c)
        mCoordinates.push_back(c);
    if (mCoordinates.size() > before)
        return;
    delete c;
    ZkWarning(0, "ZkConstraint::_addConstraintCoordinate: out of memory; the constraint has no coordinate "
                 "\"%s\".\n",
              name);
}

// ---- index checks ----

bool ZkConstraint::checkPartIndex(int index, const char *message) const
{
    // Without a record (reported once, at construction) nothing happens; a
    // constraint that ran out of memory there has no slots at all.
    if (!mRecord && mParts.empty())
        return false;
    if (index >= 0 && static_cast<size_t>(index) < mParts.size())
        return mRecord != nullptr; // without a record (reported once) nothing happens
#if KA_DEBUG
    ZkFatalError(0, "%s", message);
#else
    ZkWarning(0, "%s", message);
#endif
    return false;
}

bool ZkConstraint::checkCoordinateIndex(int i, const char *message) const
{
    if (!mRecord)
        return false;
    if (isCoordinateControllable(i))
        return true;
#if KA_DEBUG
    ZkFatalError(0, "%s", message);
#else
    ZkWarning(0, "%s", message);
#endif
    return false;
}

bool ZkConstraint::checkEquationIndex(int j, const char *method) const
{
    if (!mRecord)
        return false;
#if KA_DEBUG
    // The toolkit's own row check reports it (and does nothing).
    (void)j;
    (void)method;
    return true;
#else
    if (j >= 0 && j < kLokdConstraintMaxRows)
        return true;
    ZkWarning(0, "ZkConstraint::%s: equation index %d is not between 0 and %d.\n", method, j,
              kLokdConstraintMaxRows - 1);
    return false;
#endif
}

// ---- parts ----

LokdBody *ZkConstraint::bodyOf(ZkPart *part) { return part ? part->getRootLokdBody() : nullptr; }

bool ZkConstraint::isMergedChild(const ZkPart *part) { return part && !part->isMergeRoot(); }

void ZkConstraint::notifyPart(Event e, ZkPart *part)
{
    mSubscribers.notifyWith(e, [&](Subscriber *s) { s->notify(this, e, part); });
}

void ZkConstraint::setPart(int index, ZkPart *part)
{
    if (index < 0 || static_cast<size_t>(index) >= mParts.size()) {
        checkPartIndex(index, "ZkConstraint::setPart: Invalid part Id\n");
        return;
    }
    ZkPart *old = mParts[index];
    if (!part && !old)
        return;
    // One constraint record runs in one dynamics world: a part of another
    // universe than the constraint's, or than another part's, would put a body
    // of one world into the partitions of another.
    if (part && part != old && part->getUniverse()) {
        const ZkUniverse *other = mUniverse;
        for (size_t k = 0; k < mParts.size() && !other; ++k)
            if (static_cast<int>(k) != index && mParts[k])
                other = mParts[k]->getUniverse();
        if (other && other != part->getUniverse()) {
            ZkWarning(0, "ZkConstraint::setPart: part %s is in another universe than constraint %s; not set.\n",
                      part->getName(), getName());
            return;
        }
    }
    if (part != old) {
        // The old part still holds the slot when it is told: it keeps the
        // constraint in its list while it holds another slot of it.
        if (old) {
            old->_removeConstraint(this);
            notifyPart(kPartRemoved, old);
        }
        if (part && !part->_addConstraint(this)) {
            // A part that does not list the constraint would leave it a
            // dangling slot when deleted: the slot stays empty.
            ZkWarning(0, "ZkConstraint::setPart: out of memory; part slot %d left empty.\n", index);
            part = nullptr;
        }
        if (part)
            notifyPart(kPartSet, part);
        mParts[index] = part;
    }
    if (!mRecord)
        return;
    _disableInternalEnabled();

    // Body slots: each slot's part's merge-root body. The toolkit refuses one
    // body in both of slots 0 and 1, which two slots holding the same part
    // (or two parts merged into one root) ask for: slot 1 then stays empty,
    // and the self-constraint flag below keeps the record out of the solve.
    const int slots = static_cast<int>(mParts.size()) < kLokdConstraintMaxBodies ? static_cast<int>(mParts.size())
                                                                                 : kLokdConstraintMaxBodies;
    LokdBody *wanted[kLokdConstraintMaxBodies] = {};
    for (int k = 0; k < slots; ++k)
        wanted[k] = bodyOf(mParts[k]);
    const bool selfConstraint = [&] {
        for (int k = 1; k < static_cast<int>(mParts.size()); ++k)
            if (bodyOf(mParts[k]) != wanted[0])
                return false;
        return true;
    }();
    if (slots >= 2 && wanted[0] && wanted[0] == wanted[1])
        wanted[1] = nullptr;
    // Slot index is written in any case; other slots only when they are out
    // of date (a merge changed their root). Clearing first lets no slot meet
    // its future body still in the other one.
    for (int k = 0; k < slots; ++k)
        if (mRecord->body[k] != wanted[k] && mRecord->body[k])
            KdtConstraintSetBody(mRecord, k, nullptr);
    for (int k = 0; k < slots; ++k)
        if (mRecord->body[k] != wanted[k] || k == index)
            KdtConstraintSetBody(mRecord, k, wanted[k]);

    if (mEnabled)
        enable(true);
    mRecord->singleBody = selfConstraint ? 1 : 0;
    if (mParts.size() >= 2 && mParts[0] && mParts[0] == mParts[1])
        ZkInfo(0,
               "ZkConstraint::setPart: constraint %s has its two first parts set to the same value, the constraint "
               "might not work correctly.\n",
               getName());
}

void ZkConstraint::setParts(ZkPart *part0, ZkPart *part1)
{
    setPart(0, part0);
    setPart(1, part1);
}

ZkPart *ZkConstraint::getPart(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= mParts.size()) {
        ZkWarning(0, "ZkConstraint::getPart: Invalid part Id\n");
        return nullptr;
    }
    return mParts[index];
}

int ZkConstraint::getPartCount() const
{
    int n = 0;
    for (ZkPart *p : mParts)
        n += p ? 1 : 0;
    return n;
}

void ZkConstraint::_reset()
{
    for (int i = 0; i < static_cast<int>(mParts.size()); ++i)
        if (mParts[i])
            setPart(i, nullptr);
}

// ---- enable state ----

void ZkConstraint::enable(bool on)
{
    mEnabled = on;
    mEnabledInternal = on;
    if (on) {
        bool anyPart = false, crossed = false;
        for (ZkPart *p : mParts) {
            if (!p)
                continue;
            anyPart = true;
            if (!p->getUniverse())
                mEnabledInternal = false;
            else if (mUniverse && p->getUniverse() != mUniverse)
                crossed = true;
        }
        if (!mUniverse || !anyPart)
            mEnabledInternal = false;
        // A part that went to another universe than the constraint's: the
        // record would join bodies of two worlds; it stays out of the solve.
        if (crossed) {
            ZkWarning(0, "ZkConstraint::enable: constraint %s joins parts of another universe; it stays disabled.\n",
                      getName());
            mEnabledInternal = false;
        }
    }
    updateEnableInternal();
}

void ZkConstraint::updateEnableInternal()
{
    if (!mUniverse || !mRecord)
        return;
    const bool running = KdtConstraintIsEnabled(mRecord) != 0;
    if (mEnabledInternal && !running)
        KdtConstraintEnable(mRecord);
    else if (!mEnabledInternal && running)
        KdtConstraintDisable(mRecord);
}

void ZkConstraint::_disableInternalEnabled()
{
    mEnabledInternal = false;
    updateEnableInternal();
}

bool ZkConstraint::_setUniverse(ZkUniverse *universe)
{
    if (universe == mUniverse)
        return true;
    _disableInternalEnabled();
    if (mUniverse && mRecord)
        KdtWorldRemoveConstraint(mRecord);
    mUniverse = universe;
    if (universe && mRecord)
        KdtWorldInsertConstraint(universe->getLokdWorld(), mRecord);
    if (universe && mEnabled)
        enable(true);
    return true;
}

void ZkConstraint::enableBodies()
{
    if (mUniverse && mEnabledInternal && mRecord)
        KdtConstraintEnableBodies(mRecord);
}

// ---- forces and dynamic state ----

void ZkConstraint::getPartForce(int index, ZkReal out[3]) const
{
    if (checkPartIndex(index, "ZkConstraint::getPartForce: Invalid part Id\n") &&
        index < kLokdConstraintMaxBodies)
        KdtConstraintGetForce(mRecord, index, out);
}

void ZkConstraint::getPartTorque(int index, ZkReal out[3]) const
{
    if (checkPartIndex(index, "ZkConstraint::getPartTorque: Invalid part Id\n") &&
        index < kLokdConstraintMaxBodies)
        KdtConstraintGetTorque(mRecord, index, out);
}

void ZkConstraint::resetDynamics()
{
    if (mRecord)
        KdtConstraintResetDynamics(mRecord);
}

void ZkConstraint::lockAll(bool lock)
{
    if (!mRecord)
        return;
    if (lock)
        KdtConstraintLockConstraint(mRecord);
    else
        KdtConstraintUnlockConstraint(mRecord);
    enableBodies();
}

bool ZkConstraint::isLockedAll() const { return mRecord && KdtConstraintIsConstraintLocked(mRecord); }

void ZkConstraint::setWeakOneFrame()
{
    if (mRecord)
        KdtConstraintSetWeak(mRecord, 1);
}

void ZkConstraint::setWeak(bool weak)
{
    if (mRecord)
        KdtConstraintSetWeak(mRecord, weak ? 2 : 0);
}

bool ZkConstraint::getWeakOneFrame() const { return mRecord && KdtConstraintIsWeak(mRecord) == 1; }

bool ZkConstraint::getWeak() const { return mRecord && KdtConstraintIsWeak(mRecord) == 2; }

} // namespace Zk
