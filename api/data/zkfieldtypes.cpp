#include "api/data/zkfieldtypes.h"

#include "api/data/zkfield.h"

namespace Zk {
namespace ZkData {

namespace {

// What mapType gives for a number that is not registered: a type of no field.
struct invalidTypeObject {
};

template <typename T>
FieldBase *produceField(const ZkID &id, Container *parent)
{
    Field<T> *field = new Field<T>(id, parent);
    if (field)
        field->setDeletable(true);
    return FieldBase::joinedOrDeleted(field, parent);
}

struct Registration {
    const std::type_info *type;
    Types::Producer producer;
};

// The registry: producer and type information by number, and the types in
// registration order. Fixed tables: nothing is allocated, nothing released.
struct Registry {
    Registration byNumber[Types::kDataTypeCount] = {};
    Registration inOrder[Types::kDataTypeCount] = {};
    int count = 0;
    bool registered = false;
};

Registry &registry()
{
    static Registry s_registry;
    return s_registry;
}

template <typename T>
void add(Registry &r, Types::DataTypeEnum number)
{
    const Registration entry = {&typeid(T), &produceField<T>};
    r.byNumber[number] = entry;
    r.inOrder[r.count++] = entry;
}

bool isNumber(int type) { return type >= 0 && type < Types::kDataTypeCount; }

} // namespace

const char *Types::nameFor(DataTypeEnum type)
{
    static const char *const s_names[] = {
        "unkown data type",
        "integer (int)",
        "boolean",
        "ZkReal",
        "ZkVector3",
        "ZkColor",
        "string",
        "ZkTransform",
        "integer (unsigned int)",
        "integer (long int)",
        "integer (unsinged long int)",
        "integer (short int)",
        "integer (unsigned short int)",
        "ZkConstraint pointer",
        "ZkPart pointer",
        "ZkEntity pointer",
        "ZkCable pointer",
        "ZkAssembly pointer",
        "ZkFileGraphicAsset pointer",
        "ZkNode",
        "invalid data type",
        "invalid data type",
    };
    const int number = type;
    return number >= 0 && number <= kDataTypeCount ? s_names[number] : nullptr;
}

void Types::registerTypes()
{
    Registry &r = registry();
    if (r.registered)
        return;
    add<int>(r, kInteger);
    add<unsigned int>(r, kUnsignedInteger);
    add<long>(r, kLongInteger);
    add<unsigned long>(r, kUnsignedLongInteger);
    add<short>(r, kShortInteger);
    add<unsigned short>(r, kUnsignedShortInteger);
    add<bool>(r, kBoolean);
    add<double>(r, kReal);
    add<ZkVector3>(r, kVector3);
    add<ZkColor>(r, kColor);
    add<ZkTransform>(r, kTransform);
    add<std::string>(r, kString);
    add<ZkConstraint *>(r, kConstraintPointer);
    add<ZkPart *>(r, kPartPointer);
    add<ZkEntity *>(r, kEntityPointer);
    add<ZkCable *>(r, kCablePointer);
    add<ZkAssembly *>(r, kAssemblyPointer);
    r.registered = true;
}

FieldBase *Types::produce(const DataTypeEnum &type, const ZkID &id, Container *parent)
{
    registerTypes();
    if (!isNumber(type))
        return nullptr;
    const Producer producer = registry().byNumber[type].producer;
    return producer ? producer(id, parent) : nullptr;
}

FieldBase *Types::produce(const std::type_info &type, const ZkID &id, Container *parent)
{
    registerTypes();
    const Registry &r = registry();
    for (int i = 0; i < r.count; ++i) {
        if (*r.inOrder[i].type == type)
            return r.inOrder[i].producer(id, parent);
    }
    return nullptr;
}

const std::type_info &Types::mapType(const DataTypeEnum &type)
{
    registerTypes();
    if (isNumber(type) && registry().byNumber[type].type)
        return *registry().byNumber[type].type;
    return typeid(invalidTypeObject);
}

Types::DataTypeEnum Types::mapType(const std::type_info &type)
{
    registerTypes();
    const Registry &r = registry();
    for (int n = 0; n < kDataTypeCount; ++n) {
        if (r.byNumber[n].type && *r.byNumber[n].type == type)
            return DataTypeEnum(n);
    }
    return kUnknownDataType;
}

} // namespace ZkData
} // namespace Zk
