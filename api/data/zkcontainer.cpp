#include "api/data/zkcontainer.h"

#include "api/data/zkfieldvisitor.h"
#include "api/foundation/zkmessages.h"

namespace Zk {
namespace ZkData {

Container::Container() {}

Container::Container(const ZkID &id, Container *parent) : FieldBase(id, parent) {}

Container::~Container() { clear(); }

void Container::clear()
{
    while (!mChildren.empty()) {
        FieldBase *child = mChildren.back();
        mChildren.pop_back();
        if (child->mParent != this) {
            // Only a subclass that listed a field by hand gets here: addField
            // moves a field rather than listing it twice.
            ZkWarning(0,
                      "ZkData::~Container(): Removing the field \"%s\" having parent \"%s\" which is not me \"%s\". "
                      "This should not happen and may cause memory leak or undefined behavior.\n",
                      child->getFullID().c_str(), child->mParent ? child->mParent->getFullID().c_str() : "",
                      getFullID().c_str());
            // A field that another container holds is that container's to
            // detach or delete: this one only stops listing it.
            if (child->mParent)
                continue;
        }
        child->mParent = nullptr;
        if (child->isDeletable())
            delete child;
    }
}

bool Container::unlist(FieldBase *field)
{
    for (FieldBase **p = mChildren.begin(); p != mChildren.end(); ++p) {
        if (*p == field) {
            mChildren.erase(p);
            return true;
        }
    }
    return false;
}

void Container::addField(FieldBase *field)
{
    for (FieldBase *child : mChildren) {
        if (child == field) {
            ZkWarning(0, "Container::addField: Field %s already exists in container %s \r\n", field->getID().c_str(),
                      getID().c_str());
            return;
        }
    }
    const size_t before = mChildren.size();
    mChildren.push_back(field);
    if (mChildren.size() == before)
        return;   // out of memory, reported by the array; the field stays where it was
    // A field listed by two containers would be deleted by one while the other
    // still lists it: it moves instead.
    if (field->mParent)
        field->mParent->unlist(field);
    field->mParent = this;
}

void Container::addNewField(FieldBase *field)
{
    const size_t before = mChildren.size();
    mChildren.push_back(field);
    // Out of memory (reported by the array): the field is not listed, so it
    // names no parent; a clone made for this container is then refused.
    if (mChildren.size() != before)
        field->mParent = this;
}

void Container::removeField(FieldBase *field)
{
    if (!unlist(field)) {
        ZkWarning(0, "Container::removeField: Field %s doesn't exist in container %s \r\n", field->getID().c_str(),
                  getID().c_str());
        return;
    }
    field->mParent = nullptr;
}

FieldBase **Container::findField(const ZkID &id) const
{
    FieldBase **first = const_cast<FieldBase **>(mChildren.begin());
    FieldBase **last = const_cast<FieldBase **>(mChildren.end());
    for (; first != last; ++first) {
        if ((*first)->getID() == id)
            break;
    }
    return first;
}

bool Container::hasField(const ZkID &id) const { return findField(id) != mChildren.end(); }

FieldBase &Container::operator[](const ZkID &id) const
{
    FieldBase **found = findField(id);
    if (found != mChildren.end())
        return **found;
#ifdef ZK_DEBUG
    ZkWarning(0, "Field %s has no child named %s\n", getID().c_str(), id.c_str());
#endif
    return getInvalidField();
}

bool Container::copyChildren(const FieldBase &source, bool notify)
{
    bool copied = true;
    for (FieldBase *from : source.getChildren()) {
        FieldBase **to = findField(from->getID());
        if (to == mChildren.end())
            continue;
        if (!(notify ? (*to)->copyValue(*from) : (*to)->copyValueOnly(*from)))
            copied = false;
    }
    return copied;
}

Container &Container::operator=(const Container &other)
{
    if (this != &other)
        copyChildren(other, true);
    return *this;
}

bool Container::copyValue(const FieldBase &source)
{
    if (!dynamic_cast<const Container *>(&source)) {
        ZkWarning(0, "Container: unable to copy value from %s to %s.\n", source.getFullID().c_str(),
                  getFullID().c_str());
        return false;
    }
    return &source == this || copyChildren(source, true);
}

bool Container::copyValueOnly(const FieldBase &source)
{
    if (!dynamic_cast<const Container *>(&source)) {
        ZkWarning(0, "Container: unable to copy value from %s to %s.\n", source.getFullID().c_str(),
                  getFullID().c_str());
        return false;
    }
    return copyChildren(source, false);
}

void Container::accept(FieldVisitor &visitor)
{
    visitor.visit(*this);
    for (FieldBase *child : mChildren)
        child->accept(visitor);
}

std::string Container::writeToString() const
{
    std::string text;
    for (const FieldBase *child : mChildren)
        text += child->writeToString();
    return text;
}

bool Container::readFromString(std::string &text)
{
    bool result = true;
    for (FieldBase *child : mChildren)
        result = child->readFromString(text);
    return result;
}

FieldBase *Container::clone(Container *parent) const
{
    Container *copy = new Container(mID, parent);
    if (!copy)
        return nullptr;
    copy->setDeletable(true);
    // A clone that lacks a child is not a clone: it goes whole.
    for (const FieldBase *child : mChildren)
        if (!child->clone(copy)) {
            delete copy;
            return nullptr;
        }
    return joinedOrDeleted(copy, parent);
}

void Container::reset()
{
    for (FieldBase *child : mChildren)
        child->reset();
}

void Container::refreshObservers() const
{
    for (const FieldBase *child : mChildren)
        child->refreshObservers();
}

void Container::computeFullID() const
{
    FieldBase::computeFullID();
    // Without its own (out of memory) the children have nothing to build
    // on, and asking for it again from a child would recompute this
    // container, and its children, without end: they keep theirs.
    if (!hasFullID())
        return;
    for (const FieldBase *child : mChildren)
        child->computeFullID();
}

} // namespace ZkData
} // namespace Zk
