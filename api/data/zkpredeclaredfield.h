#ifndef ZKPREDECLAREDFIELD_H
#define ZKPREDECLAREDFIELD_H

#include <string>

#include "api/data/zkcontainer.h"

namespace Zk {
namespace ZkData {

// A field whose type is decided by the first value copied into it: the first
// copyValue wraps a clone of the source, which becomes the only child (owned,
// deletable) and carries the predeclared field's identifier as both its
// identifier and its full identifier. Until then it has no type (0), writes
// nothing and reads nothing. Its own full identifier is its identifier,
// without the parent's prefix.
//
// copyValueOnly, getChildren and reset are the container's: they act on the
// wrapped child, so copyValueOnly takes only a container as its source.
class PredeclaredField : public Container {
public:
    PredeclaredField(const ZkID &id, Container *parent);
    ~PredeclaredField() override;
    // The container's assignment: the wrapped field takes the value of other's
    // (with notification); each keeps its own wrapped field.
    PredeclaredField &operator=(const PredeclaredField &other)
    {
        Container::operator=(other);
        return *this;
    }

    // Forwarded to the wrapped field; nothing while there is none.
    void accept(FieldVisitor &visitor) override;
    // The wrapped field's text; "" while there is none.
    std::string writeToString() const override;
    // The wrapped field's result; false while there is none.
    bool readFromString(std::string &text) override;
    // The identifier as for any field, then the wrapped field takes it as its
    // identifier and full identifier.
    void setID(const ZkID &id) override;
    // The wrapped field's copyValue; without one, wraps a clone of source and
    // returns true. False when source cannot be cloned (the invalid field, or
    // memory ran out).
    bool copyValue(const FieldBase &source) override;
    // A new predeclared field with this identifier in parent, deletable,
    // wrapping its own clone of the wrapped field.
    FieldBase *clone(Container *parent) const override;
    // The wrapped field's type; 0 while there is none.
    int getType() const override;
    // Forwarded to the wrapped field; nothing while there is none.
    void refreshObservers() const override;

protected:
    // A copy of the own identifier; the wrapped field is not revisited.
    void computeFullID() const override;

private:
    FieldBase *mWrapped = nullptr;
};

} // namespace ZkData
} // namespace Zk

#endif
