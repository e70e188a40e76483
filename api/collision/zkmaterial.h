#ifndef ZKMATERIAL_H
#define ZKMATERIAL_H

#include "api/collision/zkmaterialbase.h"
#include "api/foundation/zkarray.h"

namespace Zk {

class ZkContactMaterial;
class ZkMaterialTable;

// A named material of the frame's material table, registered there under an
// index. The table makes one contact material for every pair of its
// materials; while those are unlocked they follow this material: every change
// of its values or name re-merges them.
class ZkMaterial : public ZkMaterialBase {
public:
    // How friction rows of contacts with this material treat the slip
    // accumulated since the contact began; in a merge the larger value wins
    // and only Activated turns it on.
    enum IntegratedSlipDisplacement { kNeutral = 0, kDeactivated = 1, kActivated = 2, kNever = 3 };

    // Default values, index -1, named "material".
    ZkMaterial();
    // The values and the integrated slip displacement of other, with its
    // name; index -1 and no dependent contact materials.
    ZkMaterial(const ZkMaterial &other);
    // The values and the integrated slip displacement (not the name, the
    // index or the dependents); re-merges the dependents.
    ZkMaterial &operator=(const ZkMaterial &other);
    ~ZkMaterial() override;

    const char *getClassName() const override { return "ZkMaterial"; }
    // Renames the material, then re-merges the dependents (their names
    // follow).
    void setName(const char *name) override;
    // Re-merges the dependents that are not locked.
    void updateValue() override;
    // The base dump, then the integrated slip displacement.
    void dump(const char *file) const override;

    // The index in the material table; -1 until registered.
    int getIndex() const { return mIndex; }
    // Stores the value, then updateValue.
    void setIntegratedSlipDisplacement(IntegratedSlipDisplacement value);
    IntegratedSlipDisplacement getIntegratedSlipDisplacement() const { return mIntegratedSlipDisplacement; }

    // The contact materials that follow this material (not owned).
    const ZkArray<ZkContactMaterial *> &getDependents() const { return mDependents; }

private:
    friend class ZkMaterialTable;

    LokdMaterialValues mOwnValues;
    int mIndex = -1;
    IntegratedSlipDisplacement mIntegratedSlipDisplacement = kNeutral;
    ZkArray<ZkContactMaterial *> mDependents;
};

} // namespace Zk

#endif
