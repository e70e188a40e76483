#include "api/data/zkpointeeaccess.h"

namespace Zk {
namespace ZkData {

namespace {

// One installed function per class, null until its module installs it.
template <typename Function>
Function &installed()
{
    static Function s_function = nullptr;
    return s_function;
}

template <typename Function>
Function exchange(Function function)
{
    Function previous = installed<Function>();
    installed<Function>() = function;
    return previous;
}

template <typename Function, typename Pointee>
std::string nameOf(Pointee *object)
{
    Function function = installed<Function>();
    return object && function ? function(object) : std::string();
}

} // namespace

ConstraintNameFunction setPointeeNameFunction(ConstraintNameFunction function) { return exchange(function); }
PartNameFunction setPointeeNameFunction(PartNameFunction function) { return exchange(function); }
EntityNameFunction setPointeeNameFunction(EntityNameFunction function) { return exchange(function); }
CableNameFunction setPointeeNameFunction(CableNameFunction function) { return exchange(function); }
AssemblyNameFunction setPointeeNameFunction(AssemblyNameFunction function) { return exchange(function); }
PartEntityFunction setPartEntityFunction(PartEntityFunction function) { return exchange(function); }

std::string pointeeName(ZkConstraint *object) { return nameOf<ConstraintNameFunction>(object); }
std::string pointeeName(ZkPart *object) { return nameOf<PartNameFunction>(object); }
std::string pointeeName(ZkEntity *object) { return nameOf<EntityNameFunction>(object); }
std::string pointeeName(ZkCable *object) { return nameOf<CableNameFunction>(object); }
std::string pointeeName(ZkAssembly *object) { return nameOf<AssemblyNameFunction>(object); }

ZkEntity *partAsEntity(ZkPart *part)
{
    PartEntityFunction function = installed<PartEntityFunction>();
    return part && function ? function(part) : nullptr;
}

} // namespace ZkData
} // namespace Zk
