#ifndef ZKCONTAINER_H
#define ZKCONTAINER_H

#include <string>

#include "api/data/zkfieldbase.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zkid.h"

namespace Zk {
namespace ZkData {

// A field whose value is its children, in insertion order. Copying, cloning,
// resetting, printing and parsing a container does so for its whole subtree.
// Identifiers need not be unique among siblings: lookups find the first child
// in insertion order. A container has no value type (getType() 0) and is
// never equal to another (isEqual false).
//
// A field is the child of at most one container: adding a field that another
// container holds moves it.
class Container : public FieldBase {
public:
    // Joins parent (when not null) as its last child; no children.
    Container(const ZkID &id, Container *parent);
    // clear(), then leaves the parent.
    ~Container() override;

    // The visitor's visit(Container&) with this container, then each child's
    // accept in order: depth first, each container before its children.
    void accept(FieldVisitor &visitor) override;
    // Every child's text in order, nothing in between; the container's own
    // identifier does not appear.
    std::string writeToString() const override;
    // Each child in order reads from the front of the same text; a child that
    // fails consumes nothing. The last child's result; true without children.
    bool readFromString(std::string &text) override;
    // For a container source: assignment (with notification). False, with
    // "Container: unable to copy value from <source> to <this>.", for any other
    // field, and false when a child of equal identifier could not copy (the
    // other children are still copied).
    bool copyValue(const FieldBase &source) override;
    // As copyValue, through the children's copyValueOnly (no notification).
    bool copyValueOnly(const FieldBase &source) override;
    const ZkArray<FieldBase *> &getChildren() const override { return mChildren; }
    // A new Container (whatever this one's class) with this identifier in
    // parent, holding a clone of every child in order; deletable. Null when
    // memory runs out.
    FieldBase *clone(Container *parent) const override;
    // reset() of every child in order.
    void reset() override;
    // refreshObservers() of every child in order.
    void refreshObservers() const override;

    // Removes every child, last to first, deleting the deletable ones; the
    // others are detached (parent null) and survive. A listed child whose
    // parent is not this container (only a subclass listing fields by hand
    // makes one) is reported with "ZkData::~Container(): Removing the field
    // ..."; when another container is its parent it is only unlisted here and
    // stays that container's, when it has no parent it is removed as usual.
    void clear();

    // Position of the first child with an equal identifier (equal number), or
    // the end of the children when there is none.
    FieldBase **findField(const ZkID &id) const;
    bool hasField(const ZkID &id) const;
    // The first child with that identifier, or the invalid field (which the
    // debug configuration reports: "Field <this> has no child named <id>").
    FieldBase &operator[](const ZkID &id) const;

    // For each child of other in order, the child of equal identifier here (if
    // any) copies its value with notification; the others are left alone.
    Container &operator=(const Container &other);

protected:
    friend class FieldBase;

    // Empty identifier, no parent.
    Container();

    // The container's own full identifier, then every child's, recursively.
    void computeFullID() const override;

    // Appends field and makes this container its parent. The same object
    // twice warns "Container::addField: Field <field> already exists in
    // container <this>" and changes nothing. A field held by another container
    // leaves it first.
    void addField(FieldBase *field);
    // Appends without a check (for fields being constructed).
    void addNewField(FieldBase *field);
    // Erases field (later children move up) and sets its parent to null; its
    // full identifier is kept. A field that is not a child warns
    // "Container::removeField: Field <field> doesn't exist in container
    // <this>" and changes nothing.
    void removeField(FieldBase *field);

private:
    Container(const Container &) = delete;

    // The shared walk of assignment, copyValue and copyValueOnly: false when a
    // child of equal identifier failed to copy.
    bool copyChildren(const FieldBase &source, bool notify);
    // Erases field from the children without touching its parent; false when
    // it is not a child.
    bool unlist(FieldBase *field);

    ZkArray<FieldBase *> mChildren;
};

} // namespace ZkData
} // namespace Zk

#endif
