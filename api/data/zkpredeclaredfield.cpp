/*
 * Implements a field that takes its type from the first value copied into it. Once the wrapped
 * clone exists, every field operation is forwarded to it; before that, each falls back to an empty
 * result.
 */
#include "api/data/zkpredeclaredfield.h"

namespace Zk {
namespace ZkData {

PredeclaredField::PredeclaredField(const ZkID &id, Container *parent) : Container(id, parent) {}

// The wrapped field is a deletable child: the container part deletes it.
PredeclaredField::~PredeclaredField() { mWrapped = nullptr; }

void PredeclaredField::accept(FieldVisitor &visitor)
{
    if (mWrapped)
        mWrapped->accept(visitor);
}

std::string PredeclaredField::writeToString() const { return mWrapped ? mWrapped->writeToString() : std::string(); }

bool PredeclaredField::readFromString(std::string &text) { return mWrapped && mWrapped->readFromString(text); }

void PredeclaredField::setID(const ZkID &id)
{
    FieldBase::setID(id);
    if (mWrapped)
        mWrapped->setIDandFullID(getFullID());
}

bool PredeclaredField::copyValue(const FieldBase &source)
{
    // Once a field is wrapped, later copies only assign values; the first source fixes the type.
    if (mWrapped)
        return mWrapped->copyValue(source);
    mWrapped = source.clone(this);
    if (!mWrapped)
        return false;
    // The plain identifier, not a dotted path, so the wrapped field reads as the predeclared field
    // itself.
    mWrapped->setIDandFullID(getID());
    return true;
}

FieldBase *PredeclaredField::clone(Container *parent) const
{
    PredeclaredField *copy = new PredeclaredField(mID, parent);
    if (!copy)
        return nullptr;
    copy->setDeletable(true);
    // copyValue on the new field clones the wrapped field under it. When that clone fails, the
    // half-built copy is deleted.
    if (mWrapped && !copy->copyValue(*mWrapped)) {
        delete copy;
        return nullptr;
    }
    return joinedOrDeleted(copy, parent);
}

int PredeclaredField::getType() const { return mWrapped ? mWrapped->getType() : 0; }

void PredeclaredField::refreshObservers() const
{
    if (mWrapped)
        mWrapped->refreshObservers();
}

// No parent prefix is added, which keeps the full identifier equal to the identifier however deep
// the field sits.
void PredeclaredField::computeFullID() const { storeFullID(mID); }

} // namespace ZkData
} // namespace Zk
