#ifndef ZKFIELDVISITOR_H
#define ZKFIELDVISITOR_H

#include <string>

#include "api/foundation/zkid.h"

namespace Zk {

class ZkColor;
class ZkTransform;
class ZkVector3;

namespace ZkData {

class Container;
class FieldBase;
template <typename T>
class Field;

// Visits the fields of a tree: a field's accept calls the operation that
// matches its class, and a container's accept walks its subtree depth first,
// each container before its children. Every operation does nothing by
// default; a visitor overrides those it needs. Fields of pointer and node
// values come as FieldBase.
//
// The operations keep one order, which visitors built against this table
// rely on: after double come an operation that no field calls
// (visitReserved1), then bool to int, then a second one that no field calls
// (visitReserved2), then Container and FieldBase. The two reserved ones are
// named apart from visit so that no field's accept can ever pick them.
class FieldVisitor {
public:
    virtual ~FieldVisitor() {}

    virtual void visit(Field<std::string> &) {}
    virtual void visit(Field<ZkColor> &) {}
    virtual void visit(Field<ZkTransform> &) {}
    virtual void visit(Field<ZkVector3> &) {}
    virtual void visit(Field<double> &) {}
    virtual void visitReserved1(FieldBase &) {}
    virtual void visit(Field<bool> &) {}
    virtual void visit(Field<unsigned short> &) {}
    virtual void visit(Field<short> &) {}
    virtual void visit(Field<unsigned long> &) {}
    virtual void visit(Field<long> &) {}
    virtual void visit(Field<unsigned int> &) {}
    virtual void visit(Field<int> &) {}
    virtual void visitReserved2(FieldBase &) {}
    virtual void visit(Container &) {}
    virtual void visit(FieldBase &) {}
};

// Finds the field of a tree by its full identifier. Pass it to the accept of
// the tree's root, then read getFoundField(). A child matches when its full
// identifier equals the searched one (equal numbers) or, when the exact flag
// is 0, when the two names are equal ignoring case; the first match in the
// walk wins. Only children are candidates: the root itself never matches.
class InputOutputVisitor : public FieldVisitor {
public:
    InputOutputVisitor(const ZkID &fullID, int exact) : mFullID(fullID), mExact(exact) {}

    using FieldVisitor::visit;
    void visit(Container &container) override;

    // The field found; null when nothing matched.
    FieldBase *getFoundField() const { return mFound; }

private:
    ZkID mFullID;
    FieldBase *mFound = nullptr;
    int mExact;
};

} // namespace ZkData
} // namespace Zk

#endif
