/*
 * Keeps the frame's materials by index and makes each pair's contact material lazily, stored in a
 * hash map keyed by the sorted pair of indices. registerMaterial and extendContactPropertyTable
 * grow mMaterials, while getContactMaterial and setContactMaterial go through entry, which merges
 * a new pair from its two materials, makes it a dependent of both and stores it. A copied table
 * also keeps snapshot copies of the source's materials, so that pairs it makes later match what
 * the source would have given. clear deletes everything the table owns; construction, copying and
 * destruction each begin with it. The deprecated id and name calls warn, then reuse these paths.
 */
#include "api/collision/zkmaterialtable.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "api/collision/zkcontactproperties.h"
#include "api/foundation/zkmessages.h"
#include "api/foundation/zkstringutils.h"
#include "api/recording/dumpfilehelper.h"

namespace Zk {

// One merge function is shared by every table; it starts as the default and setMergeMaterialFn
// only ever replaces it with a non-null one.
ZkMaterialTable::MergeMaterialFn ZkMaterialTable::sMergeMaterialFn = ZkMaterialTable::defaultMergeMaterialFn;

namespace {

void materialTableReportDeprecated(const char *name, const char *replacement)
{
    ZkWarnDeprecated(name, replacement);
}

// Which of two different friction models a merge keeps: the higher value wins.
int mergePriority(int model)
{
    // Indexed by friction model 0 to 6; any other model gets -1, so it loses to every listed one.
    // Example: models 2 and 3 have priorities 5 and 4, so the material with model 2 gives that
    // axis its values.
    static const int kPriority[7] = {1, 3, 5, 4, 2, 0, 6};
    return (model >= 0 && model < 7) ? kPriority[model] : -1;
}

// On equal values both helpers return b.
double smaller(double a, double b) { return a < b ? a : b; }
double larger(double a, double b) { return a > b ? a : b; }

} // namespace

// With the arrays still empty, clear(true) only registers "default". Being the first material, it
// keeps ZkMaterial's own defaults because there is no material 0 to copy.
ZkMaterialTable::ZkMaterialTable() { clear(true); }

ZkMaterialTable::ZkMaterialTable(const ZkMaterialTable &other) { copyFrom(other); }

ZkMaterialTable &ZkMaterialTable::operator=(const ZkMaterialTable &other)
{
    // Without this guard, copyFrom's opening clear would delete the other table's materials before
    // reading them.
    if (this != &other)
        copyFrom(other);
    return *this;
}

// clear(false) deletes every owned object and does not register "default" again.
ZkMaterialTable::~ZkMaterialTable() { clear(false); }

void ZkMaterialTable::copyFrom(const ZkMaterialTable &other)
{
    // This drops the old materials, pairs, snapshots, equal materials and facades. None of them
    // survive a copy.
    clear(false);
    for (int i = 0; i < other.getMaterialCount(); ++i) {
        ZkMaterial *material = new ZkMaterial(*other.mMaterials[i]);
        if (!material) {
            ZkWarning(0, "ZkMaterialTable: not enough memory to copy material %d; the copy ends there.\n", i);
            break;
        }
        // Each copy takes its position as its index, so indices match the source table.
        material->mIndex = i;
        mMaterials.push_back(material);
        // If the size is still i, the push failed; the copy is deleted and the table keeps only
        // the materials copied so far.
        if (getMaterialCount() == i) {
            delete material;
            break;
        }
    }
    // The other's materials as they are now: the pairs the other has not made
    // are made from them when first asked for, locked (see entry).
    for (int i = 0; i < other.getMaterialCount(); ++i) {
        ZkMaterial *copied = new ZkMaterial(*other.mMaterials[i]);
        if (!copied)
            break;
        const size_t before = mCopiedMaterials.size();
        mCopiedMaterials.push_back(copied);
        // An array that did not grow leaves this copy unowned, so it is deleted and the snapshot
        // stops short.
        if (mCopiedMaterials.size() == before) {
            delete copied;
            break;
        }
    }
    // The pairs the other table has made are copied (locked, as assignment
    // leaves them).
    for (ContactMaterialMap::const_iterator it = other.mContactMaterials.begin();
         it != other.mContactMaterials.end(); ++it) {
        // The key is decoded back to (i, j) with i <= j. entry makes the pair here, and the
        // assignment then overwrites it with the source's values. A pair whose index is beyond
        // this table's count gives null and is skipped.
        const int i = static_cast<int>(it->first >> 32), j = static_cast<int>(it->first & 0xffffffffu);
        if (ZkContactMaterial *made = entry(i, j))
            *made = *it->second;
    }
    // The other, itself a copy, makes its missing pairs from the materials it
    // was copied with; where one of those has changed since, those pairs are
    // made here now, with the other's values.
    const int copiedByOther = static_cast<int>(other.mCopiedMaterials.size());
    // mCopiedMaterials here holds the source's current materials. A source pair it made from an
    // older snapshot would therefore differ here, and only materials that changed need this step.
    for (int i = 0; i < copiedByOther; ++i) {
        const ZkMaterial *then = other.mCopiedMaterials[static_cast<size_t>(i)];
        const ZkMaterial *now = other.mMaterials[static_cast<size_t>(i)];
        if (*then == *now && then->getIntegratedSlipDisplacement() == now->getIntegratedSlipDisplacement())
            continue;
        for (int k = 0; k < copiedByOther; ++k) {
            // Pairs the source already made were copied by the loop above.
            if (other.findEntry(i, k))
                continue;
            ZkContactMaterial *made = entry(i, k);
            // other.entry makes the pair in the source table too, because entry is const over a
            // mutable map.
            ZkContactMaterial *theirs = other.entry(i, k);
            if (made && theirs)
                *made = *theirs;
        }
    }
}

uint64_t ZkMaterialTable::pairKey(int a, int b)
{
    // The pair is sorted first, so (3, 1) and (1, 3) both give 1 · 2^32 + 3. Callers check the
    // range before this, so negative indices never reach the casts.
    const uint64_t i = static_cast<uint32_t>(a < b ? a : b), j = static_cast<uint32_t>(a < b ? b : a);
    return (i << 32) | j;
}

ZkContactMaterial *ZkMaterialTable::findEntry(int a, int b) const
{
    // This is a pure lookup; it never allocates, which is why findContactMaterial can use it from
    // readers.
    ContactMaterialMap::const_iterator it = mContactMaterials.find(pairKey(a, b));
    return it == mContactMaterials.end() ? nullptr : it->second;
}

ZkContactMaterial *ZkMaterialTable::entry(int a, int b) const
{
    if (ZkContactMaterial *found = findEntry(a, b))
        return found;
    // Example: entry(5, 2) gives j = 2 and k = 5, and needs 5 to be below the material count.
    const int j = a < b ? a : b, k = a < b ? b : a;
    if (j < 0 || k >= getMaterialCount())
        return nullptr; // a copy cut short by memory holds fewer materials
    ZkMaterial *mj = mMaterials[static_cast<size_t>(j)], *mk = mMaterials[static_cast<size_t>(k)];
    // Made as the table of every pair made it with the second material:
    // merged from materials j and k, a dependent of both.
    ZkContactMaterial *made = new ZkContactMaterial(mj, mk);
    bool stored = false;
    // k is the larger index, so j is also inside the snapshot whenever k is.
    if (made && static_cast<size_t>(k) < mCopiedMaterials.size()) {
        // A pair the copy held: named and merged from the materials as they
        // were copied, and locked by the assignment.
        ZkContactMaterial then(mCopiedMaterials[static_cast<size_t>(j)], mCopiedMaterials[static_cast<size_t>(k)]);
        *made = then;
        // The name is copied on its own, because assignment copies values but not the name.
        made->setName(then.getName());
    }
    if (made) {
        // The pair becomes a dependent of both materials, so a change to either one re-merges it;
        // for j == k it is added to that material's list only once.
        const size_t dependentsJ = mj->mDependents.size(), dependentsK = mk->mDependents.size();
        mj->mDependents.push_back(made);
        if (k != j)
            mk->mDependents.push_back(made);
        // The pair counts as stored only if every list it was added to actually grew.
        stored = mj->mDependents.size() > dependentsJ && (k == j || mk->mDependents.size() > dependentsK);
        if (stored) {
            try {
                // The map's allocator can throw std::bad_alloc here; that case is treated like a
                // failed push.
                mContactMaterials.emplace(pairKey(j, k), made);
            } catch (const std::bad_alloc &) {
                stored = false;
            }
        }
        // On any failure the pair is taken off both dependent lists and deleted. No material then
        // keeps a pointer to it, and the map does not hold it.
        if (!stored) {
            mj->mDependents.remove(made);
            mk->mDependents.remove(made);
            delete made;
            made = nullptr;
        }
    }
    if (!made)
        ZkWarning(0, "ZkMaterialTable::getContactMaterial: no memory for the contact material of %d and %d.\n", j,
                  k);
    return made;
}

void ZkMaterialTable::deleteContactMaterials()
{
    // Contact materials are deleted here, while the materials they depend on still exist; clear
    // deletes those materials afterwards.
    for (ContactMaterialMap::iterator it = mContactMaterials.begin(); it != mContactMaterials.end(); ++it)
        delete it->second;
    mContactMaterials.clear();
}

void ZkMaterialTable::clear(bool registerDefault)
{
    // Materials kept aside as equal are owned by the table and deleted with the rest.
    for (size_t i = 0; i < mEqualMaterials.size(); ++i)
        delete mEqualMaterials[i];
    mEqualMaterials.clear();
    deleteContactMaterials();
    for (size_t i = 0; i < mCopiedMaterials.size(); ++i)
        delete mCopiedMaterials[i];
    mCopiedMaterials.clear();
    for (size_t i = 0; i < mMaterials.size(); ++i)
        delete mMaterials[i];
    mMaterials.clear();
    for (size_t i = 0; i < mProperties.size(); ++i)
        delete mProperties[i];
    mProperties.clear();
    if (registerDefault)
        registerMaterial("default");
}

bool ZkMaterialTable::contains(const ZkMaterial *material) const
{
    // This compares pointers, not values; equality of values is checked separately in
    // registerMaterial.
    for (size_t i = 0; i < mMaterials.size(); ++i)
        if (mMaterials[i] == material)
            return true;
    return false;
}

ZkMaterial *ZkMaterialTable::registerMaterial(const char *name)
{
    if (!name || !*name) {
        ZkWarning(0, "ZkMaterialTable::registerMaterial: a material needs a name.\n");
        return nullptr;
    }
    // A registered name returns its material, so registering a name twice never adds a second
    // entry.
    if (ZkMaterial *known = getMaterial(name))
        return known;
    if (getMaterialCount() >= kMaxMaterialCount) {
        ZkWarning(0, "ZkMaterialTable::registerMaterial: the table holds at most %d materials.\n",
                  static_cast<int>(kMaxMaterialCount));
        return nullptr;
    }
    ZkMaterial *material = new ZkMaterial;
    if (!material) {
        ZkWarning(0, "ZkMaterialTable::registerMaterial: not enough memory for the material \"%s\".\n", name);
        return nullptr;
    }
    // *material = *mMaterials[0] gives the new material the values of material 0. The name follows
    // right after.
    if (!mMaterials.empty())
        *material = *mMaterials[0];
    material->setName(name);
    // The name is not registered yet, and equality needs equal names, so no registered material
    // equals this one. It takes the next index unless a push fails, and then the name version
    // deletes it.
    ZkMaterial *registered = registerMaterial(material);
    if (!registered)
        delete material;
    return registered;
}

ZkMaterial *ZkMaterialTable::registerMaterial(ZkMaterial *material)
{
    if (!material)
        return nullptr;
    if (contains(material))
        return material;
    // A material already kept aside returns the registered material whose index it recorded.
    for (size_t i = 0; i < mEqualMaterials.size(); ++i)
        if (mEqualMaterials[i] == material)
            return getMaterial(material->mIndex);
    for (size_t i = 0; i < mMaterials.size(); ++i)
        if (*mMaterials[i] == *material) {
            material->mIndex = static_cast<int>(i);
            mEqualMaterials.push_back(material);
            return mMaterials[i];
        }
    const int index = getMaterialCount();
    if (index >= kMaxMaterialCount) {
        ZkWarning(0, "ZkMaterialTable::registerMaterial: the table holds at most %d materials.\n",
                  static_cast<int>(kMaxMaterialCount));
        return nullptr;
    }
    // The collection of names is built only when the name is taken: a name
    // still free is its own unique variant.
    if (getMaterial(material->getName())) {
        ZkStringUtils::UniqueNamesCollection names;
        for (size_t i = 0; i < mMaterials.size(); ++i)
            names.addReferenceName(mMaterials[i]->getName());
        // The collection holds every registered name, so the result is free. Example: "steel"
        // taken gives "steel(1)".
        const std::string unique = names.add(material->getName());
        if (unique != material->getName())
            material->setName(unique.c_str());
    }
    material->mIndex = index;
    mMaterials.push_back(material);
    if (getMaterialCount() == index) {
        // Out of memory (the array warned): the caller keeps the material.
        material->mIndex = -1;
        return nullptr;
    }
    // The count is now index + 1, so this adds no materials. If it returns false, the push is
    // undone and the caller keeps the material.
    if (!extendContactPropertyTable(index + 1)) {
        mMaterials.pop_back();
        material->mIndex = -1;
        return nullptr;
    }
    return material;
}

ZkMaterial *ZkMaterialTable::getMaterial(const char *name) const
{
    if (!name)
        return nullptr;
    // Names are compared exactly, and the first match in index order wins.
    for (size_t i = 0; i < mMaterials.size(); ++i)
        if (std::strcmp(mMaterials[i]->getName(), name) == 0)
            return mMaterials[i];
    return nullptr;
}

ZkMaterial *ZkMaterialTable::getMaterial(int index) const
{
    return (index >= 0 && index < getMaterialCount()) ? mMaterials[index] : nullptr;
}

bool ZkMaterialTable::extendContactPropertyTable(int n)
{
    // Example: count 2 and n = 5 adds materials 2, 3 and 4.
    if (n < 1)
        return true;
    if (n > kMaxMaterialCount) {
        ZkWarning(0, "ZkMaterialTable::extendContactPropertyTable: the table holds at most %d materials (%d asked).\n",
                  static_cast<int>(kMaxMaterialCount), n);
        return false;
    }
    if (getMaterialCount() < n) {
        // The collection is built once. Each "Material" name is made unique against both the
        // registered names and those added in this loop.
        ZkStringUtils::UniqueNamesCollection names;
        for (size_t i = 0; i < mMaterials.size(); ++i)
            names.addReferenceName(mMaterials[i]->getName());
        while (getMaterialCount() < n) {
            // Unlike registerMaterial(name), these materials keep ZkMaterial's defaults instead of
            // copying material 0.
            ZkMaterial *material = new ZkMaterial;
            if (!material) {
                ZkWarning(0, "ZkMaterialTable::extendContactPropertyTable: not enough memory for material %d.\n",
                          getMaterialCount());
                return false;
            }
            material->setName(names.add("Material").c_str());
            material->mIndex = getMaterialCount();
            const int before = getMaterialCount();
            mMaterials.push_back(material);
            // A failed push deletes that material and returns false. Materials added before it
            // stay in the table.
            if (getMaterialCount() == before) {
                delete material;
                return false;
            }
        }
    }
    // The contact materials of the new pairs are made when first asked for.
    return true;
}

ZkContactMaterial *ZkMaterialTable::getContactMaterial(const ZkMaterial *a, const ZkMaterial *b) const
{
    // A null material stands for index 0. An index such as -1 from an unregistered material fails
    // the range check and gives null.
    return getContactMaterial(a ? a->getIndex() : 0, b ? b->getIndex() : 0);
}

ZkContactMaterial *ZkMaterialTable::findContactMaterial(const ZkMaterial *a, const ZkMaterial *b) const
{
    const int i = a ? a->getIndex() : 0, j = b ? b->getIndex() : 0;
    const int count = getMaterialCount();
    if (i < 0 || j < 0 || i >= count || j >= count)
        return nullptr;
    // This never makes a pair, so a pair that has not been made yet gives null even if both
    // indices are valid.
    return findEntry(i, j);
}

ZkContactMaterial *ZkMaterialTable::getContactMaterial(int a, int b) const
{
    const int count = getMaterialCount();
    if (a < 0 || b < 0 || a >= count || b >= count)
        return nullptr;
    return entry(a, b);
}

bool ZkMaterialTable::setContactMaterial(const ZkMaterial *a, const ZkMaterial *b,
                                         const ZkContactMaterial *contactMaterial)
{
    if (!a || !b || !contactMaterial)
        return false;
    // This makes the entry if needed, so setting a pair also counts as its first lookup.
    ZkContactMaterial *entry = getContactMaterial(a->getIndex(), b->getIndex());
    if (!entry)
        return false;
    *entry = *contactMaterial;
    // The entry is handed its own tire parameters again after the assignment, which copied them
    // from contactMaterial.
    entry->setTireModelParams(entry->getTireModelParams());
    return true;
}

void ZkMaterialTable::setMergeMaterialFn(MergeMaterialFn fn)
{
    if (fn)
        sMergeMaterialFn = fn;
}

ZkMaterialTable::MergeMaterialFn ZkMaterialTable::getMergeMaterialFn() { return sMergeMaterialFn; }

void ZkMaterialTable::updateContactMaterial(const ZkMaterial *m1, const ZkMaterial *m2, ZkContactMaterial *c)
{
    // No null check is needed, since setMergeMaterialFn never stores null.
    sMergeMaterialFn(m1, m2, c);
}

void ZkMaterialTable::defaultMergeMaterialFn(const ZkMaterial *m1, const ZkMaterial *m2, ZkContactMaterial *c)
{
    if (!m1 || !m2 || !c)
        return;
    // Compliance is compared strictly. Example: 1e-6 against 1e-5 picks m2, and so does a tie.
    const ZkMaterial *soft = m1->getCompliance() > m2->getCompliance() ? m1 : m2;
    c->setRestitution(soft->getRestitution());
    c->setRestitutionThreshold(soft->getRestitutionThreshold());
    c->setCompliance(soft->getCompliance());
    c->setDamping(soft->getDamping());
    c->setAdhesiveForce(larger(m1->getAdhesiveForce(), m2->getAdhesiveForce()));

    const int slip1 = m1->getIntegratedSlipDisplacement();
    const int slip2 = m2->getIntegratedSlipDisplacement();
    // The larger of the two integer settings decides; integrated slip is on only when that larger
    // value equals kActivated.
    c->setIntegratedSlipDisplacement((slip1 > slip2 ? slip1 : slip2) == ZkMaterial::kActivated);

    for (int axis = 0; axis < kLokdFrictionAxisCount; ++axis) {
        const int model1 = m1->getFrictionModel(axis);
        const int model2 = m2->getFrictionModel(axis);
        if (model1 == model2) {
            c->setFrictionModel(axis, model1);
            // Example: coefficients 0.4 and 0.6 give 0.4, while slip takes the larger of the two
            // values.
            c->setFrictionCoefficient(axis, smaller(m1->getFrictionCoefficient(axis), m2->getFrictionCoefficient(axis)));
            c->setBoxFrictionForce(axis, smaller(m1->getBoxFrictionForce(axis), m2->getBoxFrictionForce(axis)));
            c->setSlip(axis, larger(m1->getSlip(axis), m2->getSlip(axis)));
            c->setStaticFrictionScale(axis,
                                      smaller(m1->getStaticFrictionScale(axis), m2->getStaticFrictionScale(axis)));
        } else {
            // Every value on this axis comes from the winning material; the other material's
            // values are ignored here.
            const ZkMaterial *wins = mergePriority(model1) > mergePriority(model2) ? m1 : m2;
            c->setFrictionModel(axis, wins->getFrictionModel(axis));
            c->setFrictionCoefficient(axis, wins->getFrictionCoefficient(axis));
            c->setBoxFrictionForce(axis, wins->getBoxFrictionForce(axis));
            c->setSlip(axis, wins->getSlip(axis));
            c->setStaticFrictionScale(axis, wins->getStaticFrictionScale(axis));
        }
        // The larger slide is taken on every axis, whether the models agree or not.
        c->setSlide(axis, larger(m1->getSlide(axis), m2->getSlide(axis)));
    }
}

void ZkMaterialTable::dump(const char *file) const
{
    DumpFileHelper helper(file);
    FILE *out = static_cast<FILE *>(helper.getFilePtr());
    // Without a file pointer from the helper, nothing is written.
    if (!out)
        return;
    std::fputs("====== Beginning the material table ========= \n\n", out);
    std::fprintf(out, "Number of registred material %d\n\n", getMaterialCount());
    for (int i = 0; i < getMaterialCount(); ++i) {
        std::fprintf(out, "Name: %30s\t\t ID = %5d\n\n", mMaterials[i]->getName(), mMaterials[i]->getIndex());
        mMaterials[i]->dump(file);
    }
    std::fputs("\n\n", out);
    std::fputs("====== Material table Entries ========= \n\n", out);
    std::fputs("\n\n", out);
    // Only pairs with i <= j are listed, n(n + 1)/2 of them: 3 materials give 6 entries.
    for (int i = 0; i < getMaterialCount(); ++i)
        for (int j = i; j < getMaterialCount(); ++j) {
            std::fprintf(out, "\nentry (%3d, %3d)             %-12s %-12s:\n", i, j, mMaterials[i]->getName(),
                         mMaterials[j]->getName());
            // A pair not made yet is dumped as it would be made now, without
            // keeping it: a dump of a large table does not fill it.
            if (const ZkContactMaterial *made = findEntry(i, j)) {
                made->dump(file);
            } else {
                // The temporary is merged from the materials as they are now and is destroyed at
                // the end of this block.
                ZkContactMaterial merged(mMaterials[i], mMaterials[j]);
                merged.dump(file);
            }
        }
}

// --- deprecated calls ---------------------------------------------------------------

bool ZkMaterialTable::isMaterialIdRegistered(int id) const
{
    materialTableReportDeprecated("ZkMaterialTable::isMaterialIdRegistered", "ZkMaterialTable::getMaterial");
    return getMaterial(id) != nullptr;
}

bool ZkMaterialTable::renameMaterial(const char *oldName, const char *newName)
{
    materialTableReportDeprecated("ZkMaterialTable::renameMaterial", "ZkMaterial::setName");
    ZkMaterial *material = getMaterial(oldName);
    if (!material || !newName)
        return false;
    material->setName(newName);
    return true;
}

const char *ZkMaterialTable::getMaterialName(int id) const
{
    materialTableReportDeprecated("ZkMaterialTable::getMaterialName", "ZkMaterial::getName");
    const ZkMaterial *material = getMaterial(id);
    return material ? material->getName() : nullptr;
}

int ZkMaterialTable::getMaterialID(const char *name) const
{
    materialTableReportDeprecated("ZkMaterialTable::getMaterialID", "ZkMaterial::getIndex");
    const ZkMaterial *material = getMaterial(name);
    return material ? material->getIndex() : -1;
}

int ZkMaterialTable::getMaterialMaxIndex() const
{
    materialTableReportDeprecated("ZkMaterialTable::getMaterialMaxIndex", "ZkMaterial::getMaterialCount");
    return getMaterialCount() - 1;
}

bool ZkMaterialTable::extendForIds(int id1, int id2, const char *call, bool *known)
{
    const int top = id1 > id2 ? id1 : id2;
    // Example: ids (2, 7) with 4 materials give known = false and extend to 8. The call succeeds,
    // but the caller reports that the ids were unknown.
    if (id1 < 0 || id2 < 0 || top >= kMaxMaterialCount) {
        ZkWarning(0, "ZkMaterialTable::%s: invalid material id (%d, %d).\n", call, id1, id2);
        return false;
    }
    *known = top < getMaterialCount();
    return *known || extendContactPropertyTable(top + 1);
}

bool ZkMaterialTable::setContactProperties(const char *name1, const char *name2,
                                           const ZkContactProperties &properties)
{
    materialTableReportDeprecated("ZkMaterialTable::setContactProperties", "ZkMaterialTable::setContactMaterial");
    // Unknown names are registered here with material 0's values; a null or empty name fails.
    ZkMaterial *m1 = registerMaterial(name1);
    ZkMaterial *m2 = registerMaterial(name2);
    return m1 && m2 && setContactMaterial(m1, m2, properties.getContactMaterial());
}

bool ZkMaterialTable::setContactProperties(int id1, int id2, const ZkContactProperties &properties)
{
    materialTableReportDeprecated("ZkMaterialTable::setContactProperties", "ZkMaterialTable::setContactMaterial");
    bool known = false;
    if (!extendForIds(id1, id2, "setContactProperties", &known))
        return false;
    // After extendForIds succeeds, both ids are below the count, so both indexing operations are
    // in range.
    setContactMaterial(mMaterials[id1], mMaterials[id2], properties.getContactMaterial());
    return known;
}

bool ZkMaterialTable::setContactProperties(int id, const ZkContactProperties &properties)
{
    materialTableReportDeprecated("ZkMaterialTable::setContactProperties", "ZkMaterialTable::setContactMaterial");
    bool known = false;
    if (!extendForIds(id, id, "setContactProperties", &known))
        return false;
    // Setting every pair (id, i), including (id, id), makes count entries if none existed.
    for (int i = 0; i < getMaterialCount(); ++i)
        setContactMaterial(mMaterials[id], mMaterials[i], properties.getContactMaterial());
    return known;
}

ZkContactProperties *ZkMaterialTable::facade(ZkContactMaterial *material)
{
    if (!material)
        return nullptr;
    // The search is linear, so the same contact material always gets the same facade. The table
    // deletes its facades in clear.
    for (size_t i = 0; i < mProperties.size(); ++i)
        if (mProperties[i]->getContactMaterial() == material)
            return mProperties[i];
    ZkContactProperties *properties = new ZkContactProperties(material);
    mProperties.push_back(properties);
    return properties;
}

ZkContactProperties *ZkMaterialTable::getContactProperties(const char *name1, const char *name2)
{
    materialTableReportDeprecated("ZkMaterialTable::getContactProperties", "ZkMaterialTable::getContactMaterial");
    // Asking by name registers unknown names, so a lookup can grow the table.
    ZkMaterial *m1 = registerMaterial(name1);
    ZkMaterial *m2 = registerMaterial(name2);
    if (!m1 || !m2)
        return nullptr;
    return facade(getContactMaterial(m1, m2));
}

ZkContactProperties *ZkMaterialTable::getContactProperties(int id1, int id2)
{
    materialTableReportDeprecated("ZkMaterialTable::getContactProperties", "ZkMaterialTable::getContactMaterial");
    bool known = false;
    // The known flag is dropped here; unknown ids still extend the table before the lookup.
    if (!extendForIds(id1, id2, "getContactProperties", &known))
        return nullptr;
    return facade(getContactMaterial(id1, id2));
}

} // namespace Zk
