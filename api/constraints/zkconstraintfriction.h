#ifndef ZKCONSTRAINTFRICTION_H
#define ZKCONSTRAINTFRICTION_H

#include "kdt/src/kdtconstraintfriction.h"

namespace Zk {

// Friction of a constraint along one axis (members 0-2 of a constraint record
// are the linear axes, 3-5 the angular axes).
//
// The dynamics toolkit keeps the friction values as plain data inside each
// constraint record (LokdConstraintFriction), since the engine may not depend
// on the class layer. A ZkConstraintFriction is either bound to one of those
// members, reading and writing the record directly, or, when made with the
// default constructor, holds its own values. Subclasses can override the
// virtual operations to drive several members at once.
class ZkConstraintFriction {
public:
    // Own values: disabled, not proportional, part reference 0, maximum force,
    // loss and coefficient 0, static friction scale 1, last step row 0, no flag.
    ZkConstraintFriction();
    // Bound to a member of a constraint record (which the record initialised);
    // a null member gives an object with its own values.
    explicit ZkConstraintFriction(LokdConstraintFriction *member);
    // Copies every value, the flag pointer included, into own storage.
    ZkConstraintFriction(const ZkConstraintFriction &other);
    // Copies every value, the flag pointer included, into this object's
    // storage (the bound record member when bound).
    ZkConstraintFriction &operator=(const ZkConstraintFriction &other);
    virtual ~ZkConstraintFriction();

    // Stores the flag; raises the record's proportional-friction flag when
    // this member is proportional.
    virtual void setEnabled(bool enabled);
    virtual bool getEnabled() const;
    // Friction limit: N on a linear axis, N m on an angular one.
    virtual void setMaxForce(double maxForce);
    virtual double getMaxForce() const;
    virtual void setLoss(double loss);
    virtual double getLoss() const;
    virtual void setCoefficient(double coefficient);
    virtual double getCoefficient() const;
    virtual void setStaticFrictionScale(double scale);
    virtual double getStaticFrictionScale() const;
    // Proportional: the limit follows coefficient x the constraint's force; a
    // true value raises the record's flag.
    virtual void setProportional(bool proportional);
    virtual bool getProportional() const;
    // Body slot (0 or 1) whose attachment frame gives the friction axis.
    virtual void setPartReferenceIndex(int index);
    virtual int getPartReferenceIndex() const;

    // Through the virtual setters: disabled, part reference 0, coefficient 0,
    // loss 0, maximum force 0, not proportional, static friction scale 1; then
    // last step row 0.
    void reset();
    int getLastStepRow() const;
    void setLastStepRow(int row);
    // Address of the owning record's proportional-friction flag.
    void setConstraintProportionalFlag(bool *flag);

    // Binds the object to a member of a constraint record from now on (the
    // constraint binds its six objects to its record's members); null goes
    // back to the object's own values.
    void _bind(LokdConstraintFriction *member) { data = member ? member : &own; }

    // The values this object reads and writes.
    LokdConstraintFriction *getData() { return data; }
    const LokdConstraintFriction *getData() const { return data; }

private:
    LokdConstraintFriction own;
    LokdConstraintFriction *data;
};

} // namespace Zk

#endif
