#ifndef ZKDELEGATECALLBACK_H
#define ZKDELEGATECALLBACK_H

#include "api/foundation/zkmemory.h"

namespace Zk {
namespace ZkData {
namespace implementation {

// The callbacks that a change delegate calls. A callback wraps one callable
// target; the delegate keeps callbacks without knowing what they call, and
// connection handles refer to them through the argument-free root so that
// neither needs to know the argument type. Callbacks are small heap objects
// allocated through ZkMemory and owned by the delegate whose list holds them.

// The polymorphic root: no data, only the virtual destructor.
class NoTypeDelegateCB {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    virtual ~NoTypeDelegateCB() {}
};

// A callback taking one argument of type Args (const Field<T>& for a field of
// value type T).
template <typename Args>
class BaseDelegateCB : public NoTypeDelegateCB {
public:
    // A new heap copy of the callback with a copy of its target; null when
    // memory runs out. The copy is independent: deleting either callback
    // leaves the other usable.
    virtual BaseDelegateCB *clone() const = 0;
    // Calls the target with the argument. Allocates nothing of its own.
    virtual void invoke(Args argument) = 0;
};

// A callback holding its callable F by value. F is called as f(argument).
template <typename Args, typename F>
class DelegateCB : public BaseDelegateCB<Args> {
public:
    explicit DelegateCB(const F &callable) : mCallable(callable) {}

    BaseDelegateCB<Args> *clone() const override { return new DelegateCB(mCallable); }
    void invoke(Args argument) override { mCallable(argument); }

private:
    F mCallable;
};

} // namespace implementation

// The callables that the library binds to fields. Each holds plain pointers and
// values only, copies freely and calls the same way as the bound member. Any
// other callable taking the field (a lambda, a plain function pointer such as
// void (*)(const Field<bool>&)) serves as well.

// A member function without parameters bound to one object; the field argument
// is not passed on, so the effect depends only on the object.
template <typename Object>
class TransferCallable {
public:
    typedef void (Object::*Member)();
    TransferCallable(Object *object, Member member) : mObject(object), mMember(member) {}
    template <typename Argument>
    void operator()(const Argument &) const
    {
        (mObject->*mMember)();
    }

private:
    Object *mObject;
    Member mMember;
};

// A member function with one parameter bound to one object; it receives the
// field's current value (getValue()).
template <typename Object, typename Value>
class ValueCallable {
public:
    typedef void (Object::*Member)(Value);
    ValueCallable(Object *object, Member member) : mObject(object), mMember(member) {}
    template <typename Argument>
    void operator()(const Argument &field) const
    {
        (mObject->*mMember)(field.getValue());
    }

private:
    Object *mObject;
    Member mMember;
};

// A member function with parameters (code, value) bound to one object and one
// fixed code; it receives the code and the field's current value.
template <typename Object, typename Code, typename Value>
class StateCallable {
public:
    typedef void (Object::*Member)(Code, Value);
    StateCallable(Object *object, Member member, Code code) : mObject(object), mMember(member), mCode(code) {}
    template <typename Argument>
    void operator()(const Argument &field) const
    {
        (mObject->*mMember)(mCode, field.getValue());
    }

private:
    Object *mObject;
    Member mMember;
    Code mCode;
};

template <typename Object>
TransferCallable<Object> bindTransfer(Object *object, void (Object::*member)())
{
    return TransferCallable<Object>(object, member);
}

template <typename Object, typename Value>
ValueCallable<Object, Value> bindValue(Object *object, void (Object::*member)(Value))
{
    return ValueCallable<Object, Value>(object, member);
}

template <typename Object, typename Code, typename Value>
StateCallable<Object, Code, Value> bindState(Object *object, void (Object::*member)(Code, Value), Code code)
{
    return StateCallable<Object, Code, Value>(object, member, code);
}

} // namespace ZkData
} // namespace Zk

#endif
