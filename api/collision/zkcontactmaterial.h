#ifndef ZKCONTACTMATERIAL_H
#define ZKCONTACTMATERIAL_H

#include "api/collision/zkmaterialbase.h"
#include "kdt/src/kdtcontact.h"

namespace Zk {

// The contact parameters of one pair of materials: the ZkMaterialBase values
// plus locking and the integrated-slip option. Every dynamics contact holds
// its own copy (LokdContactSetParams below), which the contact row builder
// reads.
//
// Storage: a ZkContactMaterial owns a LokdContactMaterial record, or, built
// over a contact's record (LokdContactGetParams), edits that contact's copy in
// place. Locking: while unlocked, a material made for a pair of materials
// follows them; automatic locking (on by default) locks it at the first value
// change made through a setter. The pairing with source materials and the
// merge arrive with the material table; until then a contact material has no
// sources, so updating or unlocking it changes none of its values.
class ZkContactMaterial : public ZkMaterialBase {
public:
    // Own storage: default values, unlocked, automatic locking on,
    // integrated slip off, no sources.
    ZkContactMaterial();
    // A view over a contact's material (or any record the caller keeps alive);
    // nothing is reset. A null record gives a default material of its own.
    explicit ZkContactMaterial(LokdContactMaterial *record);
    // Own storage: the name and values of `other`, locked, automatic locking
    // off, the same integrated-slip option.
    ZkContactMaterial(const ZkContactMaterial &other);
    // The values, the user data and the integrated-slip option of `other`;
    // locks this material; the name, sources and automatic locking stay.
    ZkContactMaterial &operator=(const ZkContactMaterial &other);
    ~ZkContactMaterial() override;

    const char *getClassName() const override { return "ZkContactMaterial"; }
    // Locks the material when automatic locking is on.
    void updateValue() override;

    // Re-merges the material from its two source materials when it has both,
    // unless it is locked and `force` is false. Without sources: nothing.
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

    LokdContactMaterial *getData() { return mData; }
    const LokdContactMaterial *getData() const { return mData; }

private:
    LokdContactMaterial mOwn;
    LokdContactMaterial *mData;
};

} // namespace Zk

// A contact's copy of a contact material: copies the material into the
// contact (the copy is locked) and records its name as the contact's material
// name; returns that name (the material's storage: valid while the material
// lives and keeps its name). Null, with the toolkit's handle report, for a
// handle that is not a contact.
const char *LokdContactSetParams(LokdContactID contact, const Zk::ZkContactMaterial &material);

#endif
