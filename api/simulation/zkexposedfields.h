#ifndef ZKEXPOSEDFIELDS_H
#define ZKEXPOSEDFIELDS_H

#include "api/controllers/zkconnectionfield.h"
#include "api/foundation/zkrefcount.h"
#include "api/simulation/zkassemblybase.h"

namespace Zk {

// Field exposure: a port of a controller inside an assembly (an input, output
// or parameter) made a port of the assembly's own composite controller and,
// level by level, of the controllers of every enclosing assembly, so that a
// host reaches a deep port from the top of the tree. Exposure follows the
// tree: an assembly attached to a parent exposes there every port it
// exposes, and withdraws them when it is detached.
//
// Exposing a child port (ZkAssemblyBase::_exposeChildField):
// - input: a new composite input under the child's id, made unique among the
//   inputs ("speed", "speed(1)", ...), of the child's type and value, and one
//   internal connection of type 1 from it to the child's input. That one
//   connection is the value path, and it is a feedback connection: it puts
//   no edge into the controller graph (the child's own composite orders the
//   child already), and no second connection copies every value twice.
// - output: a new composite output and its internal connection of type 2
//   from the child's output (feedback, as every type 2).
// - parameter: a new composite parameter and its internal connection of
//   type 3 to the child's parameter.
// then one record (below). A propagating assembly with a parent then exposes
// the new port there, and so on up.
//
// Withdrawing (_unexposeChildField): every connection of the composite whose
// source or sink is the child's field or the exposed port is destroyed, the
// exposed port is withdrawn from the parent (recursively), then the record
// goes and takes the port with it.
//
// Rebuilding (_rebuildExposedFieldsArray), for ports of the composite made
// without exposure (recreated, say): for each field f given, the first
// internal connection of the composite on f makes a record: f as its source
// and f the composite's input (parameter) of its id: (the sink, f, 1 (3));
// f as its sink: (the source, f, 2). A connection from f that is neither
// kind is passed over, the scan going on. A port or child port that has a
// record already gets none, and null fields are skipped.
//
// Messages (warnings, level 0), and nothing changes:
// "_exposeField called with a field that is already exposed.\n",
// "_unexposeField called with a field that was not previously exposed.\n",
// "_exposeField called with a null field.\n" (also the invalid field of a
// failed lookup), and "_exposeField called with a field of port kind %d; the
// kinds are 1 input, 2 output and 3 parameter.\n"; a field that is no
// controller's port gets the composite's own warning.
// While gAssemblyBase_EnableFieldsAutoExposure is false nothing of this
// happens and nothing is said; an assembly being destroyed still withdraws
// what its parent holds on its ports, since the ports die.

// One exposure: the child port (the field that was exposed) and the exposed
// port (the field made in the assembly's controller), of one kind. Held by
// counted reference in the assembly's list; the record is found by the child
// port's field. Destroying it deletes the exposed port's field, which leaves
// its container; the assembly destroys the connections on it first.
class ZkAssemblyBase::ExposedFields : public ZkRefCount {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    ExposedFields(ConnectionField child, ConnectionField exposed) : mChild(child), mExposed(exposed) {}

    const ConnectionField &getChildField() const { return mChild; }
    const ConnectionField &getExposedField() const { return mExposed; }
    // 1 input, 2 output, 3 parameter (the two handles carry the same kind).
    int getKind() const { return mChild.getKind(); }

protected:
    ~ExposedFields() override;

private:
    ExposedFields(const ExposedFields &) = delete;
    ExposedFields &operator=(const ExposedFields &) = delete;

    ConnectionField mChild;
    ConnectionField mExposed;
};

} // namespace Zk

#endif
