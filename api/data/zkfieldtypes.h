#ifndef ZKFIELDTYPES_H
#define ZKFIELDTYPES_H

#include <typeinfo>

#include "api/foundation/zkid.h"

namespace Zk {
namespace ZkData {

class Container;
class FieldBase;

// The value types of the data fields by number, and the registry that creates
// fields of a type given by number or by run-time type information. The
// registry holds the seventeen types that fields are made of (numbers 1 to 17);
// it is filled on the first call of produce or mapType, from one thread.
class Types {
public:
    // The value-type numbers that getType() reports.
    enum DataTypeEnum : int {
        kUnknownDataType = 0,           // no value: FieldBase, containers
        kInteger = 1,                   // int
        kBoolean = 2,                   // bool
        kReal = 3,                      // double
        kVector3 = 4,                   // ZkVector3
        kColor = 5,                     // ZkColor
        kString = 6,                    // std::string
        kTransform = 7,                 // ZkTransform
        kUnsignedInteger = 8,           // unsigned int
        kLongInteger = 9,               // long (64 bits on this platform)
        kUnsignedLongInteger = 10,      // unsigned long (64 bits on this platform)
        kShortInteger = 11,             // short
        kUnsignedShortInteger = 12,     // unsigned short
        kConstraintPointer = 13,        // ZkConstraint*
        kPartPointer = 14,              // ZkPart*
        kEntityPointer = 15,            // ZkEntity*
        kCablePointer = 16,             // ZkCable*
        kAssemblyPointer = 17,          // ZkAssembly*
        kFileGraphicAssetPointer = 18,  // ZkGraphics::ZkFileGraphicAsset* (not registered)
        kNode = 19,                     // ZkNode (not registered)
        kInvalidDataType = 20,          // the invalid field
        kDataTypeCount = 21             // one past the last number
    };

    // A producer: a new heap field of its type with the default value, in
    // parent (when not null), deletable; null when memory runs out.
    typedef FieldBase *(*Producer)(const ZkID &id, Container *parent);

    // The display name of a number, spelled as the library always has
    // ("unkown data type", "integer (unsinged long int)"); 20 and 21 give
    // "invalid data type"; any other number null. Needs no registration.
    static const char *nameFor(DataTypeEnum type);

    // A new deletable field of a registered number, already a child of parent
    // when parent is not null; null for any other number (0, 18 to 21, out of
    // range) without a message.
    static FieldBase *produce(const DataTypeEnum &type, const ZkID &id, Container *parent);
    // The same for the value type given by its run-time type information
    // (typeid(int), typeid(ZkPart*)); null when no registered type matches.
    static FieldBase *produce(const std::type_info &type, const ZkID &id, Container *parent);

    // The type information of a registered number's value type; for any other
    // number that of a private marker type that equals no value type.
    static const std::type_info &mapType(const DataTypeEnum &type);
    // The lowest registered number whose value type is type; 0 when none is
    // (ZkNode among them).
    static DataTypeEnum mapType(const std::type_info &type);

private:
    Types() = delete;
    // Registers the seventeen field types once.
    static void registerTypes();
};

} // namespace ZkData
} // namespace Zk

#endif
