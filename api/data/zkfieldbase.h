#ifndef ZKFIELDBASE_H
#define ZKFIELDBASE_H

#include <string>

#include "api/data/zkphysicaldimension.h"
#include "api/data/zkpointees.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zkcolor.h"
#include "api/foundation/zkid.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"
#include "api/simulation/zknode.h"

namespace Zk {
namespace ZkData {

class Container;
class FieldVisitor;

// A named data field in a tree of fields. A field has an identifier, knows the
// container that holds it (null for a root), and builds on demand its full
// identifier: its ancestors' names and its own joined by dots
// ("ControllerFields.Inputs.Enable"). The full identifier is computed on the
// first getFullID() and kept: joining or leaving a container does not refresh
// it; setID and an ancestor's recomputation do.
//
// A deletable field belongs to its container, which deletes it when cleared or
// destroyed; any other field is only detached then and belongs to whoever made
// it. Destroying a field removes it from its container.
//
// Fields are used from one thread at a time; nothing here locks.
class FieldBase {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Copies id; joins parent (when not null) as its last child, without a
    // duplicate check; when parent cannot list it (out of memory) it has no
    // parent. Not deletable, physical dimension 0.
    FieldBase(const ZkID &id, Container *parent);
    // Copies the identifier, the full identifier when other has computed one,
    // and the physical dimension. The copy joins no container and is not
    // deletable.
    FieldBase(const FieldBase &other);
    // Leaves the parent container, if any.
    virtual ~FieldBase();

    // Calls the visitor operation that matches the field's class.
    virtual void accept(FieldVisitor &visitor) = 0;
    // The value as text, one line ending with a newline.
    virtual std::string writeToString() const = 0;
    // Parses the value from the front of text and removes what it consumed;
    // false, with text unchanged, when it cannot.
    virtual bool readFromString(std::string &text) = 0;
    // When id's number differs from the identifier's, takes id and recomputes
    // the full identifier (of the whole subtree for a container); when the
    // numbers are equal nothing happens, even if the names differ.
    virtual void setID(const ZkID &id);
    // Takes the value of a field of the same type and notifies listeners;
    // false when the types differ.
    virtual bool copyValue(const FieldBase &source) = 0;
    // Takes the value without notification. FieldBase: false.
    virtual bool copyValueOnly(const FieldBase &source);
    virtual const Container *getParent() const { return mParent; }
    virtual Container *getParent() { return mParent; }
    // The child fields; FieldBase: a shared empty array.
    virtual const ZkArray<FieldBase *> &getChildren() const;
    // The value type's number (ZkData::Types::DataTypeEnum, zkfieldtypes.h);
    // FieldBase: 0.
    virtual int getType() const { return 0; }
    // A new heap field of the same kind, identifier and value in parent (which
    // may be null), deletable; null when memory runs out.
    virtual FieldBase *clone(Container *parent) const = 0;
    // Equal values of equal type. FieldBase: false.
    virtual bool isEqual(const FieldBase &other) const;
    // Sets the type's default value.
    virtual void reset() = 0;
    // The address of the value; FieldBase: null.
    virtual void *getRawMemory() { return nullptr; }
    // Tells the listeners the current value again. FieldBase: nothing.
    virtual void refreshObservers() const {}

    const ZkID &getID() const { return mID; }
    // Computed on the first request. ZkID::INVALID when memory runs out.
    const ZkID &getFullID() const;
    // Sets the identifier and makes the full identifier a copy of id itself,
    // without the parent's prefix.
    void setIDandFullID(const ZkID &id);

    bool isDeletable() const { return mDeletable; }
    void setDeletable(bool deletable) { mDeletable = deletable; }
    ZkPhysicalDimension::ePhysicalDimension getPhysicalDimension() const { return mPhysicalDimension; }
    void setPhysicalDimension(ZkPhysicalDimension::ePhysicalDimension dimension) { mPhysicalDimension = dimension; }

