/*
 * Captures and restores a universe: loadState reads gravity, time step, capacity counts and the
 * three contact maxima, keeps exactly one sub-state for the root assembly and records the contact
 * history. The restores put settings back, then sub-states, then contacts, and optionally refresh
 * every node of the frame. Each virtual entry point reaches the universe through asUniverse, so it
 * does nothing when the state is unbound or bound to some other kind of object. Settings must come
 * before sub-states, and contacts after them, because contacts are rebuilt from the positions the
 * sub-states restore.
 */
#include "api/recording/zkstateuniverse.h"

#include "api/collision/zkcollisionpairrequest.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkuniverse.h"

namespace Zk {

namespace {

ZkUniverse *asUniverse(ZkBase *object)
{
    // The class check comes before the cast: a null or non-universe base object yields null
    // instead of a wrong downcast.
    return object && object->isOfClassType(ZkUniverse::getStaticClassType()) ? static_cast<ZkUniverse *>(object)
                                                                             : nullptr;
}

// A missing request reads as 0, the same value as the default sensor maxima.
int contactMaxCount(ZkCollisionPairRequest *request) { return request ? request->getContactMaxCount() : 0; }

void setContactMaxCount(ZkCollisionPairRequest *request, int count)
{
    // Without a request the saved count is dropped.
    if (request)
        request->setContactMaxCount(count);
}

} // namespace

// Unbound; the member defaults from the header apply.
ZkStateUniverse::ZkStateUniverse() : ZkStateBase(nullptr) {}

ZkStateUniverse::ZkStateUniverse(ZkUniverse *universe) : ZkStateBase(nullptr)
{
    if (universe)
        loadState(universe);
}

ZkStateUniverse::ZkStateUniverse(const ZkStateUniverse &other)
    : ZkStateBase(other), mGravity(other.mGravity), mCollisionGeometryMaxCount(other.mCollisionGeometryMaxCount),
      mCollisionGeometryPairMaxCount(other.mCollisionGeometryPairMaxCount), mTimeStep(other.mTimeStep),
      mPartPartContactMaxCount(other.mPartPartContactMaxCount),
      mSensorPartContactMaxCount(other.mSensorPartContactMaxCount),
      mSensorSensorContactMaxCount(other.mSensorSensorContactMaxCount), mContacts(other.mContacts)
{
}

ZkStateUniverse &ZkStateUniverse::operator=(const ZkStateUniverse &other)
{
    // Self-assignment returns before any member is touched.
    if (this == &other)
        return *this;
    ZkStateBase::operator=(other);
    mGravity = other.mGravity;
    mCollisionGeometryMaxCount = other.mCollisionGeometryMaxCount;
    mCollisionGeometryPairMaxCount = other.mCollisionGeometryPairMaxCount;
    mTimeStep = other.mTimeStep;
    mPartPartContactMaxCount = other.mPartPartContactMaxCount;
    mSensorPartContactMaxCount = other.mSensorPartContactMaxCount;
    mSensorSensorContactMaxCount = other.mSensorSensorContactMaxCount;
    mContacts = other.mContacts;
    return *this;
}

ZkStateUniverse::~ZkStateUniverse() {}

ZkStateBase *ZkStateUniverse::clone() const { return new ZkStateUniverse(*this); }

void ZkStateUniverse::load()
{
    if (ZkUniverse *universe = asUniverse(getBaseObject()))
        loadState(universe);
}

void ZkStateUniverse::restore(bool updateNodes) const
{
    if (ZkUniverse *universe = asUniverse(getBaseObject()))
        restoreState(universe, updateNodes);
}

void ZkStateUniverse::restoreKinematic(bool updateNodes) const
{
    if (ZkUniverse *universe = asUniverse(getBaseObject()))
        restoreKinematicState(universe, updateNodes);
}

void ZkStateUniverse::restoreWithOptions(ZkAssemblyBase::eStateOption option, bool updateNodes) const
{
    ZkUniverse *universe = asUniverse(getBaseObject());
    if (!universe)
        return;
    // Runs for every option, including one that matches neither branch and so only updates nodes
    // when asked.
    cleanSubStates();
    if (option == ZkAssemblyBase::kStateFull) {
        // The same order as restoreState: settings, then sub-states, then contacts rebuilt from
        // the positions the sub-states have just placed.
        restoreSettings(universe);
        restoreSubStatesWithOptions(ZkAssemblyBase::kStateFull);
        restoreContacts(universe);
    } else if (option == ZkAssemblyBase::kStateKinematic) {
        // Kinematic: gravity, time step, contact maxima and contacts stay as they are.
        restoreSubStatesWithOptions(ZkAssemblyBase::kStateKinematic);
    }
    // Applies whatever the option was.
    if (updateNodes)
        ZkFrame::instance()->updateAllNodes();
}

void ZkStateUniverse::reconnectBaseObject()
{
    // Only an unbound state rebinds; a bound one keeps its universe and goes straight to the
    // base's reconnection.
    if (!getBaseObject()) {
        ZkFrame *frame = ZkFrame::currentInstance();
        // Without a frame, or with no universe in it, the state stays unbound and the base
        // reconnection still runs.
        if (ZkUniverse *first = frame && frame->getUniverseCount() > 0 ? frame->getUniverse(0) : nullptr)
            setBaseObject(first);
    }
    ZkStateBase::reconnectBaseObject();
}

void ZkStateUniverse::loadState(ZkUniverse *universe)
{
    if (!universe)
        return;
    mGravity = universe->getGravity();
    mCollisionGeometryMaxCount = universe->getCollisionGeometryMaxCount();
    mCollisionGeometryPairMaxCount = universe->getCollisionGeometryPairMaxCount();
    mTimeStep = universe->getTimeStep();
    // The part-part maximum comes from the request of pair (0, 0) only, and restoreSettings writes
    // it back to that same request.
    mPartPartContactMaxCount = contactMaxCount(universe->getPartPartCollisionPairRequest(0, 0));
    mSensorPartContactMaxCount = contactMaxCount(universe->getSensorPartCollisionPairRequest());
    mSensorSensorContactMaxCount = contactMaxCount(universe->getSensorSensorCollisionPairRequest());

    // The sub-state list is reduced to one entry: the existing state of the root assembly,
    // reloaded in place, or a fresh one from createState.
    ZkAssemblyBase *root = universe->getRootAssembly();
    ZkStateBase *kept = root ? findSubState(root) : nullptr;
    // If the lookup yields this state itself, it is neither loaded nor kept as its own sub-state.
    if (kept == this)
        kept = nullptr;
    if (kept)
        kept->load();
    // Walks backwards, so removing entry i leaves the indices still to visit unchanged; e.g. with
    // 3 sub-states and kept at 1, entries 2 and then 0 are removed and deleted.
    for (int i = getSubStateCount(); i-- > 0;) {
        ZkStateBase *s = getSubState(i);
        if (s != kept) {
            removeSubState(s);
            delete s;
        }
    }
    // A root with no earlier state gets a new one; with no root the list ends empty.
    if (!kept && root)
        addSubState(root->createState());
    // Contacts are captured from the world and space as they stand now, after the sub-states.
    mContacts.capture(universe->getLokdWorld(), universe->getLokcSpace());
    // Bound last, once everything else is captured.
    setBaseObject(universe);
}

void ZkStateUniverse::restoreContacts(ZkUniverse *universe) const
{
    // The universe's contacts are reset against the saved history before that history is written
    // back into the world and space.
    universe->resetContacts(false, &mContacts);
    mContacts.restore(universe->getLokdWorld(), universe->getLokcSpace());
}

void ZkStateUniverse::restoreSettings(ZkUniverse *universe) const
{
    // The geometry and pair maxima are captured but never written back here.
    universe->setGravity(mGravity);
    universe->setTimeStep(mTimeStep);
    setContactMaxCount(universe->getPartPartCollisionPairRequest(0, 0), mPartPartContactMaxCount);
    setContactMaxCount(universe->getSensorPartCollisionPairRequest(), mSensorPartContactMaxCount);
    setContactMaxCount(universe->getSensorSensorCollisionPairRequest(), mSensorSensorContactMaxCount);
}

void ZkStateUniverse::restoreState(ZkUniverse *universe, bool updateNodes) const
{
    if (!universe) {
        ZkWarning(0, "ZkStateUniverse::restoreState : mUniverse is NULL\n");
        return;
    }
    // Settings precede the sub-states so that they are in place when the bodies are restored.
    cleanSubStates();
    restoreSettings(universe);
    restoreSubStates();
    restoreContacts(universe);
    if (updateNodes)
        ZkFrame::instance()->updateAllNodes();
}

void ZkStateUniverse::restoreKinematicState(ZkUniverse *universe, bool updateNodes) const
{
    if (!universe) {
        ZkWarning(0, "ZkStateUniverse::restoreKinematicState : mUniverse is NULL\n");
        return;
    }
    // Only the sub-states, and kinematically; gravity, time step and contacts remain as they are.
    cleanSubStates();
    restoreKinematicSubStates();
    if (updateNodes)
        ZkFrame::instance()->updateAllNodes();
}

} // namespace Zk
