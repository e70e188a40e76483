#ifndef ZKCLASSTYPE_H
#define ZKCLASSTYPE_H

#include <initializer_list>

#include "api/foundation/zkarray.h"

// Run-time class types of the class layer.
//
// Every class has a fixed integer id (256 to 410) and an id vector: its own id
// followed by the id vectors of its parent classes, so that
// isOfClassType(id) asks "is this object a <id>?" and isOfExactClassType(id)
// "is it exactly a <id>?". A class states its id with one line at the top of
// its body:
//
//     class ZkPart : public ZkEntity {
//         ZK_DECLARE_CLASS_TYPE(ZkPart, 270, ZkEntity)
//     public:
//         ...
//
// which declares the statics getStaticClassType() and getIDVector() and the
// overrides of isOfClassType and isOfExactClassType. A root of a class family
// (a class without a typed parent) uses ZK_DECLARE_ROOT_CLASS_TYPE instead,
// which introduces the two virtual operations; there, isOfClassType answers
// with the virtual isOfExactClassType.
//
// An id outside 256-410 (ZkClassType::kUndefinedID for a class that has none
// yet) is reported once, on the first getStaticClassType(), with
// "Class ID undefined. Please define a valid class ID for class: <Class>".
//
// The id vector is built on its first request (thread-safe, as every
// function-local static) and released at process exit. The macros leave the
// class body in public access.
namespace Zk {
namespace ZkClassType {

enum { kFirstID = 256, kLastID = 410, kUndefinedID = -1 };

// id; when it lies outside [kFirstID, kLastID] warns "Class ID undefined.
// Please define a valid class ID for class: <className>\n" first.
int checkID(int id, const char *className);

// id followed by every element of each parent vector, in order.
ZkArray<int> buildIDVector(int id, std::initializer_list<const ZkArray<int> *> parents);

template <typename... Parents>
ZkArray<int> buildIDVectorOf(int id)
{
    return buildIDVector(id, {&Parents::getIDVector()...});
}

// Whether id occurs in vector.
bool contains(const ZkArray<int> &vector, int id);

} // namespace ZkClassType
} // namespace Zk

#define ZK_CLASS_TYPE_STATICS_(Class, classID, ...)                                                          \
public:                                                                                                      \
    static int getStaticClassType()                                                                          \
    {                                                                                                        \
        static const int sClassType = ::Zk::ZkClassType::checkID(classID, #Class);                           \
        return sClassType;                                                                                   \
    }                                                                                                        \
    static const ::Zk::ZkArray<int> &getIDVector()                                                           \
    {                                                                                                        \
        static const ::Zk::ZkArray<int> sIDVector =                                                          \
            ::Zk::ZkClassType::buildIDVectorOf<__VA_ARGS__>(getStaticClassType());                           \
        return sIDVector;                                                                                    \
    }

// For a class derived from one or more typed classes: the parents in the order
// their id vectors follow the class's own id.
#define ZK_DECLARE_CLASS_TYPE(Class, classID, ...)                                                           \
    ZK_CLASS_TYPE_STATICS_(Class, classID, __VA_ARGS__)                                                      \
    bool isOfClassType(int classType) const override                                                         \
    {                                                                                                        \
        return ::Zk::ZkClassType::contains(getIDVector(), classType);                                        \
    }                                                                                                        \
    bool isOfExactClassType(int classType) const override { return classType == getStaticClassType(); }

// For the root of a class family; its id vector is its own id alone.
#define ZK_DECLARE_ROOT_CLASS_TYPE(Class, classID)                                                           \
    ZK_CLASS_TYPE_STATICS_(Class, classID)                                                                   \
    virtual bool isOfClassType(int classType) const { return isOfExactClassType(classType); }                \
    virtual bool isOfExactClassType(int classType) const { return classType == getStaticClassType(); }

#endif
