#include "api/data/zkfield.h"

#include <cxxabi.h>

#include <cstdlib>

#include "api/foundation/zkmessages.h"

namespace Zk {
namespace ZkData {

template class Field<int>;
template class Field<bool>;
template class Field<double>;
template class Field<ZkVector3>;
template class Field<ZkColor>;
template class Field<std::string>;
template class Field<ZkTransform>;
template class Field<unsigned int>;
template class Field<long>;
template class Field<unsigned long>;
template class Field<short>;
template class Field<unsigned short>;
template class Field<ZkConstraint *>;
template class Field<ZkPart *>;
template class Field<ZkEntity *>;
template class Field<ZkCable *>;
template class Field<ZkAssembly *>;
template class Field<ZkGraphics::ZkFileGraphicAsset *>;
template class Field<ZkNode>;

namespace implementation {

namespace {

// The pointee class's name from the pointer type's run-time type information,
// demangled ("Zk::ZkPart" from Zk::ZkPart*); the mangled name when it cannot
// be demangled. The pointee class itself is only declared here, so its own
// type information is out of reach.
std::string pointeeClassName(const std::type_info &pointerType)
{
    int status = 0;
    char *demangled = abi::__cxa_demangle(pointerType.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : pointerType.name();
    std::free(demangled);   // the runtime's demangler allocates with malloc
    if (!name.empty() && name.back() == '*')
        name.pop_back();
    return name;
}

} // namespace

void warnNoTextForPointer(const std::type_info &pointerType, bool writing)
{
    const std::string pointee = pointeeClassName(pointerType);
    if (writing)
        ZkWarning(0, "Field::writeToString is unavailable for pointers to %s.\n", pointee.c_str());
    else
        ZkWarning(0, "Field::readFromString is unavailable for pointers to %s.\n", pointee.c_str());
}

void warnNoTextForNode(bool writing)
{
    if (writing)
        ZkWarning(0, "Field::writeToString is unavailable for ZkNode.\n");
    else
        ZkWarning(0, "Field::readFromString is unavailable for ZkNode.\n");
}

void warnCopyFailed(const FieldBase &source, const FieldBase &sink, bool notify)
{
    if (notify)
        ZkWarning(0, "Field::copyValue: unable to copy value from %s to %s.\n", source.getFullID().c_str(),
                  sink.getFullID().c_str());
    else
        ZkWarning(0, "Field::copyValueOnly: unable to copy value from %s to %s.\n", source.getFullID().c_str(),
                  sink.getFullID().c_str());
}

} // namespace implementation

} // namespace ZkData
} // namespace Zk
