#ifndef ZKINPUTOUTPUT_H
#define ZKINPUTOUTPUT_H

#include <string>

#include "api/data/zkfield.h"
#include "api/data/zkinputoutputcontainer.h"

namespace Zk {

// When field is a port with an owner, calls the owner's setDirty(true);
// otherwise nothing. Input ports with the dirty marker and every parameter
// call it on each notification.
void markOwnerDirty(const ZkData::FieldBase &field);
// The same for the built-in bool ports.
void markOwnerDirty(const ZkData::Field<bool> &field);

// What makes a field a port: the controller that owns it (null at
// construction), and the re-creation of the port as another kind in another
// controller. Deleting through this class deletes the whole port.
class ZkInputOutputModifier {
public:
    ZkInputOutputModifier() = default;
    virtual ~ZkInputOutputModifier() = default;

    // A new heap port (deletable, this port's current value and physical
    // dimension) named by id's text and owned by controller, in controller's
    // "Inputs" (an input with the dirty marker), "Outputs" or "Parameters";
    // without parent when controller is null or has no port tree. Null when
    // memory runs out.
    virtual ZkData::FieldBase *createInput(const ZkID &id, ZkControllerBase *controller) = 0;
    virtual ZkData::FieldBase *createOutput(const ZkID &id, ZkControllerBase *controller) = 0;
    virtual ZkData::FieldBase *createParameter(const ZkID &id, ZkControllerBase *controller) = 0;

    // Replaces the owner; the port stays in its container.
    void setOwner(ZkControllerBase *controller) { mOwner = controller; }
    ZkControllerBase *getOwner() const { return mOwner; }

private:
    ZkControllerBase *mOwner = nullptr;
};

template <typename T>
class ZkInput;
template <typename T>
class ZkOutput;
template <typename T>
class ZkParameter;

// A typed data field owned by a controller. Value types: bool, int, unsigned
// int, double, std::string, ZkVector3, ZkColor, ZkTransform and the pointers
// ZkConstraint*, ZkPart*, ZkEntity*, ZkCable*, ZkAssembly* and
// ZkGraphics::ZkFileGraphicAsset*. The library builds the bool ports.
template <typename T>
class ZkInputOutput : public ZkData::Field<T>, public ZkInputOutputModifier {
public:
    // value and id; joins parent when not null; no owner.
    ZkInputOutput(const T &value, const ZkID &id, ZkData::Container *parent) : ZkData::Field<T>(value, id, parent) {}

    // A plain port with this identifier and value in parent, the same owner
    // and physical dimension, deletable, without callbacks. Null when memory
    // runs out.
    ZkData::FieldBase *clone(ZkData::Container *parent) const override
    {
        ZkInputOutput<T> *copy = new ZkInputOutput<T>(this->mValue, this->mID, parent);
        if (copy) {
            copy->setOwner(getOwner());
            finishCopy(*copy);
        }
        return ZkData::FieldBase::joinedOrDeleted(copy, parent);
    }

    ZkData::FieldBase *createInput(const ZkID &id, ZkControllerBase *controller) override;
    ZkData::FieldBase *createOutput(const ZkID &id, ZkControllerBase *controller) override;
    ZkData::FieldBase *createParameter(const ZkID &id, ZkControllerBase *controller) override;

protected:
    // Deletable, with this port's physical dimension.
    void finishCopy(ZkData::FieldBase &copy) const
    {
        copy.setDeletable(true);
        copy.setPhysicalDimension(this->getPhysicalDimension());
    }
    // The port tree parent is, or null when it is another container.
    static ZkInputOutputContainer *portTree(ZkData::Container *parent)
    {
        return dynamic_cast<ZkInputOutputContainer *>(parent);
    }
    void connectMarkOwnerDirty()
    {
        // The handle is dropped: the callback stays for the port's life.
        if (!this->connect([](const ZkData::Field<T> &field) { markOwnerDirty(field); }).isConnected())
            ZkWarning(0, "ZkInputOutput: not enough memory to mark the controller dirty on changes of %s.\n",
                      this->getID().c_str());
    }
};

// An input port: in its owner's "Inputs"; notifies only when its value
// changes, and then, with the dirty marker, marks its owner dirty.
template <typename T>
class ZkInput : public ZkInputOutput<T> {
public:
    ZkInput(const T &value, const std::string &name, ZkControllerBase *owner, bool markDirty)
        : ZkInputOutput<T>(value, ZkID(name), implementation::getInputContainer(owner))
    {
        this->setOwner(owner);
        if (markDirty)
            this->connectMarkOwnerDirty();
    }

