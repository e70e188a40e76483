#include "api/collision/zkmaterialtable.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "api/collision/zkcontactproperties.h"
#include "api/foundation/zkmessages.h"
#include "api/foundation/zkstringutils.h"
#include "api/recording/dumpfilehelper.h"

namespace Zk {

ZkMaterialTable::MergeMaterialFn ZkMaterialTable::sMergeMaterialFn = ZkMaterialTable::defaultMergeMaterialFn;

namespace {

void reportDeprecated(const char *name, const char *replacement)
{
    ZkWarnDeprecated(name, replacement);
}

// Which of two different friction models a merge keeps: the higher value wins.
int mergePriority(int model)
{
    static const int kPriority[7] = {1, 3, 5, 4, 2, 0, 6};
    return (model >= 0 && model < 7) ? kPriority[model] : -1;
}

double smaller(double a, double b) { return a < b ? a : b; }
double larger(double a, double b) { return a > b ? a : b; }

} // namespace

ZkMaterialTable::ZkMaterialTable() { clear(true); }

ZkMaterialTable::ZkMaterialTable(const ZkMaterialTable &other) { copyFrom(other); }

ZkMaterialTable &ZkMaterialTable::operator=(const ZkMaterialTable &other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

ZkMaterialTable::~ZkMaterialTable() { clear(false); }

void ZkMaterialTable::copyFrom(const ZkMaterialTable &other)
{
    clear(false);
    for (int i = 0; i < other.getMaterialCount(); ++i) {
        ZkMaterial *material = new ZkMaterial(*other.mMaterials[i]);
        material->mIndex = i;
        mMaterials.push_back(material);
    }
    extendContactPropertyTable(getMaterialCount());
    for (int i = 0; i < getMaterialCount(); ++i)
        for (int j = i; j < getMaterialCount(); ++j)
            if (ZkContactMaterial *entry = getContactMaterial(i, j))
                if (const ZkContactMaterial *from = other.getContactMaterial(i, j))
                    *entry = *from;
}

void ZkMaterialTable::clear(bool registerDefault)
{
    for (size_t i = 0; i < mEqualMaterials.size(); ++i)
        delete mEqualMaterials[i];
    mEqualMaterials.clear();
    for (int i = 0; i < mContactMaterials.getSize(); ++i)
        for (int j = i; j < mContactMaterials.getSize(); ++j)
            delete mContactMaterials.getEntry(i, j);
    mContactMaterials.clear();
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
    if (!mMaterials.empty())
        *material = *mMaterials[0];
    material->setName(name);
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
    ZkStringUtils::UniqueNamesCollection names;
    for (size_t i = 0; i < mMaterials.size(); ++i)
        names.addReferenceName(mMaterials[i]->getName());
    const std::string unique = names.add(material->getName());
    if (unique != material->getName())
        material->setName(unique.c_str());
    material->mIndex = index;
    mMaterials.push_back(material);
    if (getMaterialCount() == index) {
        // Out of memory (the array warned): the caller keeps the material.
        material->mIndex = -1;
        return nullptr;
    }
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
    if (n < 1)
        return true;
    if (n > kMaxMaterialCount) {
        ZkWarning(0, "ZkMaterialTable::extendContactPropertyTable: the table holds at most %d materials (%d asked).\n",
                  static_cast<int>(kMaxMaterialCount), n);
        return false;
    }
    // The contact table first: when it cannot grow, nothing has changed.
    if (mContactMaterials.getSize() < n && !mContactMaterials.grow(n - 1, nullptr))
        return false;
    if (getMaterialCount() < n) {
        ZkStringUtils::UniqueNamesCollection names;
        for (size_t i = 0; i < mMaterials.size(); ++i)
            names.addReferenceName(mMaterials[i]->getName());
        while (getMaterialCount() < n) {
            ZkMaterial *material = new ZkMaterial;
            material->setName(names.add("Material").c_str());
            material->mIndex = getMaterialCount();
            mMaterials.push_back(material);
        }
    }
    for (int j = 0; j < n; ++j)
        for (int k = j; k < n; ++k) {
            ZkContactMaterial *&entry = mContactMaterials.getEntry(j, k);
            if (entry)
                continue;
            entry = new ZkContactMaterial(mMaterials[j], mMaterials[k]);
            if (!entry) {
                // The pair stays without its contact material (lookups answer
                // null); a later extension tries again.
                ZkWarning(0, "ZkMaterialTable: no memory for the contact material of %d and %d.\n", j, k);
                continue;
            }
            mMaterials[j]->mDependents.push_back(entry);
            if (k != j)
                mMaterials[k]->mDependents.push_back(entry);
        }
    return true;
}

ZkContactMaterial *ZkMaterialTable::getContactMaterial(const ZkMaterial *a, const ZkMaterial *b) const
{
    return getContactMaterial(a ? a->getIndex() : 0, b ? b->getIndex() : 0);
}

ZkContactMaterial *ZkMaterialTable::getContactMaterial(int a, int b) const
{
    const int count = getMaterialCount() < mContactMaterials.getSize() ? getMaterialCount()
                                                                        : mContactMaterials.getSize();
    if (a < 0 || b < 0 || a >= count || b >= count)
        return nullptr;
    return mContactMaterials.getEntry(a, b);
}

bool ZkMaterialTable::setContactMaterial(const ZkMaterial *a, const ZkMaterial *b,
                                         const ZkContactMaterial *contactMaterial)
{
    if (!a || !b || !contactMaterial)
        return false;
    ZkContactMaterial *entry = getContactMaterial(a->getIndex(), b->getIndex());
    if (!entry)
        return false;
    *entry = *contactMaterial;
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
    sMergeMaterialFn(m1, m2, c);
}

void ZkMaterialTable::defaultMergeMaterialFn(const ZkMaterial *m1, const ZkMaterial *m2, ZkContactMaterial *c)
{
    if (!m1 || !m2 || !c)
        return;
    const ZkMaterial *soft = m1->getCompliance() > m2->getCompliance() ? m1 : m2;
    c->setRestitution(soft->getRestitution());
    c->setRestitutionThreshold(soft->getRestitutionThreshold());
    c->setCompliance(soft->getCompliance());
    c->setDamping(soft->getDamping());
    c->setAdhesiveForce(larger(m1->getAdhesiveForce(), m2->getAdhesiveForce()));

    const int slip1 = m1->getIntegratedSlipDisplacement();
    const int slip2 = m2->getIntegratedSlipDisplacement();
    c->setIntegratedSlipDisplacement((slip1 > slip2 ? slip1 : slip2) == ZkMaterial::kActivated);

    for (int axis = 0; axis < kLokdFrictionAxisCount; ++axis) {
        const int model1 = m1->getFrictionModel(axis);
        const int model2 = m2->getFrictionModel(axis);
        if (model1 == model2) {
            c->setFrictionModel(axis, model1);
            c->setFrictionCoefficient(axis, smaller(m1->getFrictionCoefficient(axis), m2->getFrictionCoefficient(axis)));
            c->setBoxFrictionForce(axis, smaller(m1->getBoxFrictionForce(axis), m2->getBoxFrictionForce(axis)));
            c->setSlip(axis, larger(m1->getSlip(axis), m2->getSlip(axis)));
            c->setStaticFrictionScale(axis,
                                      smaller(m1->getStaticFrictionScale(axis), m2->getStaticFrictionScale(axis)));
        } else {
            const ZkMaterial *wins = mergePriority(model1) > mergePriority(model2) ? m1 : m2;
            c->setFrictionModel(axis, wins->getFrictionModel(axis));
            c->setFrictionCoefficient(axis, wins->getFrictionCoefficient(axis));
            c->setBoxFrictionForce(axis, wins->getBoxFrictionForce(axis));
            c->setSlip(axis, wins->getSlip(axis));
            c->setStaticFrictionScale(axis, wins->getStaticFrictionScale(axis));
        }
        c->setSlide(axis, larger(m1->getSlide(axis), m2->getSlide(axis)));
    }
}

void ZkMaterialTable::dump(const char *file) const
{
    DumpFileHelper helper(file);
    FILE *out = static_cast<FILE *>(helper.getFilePtr());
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
    for (int i = 0; i < getMaterialCount(); ++i)
        for (int j = i; j < getMaterialCount(); ++j) {
            const ZkContactMaterial *entry = getContactMaterial(i, j);
            if (!entry)
                continue;
            std::fprintf(out, "\nentry (%3d, %3d)             %-12s %-12s:\n", i, j, mMaterials[i]->getName(),
                         mMaterials[j]->getName());
            entry->dump(file);
        }
}

// --- deprecated calls ---------------------------------------------------------------

bool ZkMaterialTable::isMaterialIdRegistered(int id) const
{
    reportDeprecated("ZkMaterialTable::isMaterialIdRegistered", "ZkMaterialTable::getMaterial");
    return getMaterial(id) != nullptr;
}

bool ZkMaterialTable::renameMaterial(const char *oldName, const char *newName)
{
    reportDeprecated("ZkMaterialTable::renameMaterial", "ZkMaterial::setName");
    ZkMaterial *material = getMaterial(oldName);
    if (!material || !newName)
        return false;
    material->setName(newName);
    return true;
}

const char *ZkMaterialTable::getMaterialName(int id) const
{
    reportDeprecated("ZkMaterialTable::getMaterialName", "ZkMaterial::getName");
    const ZkMaterial *material = getMaterial(id);
    return material ? material->getName() : nullptr;
}

int ZkMaterialTable::getMaterialID(const char *name) const
{
    reportDeprecated("ZkMaterialTable::getMaterialID", "ZkMaterial::getIndex");
    const ZkMaterial *material = getMaterial(name);
    return material ? material->getIndex() : -1;
}

int ZkMaterialTable::getMaterialMaxIndex() const
{
    reportDeprecated("ZkMaterialTable::getMaterialMaxIndex", "ZkMaterial::getMaterialCount");
    return getMaterialCount() - 1;
}

bool ZkMaterialTable::extendForIds(int id1, int id2, const char *call, bool *known)
{
    const int top = id1 > id2 ? id1 : id2;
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
    reportDeprecated("ZkMaterialTable::setContactProperties", "ZkMaterialTable::setContactMaterial");
    ZkMaterial *m1 = registerMaterial(name1);
    ZkMaterial *m2 = registerMaterial(name2);
    return m1 && m2 && setContactMaterial(m1, m2, properties.getContactMaterial());
}

bool ZkMaterialTable::setContactProperties(int id1, int id2, const ZkContactProperties &properties)
{
    reportDeprecated("ZkMaterialTable::setContactProperties", "ZkMaterialTable::setContactMaterial");
    bool known = false;
    if (!extendForIds(id1, id2, "setContactProperties", &known))
        return false;
    setContactMaterial(mMaterials[id1], mMaterials[id2], properties.getContactMaterial());
    return known;
}

bool ZkMaterialTable::setContactProperties(int id, const ZkContactProperties &properties)
{
    reportDeprecated("ZkMaterialTable::setContactProperties", "ZkMaterialTable::setContactMaterial");
    bool known = false;
    if (!extendForIds(id, id, "setContactProperties", &known))
        return false;
    for (int i = 0; i < getMaterialCount(); ++i)
        setContactMaterial(mMaterials[id], mMaterials[i], properties.getContactMaterial());
    return known;
}

ZkContactProperties *ZkMaterialTable::facade(ZkContactMaterial *material)
{
    if (!material)
        return nullptr;
    for (size_t i = 0; i < mProperties.size(); ++i)
        if (mProperties[i]->getContactMaterial() == material)
            return mProperties[i];
    ZkContactProperties *properties = new ZkContactProperties(material);
    mProperties.push_back(properties);
    return properties;
}

ZkContactProperties *ZkMaterialTable::getContactProperties(const char *name1, const char *name2)
{
    reportDeprecated("ZkMaterialTable::getContactProperties", "ZkMaterialTable::getContactMaterial");
    ZkMaterial *m1 = registerMaterial(name1);
    ZkMaterial *m2 = registerMaterial(name2);
    if (!m1 || !m2)
        return nullptr;
    return facade(getContactMaterial(m1, m2));
}

ZkContactProperties *ZkMaterialTable::getContactProperties(int id1, int id2)
{
    reportDeprecated("ZkMaterialTable::getContactProperties", "ZkMaterialTable::getContactMaterial");
    bool known = false;
    if (!extendForIds(id1, id2, "getContactProperties", &known))
        return nullptr;
    return facade(getContactMaterial(id1, id2));
}

} // namespace Zk
