/*
 * Connects a ZkIntegrationFilter to the dynamics world of its universe and gives filters access to
 * part bodies. setUniverse registers worldCallback with the world's constraint frames and passes
 * the object as data, so the solver's calls come back through applyFilter, which runs the listed
 * filters for the stage. A subscriber on the universe's deletion clears the stored universe, so
 * later teardown never reaches a freed world. PartFilter reads and writes the solver record of one
 * part's body. UniverseFilter walks the world's enabled-body list, skipping bodies that have no
 * part, and AccelerationFilter uses both to clamp linear accelerations.
 */
#include "api/simulation/zkintegrationfilter.h"

#include <cmath>

#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtworld.h"
#include "kdtkor/src/kdtkorframe.h"

namespace Zk {

namespace {

// The solver frames of the universe's world; null without a world.
InternalConstraintFrames *framesOf(const ZkUniverse *universe)
{
    // A universe may have no world; either null gives null, and releaseRegistration then does
    // nothing.
    LokdWorld *world = universe ? universe->getLokdWorld() : nullptr;
    // InternalConstraintFrames is the one class of solver frames.
    return world && world->constraintFrames ? static_cast<InternalConstraintFrames *>(world->constraintFrames)
                                            : nullptr;
}

// The walk treats a body's user data as its part; null means the body has no part.
ZkPart *integrationFilterPartOf(const LokdBody *body) { return body ? static_cast<ZkPart *>(body->userData) : nullptr; }

// The first body from this one (included) that belongs to a part.
const LokdBody *firstWithPart(const LokdBody *body)
{
    // Follows the enabled list and gives null when no later body has a part.
    while (body && !integrationFilterPartOf(body))
        body = body->enabledNext;
    return body;
}

void fromVector(const ZkVector3 &v, KaReal out[3])
{
    for (int k = 0; k < 3; ++k)
        out[k] = v[k];
}

bool integrationFilterIsFinite(const ZkVector3 &v)
{
    // One NaN or infinite component is enough to refuse a write.
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

// ---- the list and its registration ----

ZkIntegrationFilter::ZkIntegrationFilter() : mWatch(this) {}

// mWatch is built on this and not copied, so the subscriber points back at the new object and not
// at other.
ZkIntegrationFilter::ZkIntegrationFilter(const ZkIntegrationFilter &other)
    : mFilters(other.mFilters), mUniverse(other.mUniverse), mLastResult(other.mLastResult), mWatch(this)
{
    // Not registered, but it must hear of the universe's deletion all the same.
    watch(mUniverse);
}

ZkIntegrationFilter &ZkIntegrationFilter::operator=(const ZkIntegrationFilter &other)
{
    if (this == &other)
        return *this;
    if (mUniverse != other.mUniverse) {
        // A registration with the old universe would call an object that now
        // names another one, and that could no longer clear it.
        releaseRegistration();
        unwatch(mUniverse);
        mUniverse = other.mUniverse;
        watch(mUniverse);
    }
    mFilters = other.mFilters;
    mLastResult = other.mLastResult;
    return *this;
}

// The callback is cleared when it is ours, so the solver never calls a deleted object through it.
ZkIntegrationFilter::~ZkIntegrationFilter() { setUniverse(nullptr); }

void ZkIntegrationFilter::setUniverse(ZkUniverse *universe)
{
    // A universe deleted earlier was already nulled by the watch, so nothing of it is touched
    // here.
    if (mUniverse) {
        releaseRegistration();
        unwatch(mUniverse);
    }
    mUniverse = universe;
    if (!universe)
        return;
    watch(universe);
    // Without a world the object only watches; it is registered only if setUniverse is called
    // again once there is a world.
    if (LokdWorld *world = universe->getLokdWorld())
        KdtKorConstraintFramesSetIntegrationFilter(world->constraintFrames, worldCallback, this);
}

void ZkIntegrationFilter::releaseRegistration() const
{
    InternalConstraintFrames *frames = framesOf(mUniverse);
    // Another object's callback (a later registration) stays.
    if (frames && frames->integration_filter == worldCallback && frames->integration_filter_data == this)
        KdtKorConstraintFramesSetIntegrationFilter(frames, nullptr, nullptr);
}

void ZkIntegrationFilter::watch(ZkUniverse *universe)
{
    if (universe)
        universe->addSubscriber(ZkBase::kDestroyed, &mWatch);
}

void ZkIntegrationFilter::unwatch(ZkUniverse *universe)
{
    if (universe)
        universe->removeSubscriber(ZkBase::kDestroyed, &mWatch);
}

void ZkIntegrationFilter::UniverseWatch::notify(ZkBase::Event event, ZkBase *object)
{
    // The world went with the universe: nothing is left to clear.
    if (event == ZkBase::kDestroyed && object == mOwner->mUniverse)
        mOwner->mUniverse = nullptr;
}

int ZkIntegrationFilter::worldCallback(void *data, int stage)
{
    // data is the object given in setUniverse; releaseRegistration compares it with this before
    // clearing.
    return static_cast<ZkIntegrationFilter *>(data)->applyFilter(stage);
}

void ZkIntegrationFilter::addFilter(Filter *filter)
{
    // A filter added twice is listed once, so it runs once per stage.
    if (filter)
        mFilters.addUnique(filter);
}

void ZkIntegrationFilter::removeFilter(Filter *filter)
{
    if (filter)
        mFilters.remove(filter);
}

bool ZkIntegrationFilter::containFilter(Filter *filter) const
{
    for (size_t i = 0; i < mFilters.size(); ++i)
        if (mFilters[i] == filter)
            return true;
    return false;
}

ZkIntegrationFilter::FilterResult ZkIntegrationFilter::applyFilter(int stage)
{
    // Reset first, so a stage other than 0 or 1, or an empty list, reports continue.
    mLastResult = kFilterContinue;
    if (stage != 0 && stage != 1)
        return mLastResult;
    // The size is read at each turn: a filter may take itself out.
    for (size_t i = 0; i < mFilters.size() && mLastResult == kFilterContinue; ++i)
        mLastResult = stage == 0 ? mFilters[i]->preStepFilter() : mFilters[i]->preIntegrationFilter();
    return mLastResult;
}

// ---- one part's body ----

KdtKorBody *ZkIntegrationFilter::PartFilter::solverBody(const char *accessor) const
{
    // When the assertion returns, the null result makes every accessor read zero or write nothing.
    if (!mPart) {
        ZkAssert(false, "ZkIntegrationFilter::PartFilter::%s: no part set\n", accessor);
        return nullptr;
    }
    LokdBody *body = mPart->getLokdBody();
    return body ? &body->korBody : nullptr;
}

KdtKorBody *ZkIntegrationFilter::PartFilter::solverBodyForWrite(const char *accessor, const ZkVector3 &value) const
{
    KdtKorBody *body = solverBody(accessor);
    // Checked only when there is a body, so a missing part raises the assertion alone, without the
    // warning too.
    if (body && !integrationFilterIsFinite(value)) {
        ZkWarning(0, "ZkIntegrationFilter::PartFilter::%s: the value is not finite; nothing changes.\n", accessor);
        return nullptr;
    }
    return body;
}

// Getters read one member of the solver record (zero without one); setters
// write it.
#define ZK_PART_FILTER_MEMBER(GET, SET, GETNAME, SETNAME, MEMBER)                                                    \
    void ZkIntegrationFilter::PartFilter::GET(ZkVector3 &out) const                                               \
    {                                                                                                              \
        const KdtKorBody *b = solverBody(GETNAME);                                                                 \
        out = b ? ZkVector3(b->MEMBER[0], b->MEMBER[1], b->MEMBER[2]) : ZkVector3();                               \
    }                                                                                                              \
    void ZkIntegrationFilter::PartFilter::SET(const ZkVector3 &v)                                                 \
    {                                                                                                              \
        if (KdtKorBody *b = solverBodyForWrite(SETNAME, v))                                                        \
            fromVector(v, b->MEMBER);                                                                              \
    }

// Each expansion defines one getter and one setter. The strings are what the messages show, so the
// external force and torque report as getPartForce, setPartForce, getPartTorque and setPartTorque.
ZK_PART_FILTER_MEMBER(getPartLinearAcceleration, setPartLinearAcceleration, "getPartLinearAcceleration",
                      "setPartLinearAcceleration", linearAcceleration)
ZK_PART_FILTER_MEMBER(getPartAngularAcceleration, setPartAngularAcceleration, "getPartAngularAcceleration",
                      "setPartAngularAcceleration", angularAcceleration)
ZK_PART_FILTER_MEMBER(getPartExternalForce, setPartExternalForce, "getPartForce", "setPartForce", force)
ZK_PART_FILTER_MEMBER(getPartExternalTorque, setPartExternalTorque, "getPartTorque", "setPartTorque", torque)
ZK_PART_FILTER_MEMBER(getPartConstraintForce, setPartConstraintForce, "getPartConstraintForce",
                      "setPartConstraintForce", constraintForce)
ZK_PART_FILTER_MEMBER(getPartConstraintTorque, setPartConstraintTorque, "getPartConstraintTorque",
                      "setPartConstraintTorque", constraintTorque)
ZK_PART_FILTER_MEMBER(getPartAngularMomentum, setPartAngularMomentum, "getPartAngularMomentum",
                      "setPartAngularMomentum", angularMomentum)

#undef ZK_PART_FILTER_MEMBER

void ZkIntegrationFilter::PartFilter::getPartTotalForce(ZkVector3 &out) const
{
    const KdtKorBody *b = solverBody("getPartTotalForce");
    // Zeroed first, so a missing body yields the zero vector.
    out = ZkVector3();
    if (b)
        for (int k = 0; k < 3; ++k)
            out[k] = b->force[k] + b->constraintForce[k];
}

// Example: with an external force of (1,0,0) and a requested total of (3,0,0), the constraint
// force becomes (2,0,0), so getPartTotalForce then returns (3,0,0).
void ZkIntegrationFilter::PartFilter::setPartTotalForce(const ZkVector3 &f)
{
    // The external force stays; the constraint force takes the difference.
    if (KdtKorBody *b = solverBodyForWrite("setPartTotalForce", f))
        for (int k = 0; k < 3; ++k)
            b->constraintForce[k] = f[k] - b->force[k];
}

void ZkIntegrationFilter::PartFilter::getPartTotalTorque(ZkVector3 &out) const
{
    const KdtKorBody *b = solverBody("getPartTotalTorque");
    out = ZkVector3();
    if (b)
        for (int k = 0; k < 3; ++k)
            out[k] = b->torque[k] + b->constraintTorque[k];
}

// Works like setPartTotalForce: the external torque is kept and constraintTorque takes t minus it.
void ZkIntegrationFilter::PartFilter::setPartTotalTorque(const ZkVector3 &t)
{
    if (KdtKorBody *b = solverBodyForWrite("setPartTotalTorque", t))
        for (int k = 0; k < 3; ++k)
            b->constraintTorque[k] = t[k] - b->torque[k];
}

// ---- walking a universe's parts ----

bool ZkIntegrationFilter::UniverseFilter::beginPart(PartFilter &pf) const
{
    // Cleared first, so every failing path leaves pf without a part.
    pf.setPart(nullptr);
    if (!mUniverse) {
        ZkAssert(false, "ZkIntegrationFilter::UniverseFilter::beginPart: no universe set\n");
        return false;
    }
    const LokdWorld *world = mUniverse->getLokdWorld();
    // The walk starts at the world's enabled list, so disabled bodies are never visited.
    const LokdBody *body = world ? firstWithPart(world->enabledBodies) : nullptr;
    pf.setPart(integrationFilterPartOf(body));
    return body != nullptr;
}

bool ZkIntegrationFilter::UniverseFilter::nextPart(PartFilter &pf) const
{
    const ZkPart *part = pf.getPart();
    const LokdBody *body = part ? part->getLokdBody() : nullptr;
    // Continues from the body of pf's current part; if that part has no body, the walk ends.
    body = body ? firstWithPart(body->enabledNext) : nullptr;
    pf.setPart(integrationFilterPartOf(body));
    return body != nullptr;
}

// ---- acceleration limit ----

ZkReal AccelerationFilter::checkedLimit(ZkReal limit)
{
    // NaN and infinities fail isfinite and negatives fail the comparison. Zero is kept, and it
    // scales every nonzero acceleration to zero.
    if (std::isfinite(limit) && limit >= 0.0)
        return limit;
    ZkWarning(0, "AccelerationFilter::AccelerationFilter: the limit %g is negative or not finite; 1000 is taken.\n",
              limit);
    return 1000.0;
}

AccelerationFilter::AccelerationFilter(ZkReal limit) : mLimit(checkedLimit(limit)) {}

AccelerationFilter::AccelerationFilter(ZkUniverse *universe, ZkReal limit)
    : UniverseFilter(universe), mLimit(checkedLimit(limit))
{
}

ZkIntegrationFilter::FilterResult AccelerationFilter::preIntegrationFilter()
{
    // |a|^2 > L: a * sqrt(L / |a|^2) has squared length L and a's direction.
    ZkIntegrationFilter::PartFilter pf;
    // The loop body runs once per walked part; an empty world or a missing universe skips it.
    for (bool more = beginPart(pf); more; more = nextPart(pf)) {
        ZkVector3 a;
        pf.getPartLinearAcceleration(a);
        const ZkReal s = a.length2();
        // Example: with the limit 1000 and a = (40,0,0), s = 1600 and the factor sqrt(1000/1600) =
        // 0.79 gives a = (31.6,0,0). s is divided into only when it exceeds the limit, so a zero
        // acceleration never divides by zero.
        if (s > mLimit) {
            a *= std::sqrt(mLimit / s);
            pf.setPartLinearAcceleration(a);
        }
    }
    // The filter never cancels, so the filters listed after it still run.
    return ZkIntegrationFilter::kFilterContinue;
}

} // namespace Zk