    // Into a controller's port tree: an input of that controller, with the
    // dirty marker. Into any other container: a plain port (see
    // ZkInputOutput::clone).
    ZkData::FieldBase *clone(ZkData::Container *parent) const override
    {
        ZkInputOutputContainer *tree = this->portTree(parent);
        if (!tree)
            return ZkInputOutput<T>::clone(parent);
        ZkInput<T> *copy = new ZkInput<T>(this->mValue, this->mID.c_str(), tree->getOwner(), true);
        if (copy)
            this->finishCopy(*copy);
        return ZkData::FieldBase::joinedOrDeleted(copy, implementation::getInputContainer(tree->getOwner()));
    }
};

// An output port: in its owner's "Outputs"; notifies on every assignment, so
// every connection attached to it copies the value on.
template <typename T>
class ZkOutput : public ZkInputOutput<T> {
public:
    ZkOutput(const T &value, const std::string &name, ZkControllerBase *owner)
        : ZkInputOutput<T>(value, ZkID(name), implementation::getOutputContainer(owner))
    {
        this->setOwner(owner);
        this->mForceNotify = true;
    }

    // setValue: notifies even when the value is unchanged.
    ZkOutput &operator=(const T &value)
    {
        this->setValue(value);
        return *this;
    }

    // As ZkInput::clone, giving an output.
    ZkData::FieldBase *clone(ZkData::Container *parent) const override
    {
        ZkInputOutputContainer *tree = this->portTree(parent);
        if (!tree)
            return ZkInputOutput<T>::clone(parent);
        ZkOutput<T> *copy = new ZkOutput<T>(this->mValue, this->mID.c_str(), tree->getOwner());
        if (copy)
            this->finishCopy(*copy);
        return ZkData::FieldBase::joinedOrDeleted(copy, implementation::getOutputContainer(tree->getOwner()));
    }
};

// A parameter port: in its owner's "Parameters"; notifies on every assignment
// and marks its owner dirty each time.
template <typename T>
class ZkParameter : public ZkInputOutput<T> {
public:
    ZkParameter(const T &value, const std::string &name, ZkControllerBase *owner)
        : ZkInputOutput<T>(value, ZkID(name), implementation::getParameterContainer(owner))
    {
        this->setOwner(owner);
        this->connectMarkOwnerDirty();
        this->mForceNotify = true;
    }

    // As ZkInput::clone, giving a parameter.
    ZkData::FieldBase *clone(ZkData::Container *parent) const override
    {
        ZkInputOutputContainer *tree = this->portTree(parent);
        if (!tree)
            return ZkInputOutput<T>::clone(parent);
        ZkParameter<T> *copy = new ZkParameter<T>(this->mValue, this->mID.c_str(), tree->getOwner());
        if (copy)
            this->finishCopy(*copy);
        return ZkData::FieldBase::joinedOrDeleted(copy, implementation::getParameterContainer(tree->getOwner()));
    }
};

template <typename T>
ZkData::FieldBase *ZkInputOutput<T>::createInput(const ZkID &id, ZkControllerBase *controller)
{
    ZkInput<T> *port = new ZkInput<T>(this->mValue, id.c_str(), controller, true);
    if (port)
        finishCopy(*port);
    return ZkData::FieldBase::joinedOrDeleted(port, implementation::getInputContainer(controller));
}

template <typename T>
ZkData::FieldBase *ZkInputOutput<T>::createOutput(const ZkID &id, ZkControllerBase *controller)
{
    ZkOutput<T> *port = new ZkOutput<T>(this->mValue, id.c_str(), controller);
    if (port)
        finishCopy(*port);
    return ZkData::FieldBase::joinedOrDeleted(port, implementation::getOutputContainer(controller));
}

template <typename T>
ZkData::FieldBase *ZkInputOutput<T>::createParameter(const ZkID &id, ZkControllerBase *controller)
{
    ZkParameter<T> *port = new ZkParameter<T>(this->mValue, id.c_str(), controller);
    if (port)
        finishCopy(*port);
    return ZkData::FieldBase::joinedOrDeleted(port, implementation::getParameterContainer(controller));
}

// The library builds the bool ports (every controller's built-in ports).
extern template class ZkInputOutput<bool>;
extern template class ZkInput<bool>;
extern template class ZkOutput<bool>;
extern template class ZkParameter<bool>;

} // namespace Zk

#endif