    // False only for the library-wide invalid field.
    bool isValid() const;
    // For makers of fields that their container owns (clones, producers):
    // field, or null when it was made for parent but parent could not list
    // it (out of memory, which the children array reports); it is deleted
    // then, since nothing else would.
    static FieldBase *joinedOrDeleted(FieldBase *field, const Container *parent);
    // The invalid field that failed lookups return: identifier "__Invalid__",
    // no parent, type 20, empty text; every operation on it is harmless and
    // changes nothing. Created on first request, destroyed at process exit.
    static FieldBase &getInvalidField();

    // Conversions: the field's value, read as its own type (getType()),
    // converted to another. A conversion never fails visibly: from a type it
    // does not take it returns its fallback, and the debug configuration warns
    // "ZkData::FieldBase: Invalid conversion of field [<id>] from <type> to
    // <type>". Text is read with the formatted extraction of the target type
    // from the front of the string (white space skipped, the rest ignored); text
    // that holds no such number gives the fallback without a message. A
    // predeclared field converts the value of the field it wraps.
    //
    // int (fallback 0): integers by value, except that unsigned int, long and
    // unsigned long give their low 32 bits as an int (4294967295 gives -1);
    // bool 1 or 0; double truncated toward zero, clamped to the int range, NaN
    // 0; text an int read from it (one out of the int range: 0).
    int toInteger() const;
    // bool (fallback false): integers not 0; bool; double of magnitude not
    // below 1e-14 (NaN true); text an integer read from it, 1 true and anything
    // else false; pointers not null; a node handle referring to a node.
    bool toBoolean() const;
    // double (fallback 0): integers by value (unsigned ones never negative;
    // 64-bit ones rounded to the nearest double); bool 1 or 0; double; text a
    // double read from it.
    double toReal() const;
    // The value of a ZkVector3 field; otherwise (0, 0, 0).
    ZkVector3 toVector3() const;
    // The value of a ZkColor field; otherwise opaque white (1, 1, 1, 1).
    ZkColor toColor() const;
    // Text without newline (fallback ""): integers in decimal; bool "true" or
    // "false"; double, vector, colour and transform as their text forms (6, 17,
    // 6 and 15 significant digits); a string itself; a pointer the object's
    // name ("" for null, or until the object's module installed its name
    // function, zkpointeeaccess.h); a node its name ("" for ZkNode::NONE).
    std::string toString() const;
    // The value of a ZkTransform field; otherwise the identity.
    ZkTransform toTransform() const;
    // The pointer of a field of that pointer type; otherwise null.
    ZkConstraint *toConstraint() const;
    ZkPart *toPart() const;
    // The pointer of an entity field; for a part field the part as an entity
    // (through the function the part's module installs); otherwise null.
    ZkEntity *toEntity() const;
    ZkCable *toCable() const;
    ZkAssembly *toAssembly() const;
    // The handle of a node field; otherwise ZkNode::NONE.
    ZkNode toNode() const;

protected:
    friend class Container;

    // Empty identifier, no parent.
    FieldBase();

    // Rebuilds the full identifier: the parent's full identifier (computed
    // first when needed), a dot and the field's own name; a root's is its name.
    // When the parent's cannot be stored (out of memory) the field keeps none
    // and tries again at the next request; a container whose own cannot be
    // stored leaves its children theirs.
    virtual void computeFullID() const;
    // Replaces the full identifier by a copy of fullID.
    void storeFullID(const ZkID &fullID) const;
    // Whether a full identifier is stored (not so after memory ran out).
    bool hasFullID() const { return mFullID != nullptr; }

    ZkID mID;
    Container *mParent = nullptr;
    mutable ZkID *mFullID = nullptr;
    bool mDeletable = false;
    ZkPhysicalDimension::ePhysicalDimension mPhysicalDimension = ZkPhysicalDimension::kUndefined;

private:
    // A field's identity and place are not assigned; typed fields assign values.
    FieldBase &operator=(const FieldBase &) = delete;
};

} // namespace ZkData
} // namespace Zk

#endif
