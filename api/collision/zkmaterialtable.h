#ifndef ZKMATERIALTABLE_H
#define ZKMATERIALTABLE_H

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zksymmetrictable.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zkstdallocator.h"

namespace Zk {

class ZkContactProperties;

// The frame's materials and the contact material of every unordered pair of
// them. A material's index is its position; material 0 is "default". The
// table owns its materials and contact materials (the host must not delete
// them). Every pair of registered indices has its contact material, merged
// from its two materials by the merge function (one for all tables) and
// re-merged whenever one of them changes, until the host locks it by changing
// it.
//
// A pair's contact material is made the first time the pair is asked for
// (by getContactMaterial, setContactMaterial or a copy of the table; the dump
// shows the pairs not made yet without making them), merged then from the
// two materials as they are: it holds the values it would hold had it been
// made with the second material and re-merged at every change since (with
// the merge function current at that first lookup). So the
// storage grows with the materials and the pairs actually used, not with the
// square of the materials (4 096 materials register in a fraction of a
// second, in under 2 MB). A lookup is a hash-table search; the first
// lookup of a pair allocates. One thread at a time, lookups included.
//
// Unknown names and out-of-range indices give null or false without a
// message. A table holds at most ZkSymmetricTable::kMaxIdCount materials;
// growing past that, or to a negative index, is refused with a warning.
class ZkMaterialTable {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Writes into c the contact material of m1 and m2.
    typedef void (*MergeMaterialFn)(const ZkMaterial *m1, const ZkMaterial *m2, ZkContactMaterial *c);

    enum { kMaxMaterialCount = ZkSymmetricTable<ZkContactMaterial *>::kMaxIdCount };

    // Holds the material "default" (index 0) and its contact material
    // "default/default".
    ZkMaterialTable();
    // A copy of every material under the same index and of every contact
    // material (locked, also those made later from the materials as they were
    // at the copy); the equal-material list is not copied.
    ZkMaterialTable(const ZkMaterialTable &other);
    ZkMaterialTable &operator=(const ZkMaterialTable &other);
    ~ZkMaterialTable();

    // Deletes every material and contact material (and the facades handed
    // out); with registerDefault the table then registers "default".
    void clear(bool registerDefault);

    // The registered material of that name, or a new one (with material 0's
    // values) registered under the next index. Null, with a warning, for a
    // null or empty name or a full table.
    ZkMaterial *registerMaterial(const char *name);
    // Registers material, which the table then owns. The material already
    // registered is returned as is. A material equal (name and values) to a
    // registered one is kept aside with that one's index, and the registered
    // one is returned. Otherwise the material is renamed when its name is
    // taken ("name(1)" ...), takes the next index and is returned. Null for
    // null or a full table.
    ZkMaterial *registerMaterial(ZkMaterial *material);

    // Null for a null or unknown name, or an index out of range.
    ZkMaterial *getMaterial(const char *name) const;
    ZkMaterial *getMaterial(int index) const;
    int getMaterialCount() const { return static_cast<int>(mMaterials.size()); }

    // Makes materials 0 to n − 1 exist (missing ones named "Material", made
    // unique), and with them the contact material of every pair of them.
    // False, with a warning and nothing changed, when n is above
    // kMaxMaterialCount; true otherwise (nothing to do for n < 1).
    bool extendContactPropertyTable(int n);

    // The contact material of two materials (null stands for material 0);
    // null when an index is out of range, and null with a warning when the
    // pair's first lookup runs out of memory.
    ZkContactMaterial *getContactMaterial(const ZkMaterial *a, const ZkMaterial *b) const;
    ZkContactMaterial *getContactMaterial(int a, int b) const;
    // The contact material of two materials when their pair has it made
    // already, else null; never makes one, so it only reads the table (worker
    // threads may ask it while the stepping thread waits).
    ZkContactMaterial *findContactMaterial(const ZkMaterial *a, const ZkMaterial *b) const;
    // How many pairs have their contact material made (see above).
    int getContactMaterialCount() const { return static_cast<int>(mContactMaterials.size()); }
    // Assigns contactMaterial to the pair's entry, which locks it, with the
    // entry's own copy of the tire parameters. False for a null or
    // unregistered material or a null contact material.
    bool setContactMaterial(const ZkMaterial *a, const ZkMaterial *b, const ZkContactMaterial *contactMaterial);

