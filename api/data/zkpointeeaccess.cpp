/*
 * Keeps one installed function per pointee class and answers name and part-to-entity queries
 * through it. Each function-pointer type gets its own slot from the installed template, so the
 * overloads of setPointeeNameFunction pick their slot by argument type alone. Every query checks
 * both the object and the slot for null before calling.
 */
#include "api/data/zkpointeeaccess.h"

namespace Zk {
namespace ZkData {

namespace {

// One installed function per class, null until its module installs it.
template <typename Function>
Function &installed()
{
    // A function-local static per instantiation, null until an install. The typedefs take
    // different parameter types, so each is a distinct type with its own slot.
    static Function s_function = nullptr;
    return s_function;
}

template <typename Function>
Function pointeeAccessExchange(Function function)
{
    // Reading before writing lets a caller restore the earlier function: installing A and then B
    // returns A from the second call.
    Function previous = installed<Function>();
    installed<Function>() = function;
    return previous;
}

template <typename Function, typename Pointee>
std::string pointeeAccessNameOf(Pointee *object)
{
    Function function = installed<Function>();
    // Either null gives an empty string, so a missing installation reads the same as a null
    // object.
    return object && function ? function(object) : std::string();
}

} // namespace

ConstraintNameFunction setPointeeNameFunction(ConstraintNameFunction function)
{
    return pointeeAccessExchange(function);
}
PartNameFunction setPointeeNameFunction(PartNameFunction function) { return pointeeAccessExchange(function); }
EntityNameFunction setPointeeNameFunction(EntityNameFunction function) { return pointeeAccessExchange(function); }
CableNameFunction setPointeeNameFunction(CableNameFunction function) { return pointeeAccessExchange(function); }
AssemblyNameFunction setPointeeNameFunction(AssemblyNameFunction function) { return pointeeAccessExchange(function); }
PartEntityFunction setPartEntityFunction(PartEntityFunction function) { return pointeeAccessExchange(function); }

std::string pointeeName(ZkConstraint *object) { return pointeeAccessNameOf<ConstraintNameFunction>(object); }
std::string pointeeName(ZkPart *object) { return pointeeAccessNameOf<PartNameFunction>(object); }
std::string pointeeName(ZkEntity *object) { return pointeeAccessNameOf<EntityNameFunction>(object); }
std::string pointeeName(ZkCable *object) { return pointeeAccessNameOf<CableNameFunction>(object); }
std::string pointeeName(ZkAssembly *object) { return pointeeAccessNameOf<AssemblyNameFunction>(object); }

ZkEntity *partAsEntity(ZkPart *part)
{
    PartEntityFunction function = installed<PartEntityFunction>();
    return part && function ? function(part) : nullptr;
}

} // namespace ZkData
} // namespace Zk
