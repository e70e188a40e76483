#ifndef ZKCONTACTMATERIAL_H
#define ZKCONTACTMATERIAL_H

#include "api/collision/zkmaterialbase.h"
#include "api/vehicles/zkrollingresistancecoeffparams.h"
#include "kdt/src/kdtcontact.h"

namespace Zk {

class ZkContactProperties;
class ZkMaterial;
class ZkTireModelParams;

// The contact parameters of one pair of materials: the ZkMaterialBase values
// plus locking, the integrated-slip option, rolling resistance and optional
// tire-model parameters. The material table makes one for every pair of its
// materials, merged from the two (its name "<material 1>/<material 2>"), and
// keeps it merged while it is unlocked. The first value change made through a
// setter locks it while automatic locking is on (the default); setLocked(false)
// re-merges it and makes it follow its materials again.
//
// Storage: the values and the lock and slip flags live in a
// LokdContactMaterial record, the plain data every dynamics contact holds a
// copy of (LokdContactSetParams below copies the record, nothing else, and
// allocates nothing). A ZkContactMaterial owns its record or, built over a
// contact's record (LokdContactGetParams), edits that contact's copy in
// place. Sources, rolling resistance and tire parameters belong to the
// ZkContactMaterial object; a contact's copy does not carry them.
class ZkContactMaterial : public ZkMaterialBase {
public:
    // Own storage: default values, unlocked, automatic locking on,
    // integrated slip off, no sources, no tire parameters.
    ZkContactMaterial();
    // For the pair (m1, m2) of the material table: as above with the two
    // sources, then merged (update(false)).
    ZkContactMaterial(ZkMaterial *m1, ZkMaterial *m2);
    // A view over a contact's material (or any record the caller keeps alive);
    // nothing is reset. A null record gives a default material of its own.
    explicit ZkContactMaterial(LokdContactMaterial *record);
    // Own storage: the name and values of other, locked, automatic locking
    // off, the same integrated-slip option and rolling resistance, no
    // sources, and its own clone of other's tire parameters.
    ZkContactMaterial(const ZkContactMaterial &other);
    // The values, the user data, the integrated-slip option and the rolling
    // resistance of other, and its own clone of other's tire parameters;
    // locks this material. The name, sources and automatic locking stay.
    ZkContactMaterial &operator=(const ZkContactMaterial &other);
    // Assignment from the contact material the facade holds.
    ZkContactMaterial &operator=(const ZkContactProperties &properties);
    // Deletes the tire parameters it owns.
    ~ZkContactMaterial() override;

    const char *getClassName() const override { return "ZkContactMaterial"; }
    // Locks the material when automatic locking is on.
    void updateValue() override;
    // The base dump, then the lock, automatic locking, integrated slip and
    // tire model lines.
    void dump(const char *file) const override;

    // Re-merges the material from its two source materials through the
    // material table's merge function, renaming it "<m1>/<m2>", unless it is
    // locked and force is false. Without both sources: nothing. The merge does
    // not lock it.
    void update(bool force);
    // Unlocking a locked material re-merges it first (update(true)).
    void setLocked(bool locked);
    bool isLocked() const { return mData->locked; }
    void setAutomaticLocking(bool on) { mData->automaticLocking = on; }
    bool isAutomaticLocking() const { return mData->automaticLocking; }
    // Friction rows of contacts with this material hold the slip accumulated
    // since the contact began as a position error (then calls updateValue).
    void setIntegratedSlipDisplacement(bool on);
    bool getIntegratedSlipDisplacement() const { return mData->integratedSlipDisplacement; }

    ZkMaterial *getSourceMaterial1() const { return mSource1; }
    ZkMaterial *getSourceMaterial2() const { return mSource2; }

    // Rolling resistance (see ZkRollingResistanceCoeffParams); these setters
    // do not lock. The table takes n points (x speeds in m/s increasing). A
    // coefficient, factor or table value that is negative (a resistance that
    // drives the wheel) or not finite is refused with a warning (nothing
    // changes).
    void setRollingResistanceCoeffType(int type) { mRollingResistance.coeffType = type; }
    int getRollingResistanceCoeffType() const { return mRollingResistance.coeffType; }
    void setRollingResistanceBaseCoeff(double coeff);
    double getRollingResistanceBaseCoeff() const { return mRollingResistance.baseCoeff; }
    void setRollingResistanceSpeedFactor(double factor);
    double getRollingResistanceSpeedFactor() const { return mRollingResistance.speedFactor; }
    void setRollingResistanceCoeffTable(int n, const double *x, const double *y);
    const ZkTable1D &getRollingResistanceCoeffTable() const { return mRollingResistance.coeffTable; }
    const ZkRollingResistanceCoeffParams &getRollingResistance() const { return mRollingResistance; }

    // Stores the material's own clone of params (null clears). A set with a
    // member that is not a finite number is refused with a warning naming it
    // (nothing changes). Passing the
    // pointer already held changes nothing when it is owned or null, and
    // otherwise replaces it by an owned clone.
    void setTireModelParams(const ZkTireModelParams *params);
    // The tire parameters; null when none.
    const ZkTireModelParams *getTireModelParams() const { return mTireParams; }

    LokdContactMaterial *getData() { return mData; }
    const LokdContactMaterial *getData() const { return mData; }

private:
    void releaseTireParams();

    LokdContactMaterial mOwn;
    LokdContactMaterial *mData;
    ZkMaterial *mSource1 = nullptr;
    ZkMaterial *mSource2 = nullptr;
    ZkRollingResistanceCoeffParams mRollingResistance;
    const ZkTireModelParams *mTireParams = nullptr;
    bool mOwnsTireParams = false;
};

} // namespace Zk

// A contact's copy of a contact material: copies the material's record into
// the contact (the copy is locked) and records its name as the contact's
// material name; returns that name (the material's storage: valid while the
// material lives and keeps its name). Null, with the toolkit's handle report,
// for a handle that is not a contact.
const char *LokdContactSetParams(LokdContactID contact, const Zk::ZkContactMaterial &material);

#endif
