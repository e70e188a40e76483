#ifndef ZKCONNECTIONFUNCTORS_H
#define ZKCONNECTIONFUNCTORS_H

#include "api/controllers/zkconnectionfunctor.h"

namespace Zk {
namespace implementation {

// The value copier for a source and a sink port, chosen by the pair of value
// types; the caller owns it. Same type: bool, int, string, double, ZkVector3,
// ZkColor, ZkTransform and the pointers to ZkConstraint, ZkPart, ZkEntity,
// ZkCable, ZkAssembly and ZkGraphics::ZkFileGraphicAsset are copied.
// Numeric conversions (range-checked, truncating toward zero): int, unsigned
// int and bool to double; double to int, unsigned int and bool; bool to int
// and unsigned int; int to unsigned int; int and unsigned int to bool. Text:
// double and int to string. Every other pair (unsigned int to unsigned int or
// to int, long, short, their unsigned forms, nodes) gives null, and so do a
// null field and a field of a fitting type that is not a port.
//
// A numeric conversion whose value lies outside the sink's range, or is not
// a number, warns "ZkConnection: cannot convert value of <source id> ->
// <sink id> \n" and leaves the sink as it is. A transfer reached again while
// it runs (ports that always notify, linked in a ring) warns and stops there
// instead of recursing without end.
ZkConnectionFunctor *createConnectionFunctor(ZkData::FieldBase *source, ZkData::FieldBase *sink);

} // namespace implementation
} // namespace Zk

#endif
