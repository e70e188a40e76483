#ifndef ZKFIELD_H
#define ZKFIELD_H

#include <string>
#include <typeinfo>

#include "api/data/zkcontainer.h"
#include "api/data/zkdelegate.h"
#include "api/data/zkfieldbase.h"
#include "api/data/zkfieldtext.h"
#include "api/data/zkfieldvisitor.h"
#include "api/data/zkpointees.h"
#include "api/foundation/zkcolor.h"
#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"
#include "api/simulation/zknode.h"

namespace Zk {
namespace ZkData {

template <typename T>
class Field;

namespace implementation {

// The value-type number (ZkData::Types::DataTypeEnum) of each field value
// type. long and unsigned long are the platform's 64-bit long.
template <typename T>
struct FieldType;
template <> struct FieldType<int> { enum { value = 1 }; };
template <> struct FieldType<bool> { enum { value = 2 }; };
template <> struct FieldType<double> { enum { value = 3 }; };
template <> struct FieldType<ZkVector3> { enum { value = 4 }; };
template <> struct FieldType<ZkColor> { enum { value = 5 }; };
template <> struct FieldType<std::string> { enum { value = 6 }; };
template <> struct FieldType<ZkTransform> { enum { value = 7 }; };
template <> struct FieldType<unsigned int> { enum { value = 8 }; };
template <> struct FieldType<long> { enum { value = 9 }; };
template <> struct FieldType<unsigned long> { enum { value = 10 }; };
template <> struct FieldType<short> { enum { value = 11 }; };
template <> struct FieldType<unsigned short> { enum { value = 12 }; };
template <> struct FieldType<ZkConstraint *> { enum { value = 13 }; };
template <> struct FieldType<ZkPart *> { enum { value = 14 }; };
template <> struct FieldType<ZkEntity *> { enum { value = 15 }; };
template <> struct FieldType<ZkCable *> { enum { value = 16 }; };
template <> struct FieldType<ZkAssembly *> { enum { value = 17 }; };
template <> struct FieldType<ZkGraphics::ZkFileGraphicAsset *> { enum { value = 18 }; };
template <> struct FieldType<ZkNode> { enum { value = 19 }; };

// Equality for setValue and isEqual: exact, per type. double by == (a NaN is
// never equal), ZkColor by its four components, ZkTransform by columns 0-2 of
// its four rows, ZkNode by the node it refers to.
template <typename T>
inline bool equalValues(const T &a, const T &b)
{
    return a == b;
}
inline bool equalValues(const ZkNode &a, const ZkNode &b) { return !(a != b); }

// The value as one line of text, and back, for the types that have a text
// form; pointers and nodes have none (the field warns instead).
template <typename T>
struct TextForm {
    enum { available = 1 };
    static std::string write(const T &value) { return valueText(value); }
    static bool read(const std::string &line, T &value) { return readValue(line, value); }
};
template <>
struct TextForm<std::string> {
    enum { available = 1 };
    static std::string write(const std::string &value) { return value; }
    static bool read(const std::string &line, std::string &value)
    {
        value = line;
        return true;
    }
};
template <typename P>
struct TextForm<P *> {
    enum { available = 0 };
    static std::string write(P *const &) { return std::string(); }
    static bool read(const std::string &, P *&) { return false; }
};
template <>
struct TextForm<ZkNode> {
    enum { available = 0 };
    static std::string write(const ZkNode &) { return std::string(); }
    static bool read(const std::string &, ZkNode &) { return false; }
};

// The warnings of the values without text form. pointeeType is the pointer
// type's run-time type information; the message names its pointee class.
void warnNoTextForPointer(const std::type_info &pointerType, bool writing);
void warnNoTextForNode(bool writing);
// "Field::copyValue: unable to copy value from <source> to <sink>." and its
// copyValueOnly twin, with full identifiers.
void warnCopyFailed(const FieldBase &source, const FieldBase &sink, bool notify);

template <typename T>
struct NoTextWarning {
    static void warn(bool writing) { warnNoTextForPointer(typeid(T), writing); }
};
template <>
struct NoTextWarning<ZkNode> {
    static void warn(bool writing) { warnNoTextForNode(writing); }
};

// The Field<T> whose value a field of type number FieldType<T> holds: the
// field itself, or, for a predeclared field, the field it wraps. Null when the
// type number differs or no such field holds the value.
template <typename T>
const Field<T> *valueHolder(const FieldBase &field)
{
    if (field.getType() != FieldType<T>::value)
        return nullptr;
    for (const FieldBase *f = &field; f;) {
        if (const Field<T> *typed = dynamic_cast<const Field<T> *>(f))
            return typed;
        const ZkArray<FieldBase *> &children = f->getChildren();
        f = children.size() == 1 ? children[0] : nullptr;
    }
    return nullptr;
}

} // namespace implementation

// A data field holding one value of type T, with the change delegate that
// tells listeners when the value is set.
//
// The value types and their type numbers: int 1, bool 2, double 3, ZkVector3
// 4, ZkColor 5 (default opaque white), std::string 6, ZkTransform 7 (default
// identity), unsigned int 8, long 9, unsigned long 10, short 11, unsigned
// short 12, and the pointers ZkConstraint* 13, ZkPart* 14, ZkEntity* 15,
// ZkCable* 16, ZkAssembly* 17, ZkGraphics::ZkFileGraphicAsset* 18 (named by
// ports only; the registry builds none), and ZkNode 19. Every other default
// is zero, false, empty or null.
//
// On this platform long and unsigned long are 64 bits wide: their fields hold
// the host's long exactly, and their texts and copies keep all 64 bits.
//
// Notification: setValue assigns and calls every active callback, after the
// assignment, with the field, unless the value equals the current one and the
// field does not force notification. copyValue, a successful readFromString
// and reset go through setValue; refreshObservers notifies unconditionally;
// construction, clone, copyValueOnly and writes through getRawMemory never
// notify.
template <typename T>
class Field : public FieldBase {
public:
    typedef Delegate<const Field<T> &> ChangeDelegate;

