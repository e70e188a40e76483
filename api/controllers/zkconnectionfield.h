#ifndef ZKCONNECTIONFIELD_H
#define ZKCONNECTIONFIELD_H

#include "api/data/zkfieldbase.h"

namespace Zk {

// A handle naming one port of a controller for a connection: the port's field
// and its kind. Handles are small values, copied freely; they own nothing.
// A lookup that finds no port gives a handle on the invalid field
// (ZkData::FieldBase::getInvalidField()), which no connection accepts.
class ConnectionField {
public:
    enum eKind { kInput = 1, kOutput = 2, kParameter = 3 };

    ConnectionField(ZkData::FieldBase *field, int kind) : mField(field), mKind(kind) {}

    ZkData::FieldBase *getField() const { return mField; }
    // 1 input, 2 output, 3 parameter.
    int getKind() const { return mKind; }

private:
    ZkData::FieldBase *mField;
    int mKind;
};

// An input port (kind 1).
class Input : public ConnectionField {
public:
    explicit Input(ZkData::FieldBase *field) : ConnectionField(field, kInput) {}
};

// An output port (kind 2).
class Output : public ConnectionField {
public:
    explicit Output(ZkData::FieldBase *field) : ConnectionField(field, kOutput) {}
};

// A parameter port (kind 3).
class Parameter : public ConnectionField {
public:
    explicit Parameter(ZkData::FieldBase *field) : ConnectionField(field, kParameter) {}
};

} // namespace Zk

#endif
