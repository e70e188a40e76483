/*
 * Implements the shared part of every data field: joining and leaving a parent container, the
 * lazily built dotted full identifier held in a ZkMemory block, and the inert invalid field that
 * failed lookups return. computeFullID asks for the parent's full identifier first, so identifiers
 * are built from the root down. storeFullID frees the old block only after trying to store the new
 * one.
 */
#include "api/data/zkfieldbase.h"

#include <new>
#include <typeinfo>

#include "api/data/zkcontainer.h"

namespace Zk {
namespace ZkData {

namespace {

// Full identifiers live on the heap through ZkMemory; null when memory runs out.
ZkID *newID(const ZkID &id)
{
    // The ZkID is constructed in place in a ZkMemory block, so deleteID runs the destructor and
    // releases the block itself instead of using delete.
    void *block = ZkMemory::create(sizeof(ZkID));
    return block ? new (block) ZkID(id) : nullptr;
}

void deleteID(ZkID *id)
{
    if (!id)
        return;
    id->~ZkID();
    ZkMemory::destroy(id);
}

// The field that failed lookups return. Inert: it holds no value, reads and
// copies nothing, clones to null, and keeps its identifier.
class InvalidDataField : public FieldBase {
public:
    InvalidDataField() : FieldBase(ZkID("__Invalid__"), nullptr) {}

    void accept(FieldVisitor &) override {}
    std::string writeToString() const override { return std::string(); }
    bool readFromString(std::string &) override { return false; }
    void setID(const ZkID &) override {}
    bool copyValue(const FieldBase &) override { return false; }
    bool copyValueOnly(const FieldBase &) override { return false; }
    int getType() const override { return 20; }
    FieldBase *clone(Container *) const override { return nullptr; }
    bool isEqual(const FieldBase &) const override { return false; }
    void reset() override {}
    void refreshObservers() const override {}
};

} // namespace

FieldBase::FieldBase() {}

FieldBase::FieldBase(const ZkID &id, Container *parent) : mID(id)
{
    if (parent)
        parent->addNewField(this);
}

FieldBase::FieldBase(const FieldBase &other) : mID(other.mID), mPhysicalDimension(other.mPhysicalDimension)
{
    if (other.mFullID)
        mFullID = newID(*other.mFullID);
}

FieldBase::~FieldBase()
{
    if (mParent)
        mParent->removeField(this);
    deleteID(mFullID);
}

void FieldBase::setID(const ZkID &id)
{
    if (id.getChecksum() == mID.getChecksum())
        return;
    mID = id;
    computeFullID();
}

bool FieldBase::copyValueOnly(const FieldBase &) { return false; }

const ZkArray<FieldBase *> &FieldBase::getChildren() const
{
    static const ZkArray<FieldBase *> s_noChildren;
    return s_noChildren;
}

bool FieldBase::isEqual(const FieldBase &) const { return false; }

const ZkID &FieldBase::getFullID() const
{
    // mFullID is mutable so that this const getter can build it on demand; a failed build leaves
    // it null, and ZkID::INVALID is returned.
    if (!mFullID)
        computeFullID();
    return mFullID ? *mFullID : ZkID::INVALID;
}

void FieldBase::setIDandFullID(const ZkID &id)
{
    if (!isValid())
        return;
    mID = id;
    storeFullID(id);
}

void FieldBase::computeFullID() const
{
    std::string text;
    if (mParent) {
        // With the parent's full identifier "ControllerFields.Inputs" and the name "Enable", the
        // result is "ControllerFields.Inputs.Enable".
        const ZkID &parentID = mParent->getFullID();
        if (!mParent->hasFullID()) {
            // Out of memory for the parent's: none for this field either
            // (rather than one built on ZkID::INVALID); the next request
            // tries again.
            deleteID(mFullID);
            mFullID = nullptr;
            return;
        }
        text = parentID.c_str();
        text += '.';
    }
    text += mID.c_str();
    storeFullID(ZkID(text));
}

void FieldBase::storeFullID(const ZkID &fullID) const
{
    // If newID fails, mFullID ends up null and the old block is still freed; the next getFullID
    // tries again.
    ZkID *previous = mFullID;
    mFullID = newID(fullID);
    deleteID(previous);
}

FieldBase *FieldBase::joinedOrDeleted(FieldBase *field, const Container *parent)
{
    // A field made for parent but not listed by it has a different mParent; nothing else holds it,
    // so it is deleted here.
    if (field && parent && field->mParent != parent) {
        delete field;
        return nullptr;
    }
    return field;
}

// Compares the exact dynamic class, so only an InvalidDataField reports itself invalid.
bool FieldBase::isValid() const { return typeid(*this) != typeid(InvalidDataField); }

FieldBase &FieldBase::getInvalidField()
{
    static InvalidDataField s_invalid;
    return s_invalid;
}

} // namespace ZkData
} // namespace Zk
