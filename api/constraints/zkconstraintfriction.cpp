/*
 * Wraps one set of friction values, either the object's own embedded copy or a member of a
 * constraint record, and every accessor goes through the `data` pointer. So a bound object and the
 * record always agree. Enabled and proportional go through toolkit calls, which per the header can
 * raise the record's flag. The other values are plain field writes. A copy is always unbound,
 * while assignment writes into whatever this object is bound to.
 */
#include "api/constraints/zkconstraintfriction.h"

namespace Zk {

ZkConstraintFriction::ZkConstraintFriction() : own(), data(&own) { KdtConstraintFrictionInit(&own); }

// `own` is initialised even when bound, so a later `_bind(nullptr)` falls back to default values
// instead of uninitialised ones.
ZkConstraintFriction::ZkConstraintFriction(LokdConstraintFriction *member) : own(), data(member ? member : &own)
{
    KdtConstraintFrictionInit(&own);
}

// `own` copies `other`'s current values, bound or not, and `data` points at `own`, so two objects
// never end up bound to the same member through copying.
ZkConstraintFriction::ZkConstraintFriction(const ZkConstraintFriction &other) : own(*other.data), data(&own) {}

ZkConstraintFriction &ZkConstraintFriction::operator=(const ZkConstraintFriction &other)
{
    // Self-assignment, or two objects bound to the same record member, would copy a record onto
    // itself, so it is skipped.
    if (data != other.data)
        *data = *other.data;
    return *this;
}

ZkConstraintFriction::~ZkConstraintFriction() = default;

void ZkConstraintFriction::setEnabled(bool enabled) { KdtConstraintFrictionSetEnabled(data, enabled); }
bool ZkConstraintFriction::getEnabled() const { return data->enabled; }
void ZkConstraintFriction::setMaxForce(double maxForce) { data->maxForce = maxForce; }
double ZkConstraintFriction::getMaxForce() const { return data->maxForce; }
void ZkConstraintFriction::setLoss(double loss) { data->loss = loss; }
double ZkConstraintFriction::getLoss() const { return data->loss; }
void ZkConstraintFriction::setCoefficient(double coefficient) { data->coefficient = coefficient; }
double ZkConstraintFriction::getCoefficient() const { return data->coefficient; }
void ZkConstraintFriction::setStaticFrictionScale(double scale) { data->staticFrictionScale = scale; }
double ZkConstraintFriction::getStaticFrictionScale() const { return data->staticFrictionScale; }

void ZkConstraintFriction::setProportional(bool proportional)
{
    KdtConstraintFrictionSetProportional(data, proportional);
}

bool ZkConstraintFriction::getProportional() const { return data->proportional; }
void ZkConstraintFriction::setPartReferenceIndex(int index) { data->partReferenceIndex = index; }
int ZkConstraintFriction::getPartReferenceIndex() const { return data->partReferenceIndex; }

// Uses the virtual setters so a subclass that drives several members resets all of them.
// `lastStepRow` has no virtual setter and is written last, directly.
void ZkConstraintFriction::reset()
{
    setEnabled(false);
    setPartReferenceIndex(0);
    setCoefficient(0);
    setLoss(0);
    setMaxForce(0);
    setProportional(false);
    setStaticFrictionScale(1);
    data->lastStepRow = 0;
}

int ZkConstraintFriction::getLastStepRow() const { return data->lastStepRow; }
void ZkConstraintFriction::setLastStepRow(int row) { data->lastStepRow = row; }

void ZkConstraintFriction::setConstraintProportionalFlag(bool *flag)
{
    KdtConstraintFrictionSetProportionalFlag(data, flag);
}

} // namespace Zk
