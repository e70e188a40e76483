/*
 * Keeps a registry mapping each registered value-type number to the run-time type of its values
 * and to a function that creates a Field of that type, along with the name table for all numbers.
 * Every entry point except nameFor first calls registerTypes, which fills the registry on its
 * first call and returns early afterward. Lookup by number indexes byNumber directly, and lookup
 * by type scans. Numbers never registered keep null entries, which produce and mapType turn into
 * null, 0 or the marker type.
 */
#include "api/data/zkfieldtypes.h"

#include "api/data/zkfield.h"

namespace Zk {
namespace ZkData {

namespace {

// What mapType gives for a number that is not registered: a type of no field.
struct invalidTypeObject {
};

// fieldTypesAdd instantiates this once per registered type; its address is the Producer stored for
// that type.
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
    // Indexed by type number; = {} leaves type and producer null for numbers never added: 0 and 18
    // to 20.
    Registration byNumber[Types::kDataTypeCount] = {};
    // The first count entries, in the order fieldTypesAdd was called.
    Registration inOrder[Types::kDataTypeCount] = {};
    int count = 0;
    bool registered = false;
};

Registry &fieldTypesRegistry()
{
    // A function-local static is built on the first call, so the registry exists before any use,
    // whatever the static initialization order across files.
    static Registry s_registry;
    return s_registry;
}

template <typename T>
void fieldTypesAdd(Registry &r, Types::DataTypeEnum number)
{
    const Registration entry = {&typeid(T), &produceField<T>};
    r.byNumber[number] = entry;
    // Each call fills both tables and raises count once, so count is 17 after registerTypes.
    r.inOrder[r.count++] = entry;
}

// Guards every byNumber index: -1 and 21 give false.
bool fieldTypesIsNumber(int type) { return type >= 0 && type < Types::kDataTypeCount; }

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
    // The 22 names cover 0 to 21 inclusive, so kDataTypeCount itself also gives "invalid data
    // type".
    return number >= 0 && number <= kDataTypeCount ? s_names[number] : nullptr;
}

void Types::registerTypes()
{
    Registry &r = fieldTypesRegistry();
    // The flag is set only after all seventeen additions, so a second call adds no duplicates.
    if (r.registered)
        return;
    fieldTypesAdd<int>(r, kInteger);
    fieldTypesAdd<unsigned int>(r, kUnsignedInteger);
    fieldTypesAdd<long>(r, kLongInteger);
    fieldTypesAdd<unsigned long>(r, kUnsignedLongInteger);
    fieldTypesAdd<short>(r, kShortInteger);
    fieldTypesAdd<unsigned short>(r, kUnsignedShortInteger);
    fieldTypesAdd<bool>(r, kBoolean);
    fieldTypesAdd<double>(r, kReal);
    fieldTypesAdd<ZkVector3>(r, kVector3);
    fieldTypesAdd<ZkColor>(r, kColor);
    fieldTypesAdd<ZkTransform>(r, kTransform);
    fieldTypesAdd<std::string>(r, kString);
    fieldTypesAdd<ZkConstraint *>(r, kConstraintPointer);
    fieldTypesAdd<ZkPart *>(r, kPartPointer);
    fieldTypesAdd<ZkEntity *>(r, kEntityPointer);
    fieldTypesAdd<ZkCable *>(r, kCablePointer);
    fieldTypesAdd<ZkAssembly *>(r, kAssemblyPointer);
    r.registered = true;
}

FieldBase *Types::produce(const DataTypeEnum &type, const ZkID &id, Container *parent)
{
    registerTypes();
    if (!fieldTypesIsNumber(type))
        return nullptr;
    // An in-range number that was never registered has a null producer: kNode (19) gives null.
    const Producer producer = fieldTypesRegistry().byNumber[type].producer;
    return producer ? producer(id, parent) : nullptr;
}

FieldBase *Types::produce(const std::type_info &type, const ZkID &id, Container *parent)
{
    registerTypes();
    const Registry &r = fieldTypesRegistry();
    for (int i = 0; i < r.count; ++i) {
        // type_info objects are compared with ==, not by address, since one type may have more
        // than one type_info object.
        if (*r.inOrder[i].type == type)
            return r.inOrder[i].producer(id, parent);
    }
    return nullptr;
}

const std::type_info &Types::mapType(const DataTypeEnum &type)
{
    registerTypes();
    // Numbers 18 and 19 are in range but have a null type, so they get the marker type.
    if (fieldTypesIsNumber(type) && fieldTypesRegistry().byNumber[type].type)
        return *fieldTypesRegistry().byNumber[type].type;
    return typeid(invalidTypeObject);
}

Types::DataTypeEnum Types::mapType(const std::type_info &type)
{
    registerTypes();
    const Registry &r = fieldTypesRegistry();
    // Scanning by number finds the lowest match; typeid(ZkNode) matches nothing, since 19 is never
    // registered, and gives 0.
    for (int n = 0; n < kDataTypeCount; ++n) {
        if (r.byNumber[n].type && *r.byNumber[n].type == type)
            return DataTypeEnum(n);
    }
    return kUnknownDataType;
}

} // namespace ZkData
} // namespace Zk
