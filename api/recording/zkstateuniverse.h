#ifndef ZKSTATEUNIVERSE_H
#define ZKSTATEUNIVERSE_H

#include "api/collision/zkcontacthistory.h"
#include "api/foundation/zkreal.h"
#include "api/foundation/zkvector3.h"
#include "api/recording/zkstatebase.h"

namespace Zk {

class ZkUniverse;

// The snapshot of a whole universe: gravity (m/s^2), time step (s), the
// maximum contact counts of the part-part (0, 0), sensor-part and
// sensor-sensor requests, and below it the state of the root assembly. The
// maximum geometry and pair counts are captured only: a universe keeps the
// room it was made with.
//
// It keeps the universe's contacts as well (ZkContactHistory): the full
// restore gives the space back the bounds it held for each model, makes
// the contacts anew from the restored positions, as contacts are made in a
// step, and then gives each pair back the contacts it held, with their
// history, its models' order and its place in the pairs' walk, and the
// world its orders, so that the next step continues the run the snapshot
// was taken of, bit for bit.
class ZkStateUniverse : public ZkStateBase {
public:
    ZkStateUniverse();
    // Captured when universe is not null.
    explicit ZkStateUniverse(ZkUniverse *universe);
    ZkStateUniverse(const ZkStateUniverse &other);
    ZkStateUniverse &operator=(const ZkStateUniverse &other);
    ~ZkStateUniverse() override;

    ZkStateBase *clone() const override;
    void load() override;
    void restore(bool updateNodes) const override;
    void restoreKinematic(bool updateNodes) const override;
    // 0: the full restore with every sub-state by option 0; 1: every
    // sub-state by option 1; others nothing. The root assembly's state
    // combines the option with the root assembly's own.
    void restoreWithOptions(ZkAssemblyBase::eStateOption option, bool updateNodes) const override;
    // Unbound: binds to the frame's first universe, whatever its name (a
    // universe is one of a kind in most hosts and is rarely named).
    void reconnectBaseObject() override;

    // Capture; nothing for null.
    void loadState(ZkUniverse *universe);
    // Settings back, every sub-state restored, the space's bounds given back,
    // contacts made anew from the restored positions, then the saved
    // contacts, pairs and orders given back. Null:
    // warning
    // "ZkStateUniverse::restoreState : mUniverse is NULL\n".
    void restoreState(ZkUniverse *universe, bool updateNodes) const;
    // Sub-states kinematically; settings and contacts untouched. Null:
    // warning "ZkStateUniverse::restoreKinematicState : mUniverse is NULL\n".
    void restoreKinematicState(ZkUniverse *universe, bool updateNodes) const;

    const ZkVector3 &getGravity() const { return mGravity; }
    int getCollisionGeometryMaxCount() const { return mCollisionGeometryMaxCount; }
    int getCollisionGeometryPairMaxCount() const { return mCollisionGeometryPairMaxCount; }
    ZkReal getTimeStep() const { return mTimeStep; }
    int getPartPartContactMaxCount() const { return mPartPartContactMaxCount; }
    int getSensorPartContactMaxCount() const { return mSensorPartContactMaxCount; }
    int getSensorSensorContactMaxCount() const { return mSensorSensorContactMaxCount; }
    const ZkContactHistory &getContactHistory() const { return mContacts; }

private:
    void restoreSettings(ZkUniverse *universe) const;
    void restoreContacts(ZkUniverse *universe) const;

    ZkVector3 mGravity = ZkVector3(0, static_cast<ZkReal>(-9.8f), 0);
    int mCollisionGeometryMaxCount = 25;
    int mCollisionGeometryPairMaxCount = 300;
    ZkReal mTimeStep = 1.0 / 60.0;
    int mPartPartContactMaxCount = 4;
    int mSensorPartContactMaxCount = 0;
    int mSensorSensorContactMaxCount = 0;
    ZkContactHistory mContacts;
};

} // namespace Zk

#endif
