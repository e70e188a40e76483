#ifndef ZKPOINTEEACCESS_H
#define ZKPOINTEEACCESS_H

#include <string>

#include "api/data/zkpointees.h"

// The data fields' door to the objects their pointer fields hold. The fields
// know these classes only by name; each class's module installs here, when it
// is built, the few functions the conversions need: the object's name (its
// ZkBase name, an unnamed object first receiving its default name) and, for a
// part, the part as an entity. Until a function is installed the answer is ""
// and null.
//
// Install from one thread before fields are converted; nothing here locks.
namespace Zk {
namespace ZkData {

typedef std::string (*ConstraintNameFunction)(ZkConstraint *object);
typedef std::string (*PartNameFunction)(ZkPart *object);
typedef std::string (*EntityNameFunction)(ZkEntity *object);
typedef std::string (*CableNameFunction)(ZkCable *object);
typedef std::string (*AssemblyNameFunction)(ZkAssembly *object);
typedef ZkEntity *(*PartEntityFunction)(ZkPart *part);

// Install the function that names objects of one class; null uninstalls it.
// Each returns the function installed before.
ConstraintNameFunction setPointeeNameFunction(ConstraintNameFunction function);
PartNameFunction setPointeeNameFunction(PartNameFunction function);
EntityNameFunction setPointeeNameFunction(EntityNameFunction function);
CableNameFunction setPointeeNameFunction(CableNameFunction function);
AssemblyNameFunction setPointeeNameFunction(AssemblyNameFunction function);
// Installs the function that gives a part as the entity it is; null
// uninstalls it. Returns the function installed before.
PartEntityFunction setPartEntityFunction(PartEntityFunction function);

// The object's name through the installed function; "" for a null object or
// when no function is installed.
std::string pointeeName(ZkConstraint *object);
std::string pointeeName(ZkPart *object);
std::string pointeeName(ZkEntity *object);
std::string pointeeName(ZkCable *object);
std::string pointeeName(ZkAssembly *object);
// The part as an entity through the installed function; null for a null part
// or when no function is installed.
ZkEntity *partAsEntity(ZkPart *part);

} // namespace ZkData
} // namespace Zk

#endif