    // Replaces the merge function of every table; null is ignored.
    static void setMergeMaterialFn(MergeMaterialFn fn);
    static MergeMaterialFn getMergeMaterialFn();
    // The default merge: the softer material (larger compliance; m2 on a tie)
    // gives restitution, threshold, compliance and damping; the larger
    // adhesion; integrated slip on only when the larger of the two settings
    // is Activated; per axis, equal models give the smaller coefficient, box
    // force and static friction scale and the larger slip, different models
    // the values of the one of higher priority (none 6, box proportional low
    // 5, high 4, scaled box 3, scaled box fast 2, box 1, neutral 0); the
    // larger slide.
    static void defaultMergeMaterialFn(const ZkMaterial *m1, const ZkMaterial *m2, ZkContactMaterial *c);
    // Runs the current merge function.
    static void updateContactMaterial(const ZkMaterial *m1, const ZkMaterial *m2, ZkContactMaterial *c);

    // The table as text through a DumpFileHelper on file (standard error for
    // null): the materials, then every pair's contact material.
    void dump(const char *file) const;

    // Deprecated calls. The debug configuration first warns "DEPRECATED:
    // 'ZkMaterialTable::<call>' is deprecated ... '<replacement>' should be
    // used instead. ...".
    bool isMaterialIdRegistered(int id) const;
    bool renameMaterial(const char *oldName, const char *newName);
    const char *getMaterialName(int id) const;
    int getMaterialID(const char *name) const;
    int getMaterialMaxIndex() const;
    // Registers (or finds) both materials and sets their entry to a locked
    // copy of properties' contact material; false when a name is refused.
    bool setContactProperties(const char *name1, const char *name2, const ZkContactProperties &properties);
    // Extends the table to max(id1, id2) + 1 when either id is unknown, sets
    // the entry to a locked copy and returns whether both ids were known.
    // A negative id or one past the table's limit: warning, false, no change.
    bool setContactProperties(int id1, int id2, const ZkContactProperties &properties);
    // The same for entry (id, i) of every registered i; whether id was known.
    bool setContactProperties(int id, const ZkContactProperties &properties);
    // The facade over the pair's contact material, made once and kept by the
    // table. Null for a refused name or id.
    ZkContactProperties *getContactProperties(const char *name1, const char *name2);
    ZkContactProperties *getContactProperties(int id1, int id2);

private:
    void copyFrom(const ZkMaterialTable &other);
    bool contains(const ZkMaterial *material) const;
    bool extendForIds(int id1, int id2, const char *call, bool *known);
    ZkContactProperties *facade(ZkContactMaterial *material);
    // The contact material of pair (a, b), both below the material count,
    // made and merged on first use; null with a warning when memory runs out.
    ZkContactMaterial *entry(int a, int b) const;
    // The made pair's contact material, or null.
    ZkContactMaterial *findEntry(int a, int b) const;
    void deleteContactMaterials();

    // Pair (i, j), i <= j, as i · 2^32 + j.
    static uint64_t pairKey(int a, int b);
    typedef std::unordered_map<uint64_t, ZkContactMaterial *, std::hash<uint64_t>, std::equal_to<uint64_t>,
                               ZkStdAllocator<std::pair<const uint64_t, ZkContactMaterial *>>>
        ContactMaterialMap;

    ZkArray<ZkMaterial *> mMaterials;
    // The pairs made so far (see above); lookups from const calls make them.
    mutable ContactMaterialMap mContactMaterials;
    // A table copied from another keeps that table's materials as they were
    // then: a pair below their count, not made yet, is made from them and
    // locked, as the copy of every pair would have held it. Owned, not
    // registered.
    ZkArray<ZkMaterial *> mCopiedMaterials;
    ZkArray<ZkContactProperties *> mProperties;
    ZkArray<ZkMaterial *> mEqualMaterials;

    static MergeMaterialFn sMergeMaterialFn;
};

} // namespace Zk

#endif