    // The type's default value; joins parent when not null.
    Field(const ZkID &id, Container *parent) : FieldBase(id, parent), mValue() {}
    // The given value; joins parent when not null.
    Field(const T &value, const ZkID &id, Container *parent) : FieldBase(id, parent), mValue(value) {}
    // Switches off the callback of the field's own handle first, then empties
    // every handle and deletes every callback, then leaves the parent.
    ~Field() override { mConnection.disconnect(); }

    const T &getValue() const { return mValue; }
    // Assigns value and notifies, unless value equals the current value and
    // the field does not force notification.
    void setValue(const T &value)
    {
        if (!mForceNotify && implementation::equalValues(mValue, value))
            return;
        mValue = value;
        mDelegate(*this);
    }
    // Attaches a callback called as callable(field) on every notification,
    // after those attached before. Returns a handle that switches it off and
    // on; dropping the handle leaves the callback attached for the field's
    // life. An empty handle, and nothing attached, when memory runs out.
    template <typename F>
    DelegateConnection connect(F callable)
    {
        return mDelegate.connect(callable);
    }

    // visit(Field<T>&) of the visitor; visit(FieldBase&) for pointer and node
    // fields.
    void accept(FieldVisitor &visitor) override { visitor.visit(*this); }
    // The value's text and a newline. Pointer and node fields warn
    // "Field::writeToString is unavailable for ..." and return "".
    std::string writeToString() const override
    {
        if (!implementation::TextForm<T>::available) {
            implementation::NoTextWarning<T>::warn(true);
            return std::string();
        }
        return implementation::TextForm<T>::write(mValue) + '\n';
    }
    // Reads the value from the first line of text (up to the first newline,
    // or all of it), removes that line and its newline, and sets the value
    // with notification. False, with text and value unchanged, for an empty
    // text or a line that does not hold the value. Pointer and node fields
    // warn "Field::readFromString is unavailable for ..." and return false.
    bool readFromString(std::string &text) override
    {
        if (!implementation::TextForm<T>::available) {
            implementation::NoTextWarning<T>::warn(false);
            return false;
        }
        if (text.empty())
            return false;
        const size_t newline = text.find('\n');
        T value = mValue;
        if (!implementation::TextForm<T>::read(text.substr(0, newline), value))
            return false;
        text.erase(0, newline == std::string::npos ? text.size() : newline + 1);
        setValue(value);
        return true;
    }
    // The value of a field of the same type number, with notification. False
    // with "Field::copyValue: unable to copy value from <source> to <this>."
    // when the type numbers differ (or the source holds no value of this type).
    bool copyValue(const FieldBase &source) override
    {
        const Field<T> *from = implementation::valueHolder<T>(source);
        if (!from) {
            implementation::warnCopyFailed(source, *this, true);
            return false;
        }
        setValue(from->mValue);
        return true;
    }
    // As copyValue, assigned without notification; the warning names
    // Field::copyValueOnly.
    bool copyValueOnly(const FieldBase &source) override
    {
        const Field<T> *from = implementation::valueHolder<T>(source);
        if (!from) {
            implementation::warnCopyFailed(source, *this, false);
            return false;
        }
        mValue = from->mValue;
        return true;
    }
    int getType() const override { return implementation::FieldType<T>::value; }
    // A new Field<T> with this value and identifier in parent, deletable; it
    // has no callbacks, does not force notification and has physical
    // dimension 0. Null when memory runs out.
    FieldBase *clone(Container *parent) const override
    {
        Field<T> *copy = new Field<T>(mValue, mID, parent);
        if (copy)
            copy->setDeletable(true);
        return FieldBase::joinedOrDeleted(copy, parent);
    }
    // False for another type number; otherwise the type's equality.
    bool isEqual(const FieldBase &other) const override
    {
        const Field<T> *o = implementation::valueHolder<T>(other);
        return o && implementation::equalValues(mValue, o->mValue);
    }
    // setValue with the type's default value.
    void reset() override { setValue(T()); }
    void *getRawMemory() override { return &mValue; }
    // Notifies every active callback, changed or not.
    void refreshObservers() const override { mDelegate(*this); }

protected:
    T mValue;
    ChangeDelegate mDelegate;
    // A handle the owner may keep here; the destructor switches its callback
    // off before anything else. The library stores none.
    DelegateConnection mConnection;
    // When set, every setValue notifies, changed or not. Output and parameter
    // ports set it.
    bool mForceNotify = false;

private:
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;
};

// The library builds these fields once; other code links to them.
extern template class Field<int>;
extern template class Field<bool>;
extern template class Field<double>;
extern template class Field<ZkVector3>;
extern template class Field<ZkColor>;
extern template class Field<std::string>;
extern template class Field<ZkTransform>;
extern template class Field<unsigned int>;
extern template class Field<long>;
extern template class Field<unsigned long>;
extern template class Field<short>;
extern template class Field<unsigned short>;
extern template class Field<ZkConstraint *>;
extern template class Field<ZkPart *>;
extern template class Field<ZkEntity *>;
extern template class Field<ZkCable *>;
extern template class Field<ZkAssembly *>;
extern template class Field<ZkGraphics::ZkFileGraphicAsset *>;
extern template class Field<ZkNode>;

} // namespace ZkData
} // namespace Zk

#endif
