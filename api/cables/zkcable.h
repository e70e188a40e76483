#ifndef ZKCABLE_H
#define ZKCABLE_H

#include "api/cables/zkcablebase.h"
#include "api/cables/zkcableproperties.h"
#include "api/simulation/zkassemblybase.h"

namespace Zk {

// A cable, hose or rope: an assembly of small parts ("segments") joined by
// prismatic constraints, built, paid out, reeled in and subdivided from the
// pools of its one properties record (ZkCableProperties, owned). The cable
// is its own first section (the main section, holding the cable's first and
// last part until it is broken); breaking adds extra sections, owned too.
// Sections are numbered 0 (the main one) to getCableCount() - 1.
//
// Every cable names its parts cable_part_<index>, so a part name found by
// name lookups does not tell two cables apart: look parts up through their
// cable (findEntityFromName on the cable, or getCablePart).
class ZkCable : public ZkAssemblyBase, public ZkCableBase {
    ZK_DECLARE_CLASS_TYPE(ZkCable, 382, ZkAssemblyBase)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Deletes the extra sections and the properties record (with its
    // pools' bookkeeping); the assembly then deletes the parts and constraints.
    ~ZkCable() override;

    const char *getClassName() const override { return "ZkCable"; }

    // 1 + the number of extra sections.
    int getCableCount() const { return 1 + static_cast<int>(mExtraSections.size()); }
    ZkCableProperties *getProperties() const { return mProperties; }
    // The largest segment length of section s (m); 0 when there is no such section.
    double getCurrentLargestSegmentLength(int s) const;

    // The main section's and every extra section's stored lengths again.
    void updateCableRelax() override;

protected:
    // An empty cable: no properties, no parts.
    ZkCable();

    // The properties follow the cable into the universe.
    void _connectUniverse(ZkUniverse *universe) override;

    // Section s (0 the main section); null when there is none.
    ZkCableBase *getCable(int s);
    const ZkCableBase *getCable(int s) const;

private:
    friend class ZkCableProperties;

    ZkCable(const ZkCable &) = delete;
    ZkCable &operator=(const ZkCable &) = delete;

    ZkArray<ZkCableBase *> mExtraSections;
};

} // namespace Zk

#endif
