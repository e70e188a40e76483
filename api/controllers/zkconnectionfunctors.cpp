#include "api/controllers/zkconnectionfunctors.h"

#include <cmath>
#include <string>

#include <boost/numeric/conversion/cast.hpp>

#include "api/data/zkdelegatecallback.h"
#include "api/data/zkinputoutput.h"
#include "api/foundation/zkmessages.h"

namespace Zk {
namespace implementation {

namespace {

void warnConversionRefused(const ZkData::FieldBase &source, const ZkData::FieldBase &sink)
{
    ZkWarning(0, "ZkConnection: cannot convert value of %s -> %s \n", source.getID().c_str(), sink.getID().c_str());
}

void warnTransferLoop(const ZkData::FieldBase &source, const ZkData::FieldBase &sink)
{
    ZkWarning(0,
              "ZkConnection: the value of %s came back to it through a loop of connections; "
              "the transfer to %s stops here.\n",
              source.getFullID().c_str(), sink.getFullID().c_str());
}

// Holds the two ports and the callback on the source's change delegate; D
// supplies copy(), the step that makes the sink follow the source.
template <typename S, typename T, typename D>
class GenericTemplateConnectionFunctor : public ZkConnectionFunctor {
public:
    // The callback's argument (the source) is not used: copy() reads the
    // stored port. The handle is made in place: an assignment would register
    // a second handle, and when that registration ran out of memory the
    // handle stayed empty while the callback stayed on, calling this functor
    // after its deletion.
    GenericTemplateConnectionFunctor(ZkInputOutput<S> &source, ZkInputOutput<T> &sink)
        : mSource(&source), mSink(&sink),
          mConnection(source.connect(ZkData::bindTransfer(this, &GenericTemplateConnectionFunctor::runTransfer)))
    {
    }
    // The callback stays in the source's delegate, switched off for good.
    ~GenericTemplateConnectionFunctor() override { mConnection.disconnect(); }

    // Whether the callback could be attached (it cannot when memory runs out).
    bool isAttached() const { return mConnection.isConnected(); }

    ZkControllerBase *getSourceController() const override { return mSource->getOwner(); }
    ZkControllerBase *getSinkController() const override { return mSink->getOwner(); }
    ZkData::FieldBase *getSourceField() const override { return mSource; }
    ZkData::FieldBase *getSinkField() const override { return mSink; }
    void transfer() override { runTransfer(); }
    void disconnect() override { mConnection.disconnect(); }
    void connect() override { mConnection.connect(); }

protected:
    ZkInputOutput<S> *mSource;
    ZkInputOutput<T> *mSink;

private:
    // Outputs and parameters notify on every assignment, so a ring of them
    // would bring each transfer back into itself for ever: the second entry
    // is cut.
    void runTransfer()
    {
        if (mTransferring) {
            warnTransferLoop(*mSource, *mSink);
            return;
        }
        mTransferring = true;
        static_cast<D *>(this)->copy();
        mTransferring = false;
    }

    ZkData::DelegateConnection mConnection;
    bool mTransferring = false;
};

template <typename T>
class ConnectionFunctor : public GenericTemplateConnectionFunctor<T, T, ConnectionFunctor<T>> {
public:
    ConnectionFunctor(ZkInputOutput<T> &source, ZkInputOutput<T> &sink)
        : GenericTemplateConnectionFunctor<T, T, ConnectionFunctor<T>>(source, sink)
    {
    }
    void copy() { this->mSink->setValue(this->mSource->getValue()); }
};

template <typename S>
bool isNotANumber(const S &) { return false; }
bool isNotANumber(const double &value) { return std::isnan(value); }

template <typename S, typename T>
class NumericConversionFunctor : public GenericTemplateConnectionFunctor<S, T, NumericConversionFunctor<S, T>> {
public:
    NumericConversionFunctor(ZkInputOutput<S> &source, ZkInputOutput<T> &sink)
        : GenericTemplateConnectionFunctor<S, T, NumericConversionFunctor<S, T>>(source, sink)
    {
    }
    void copy()
    {
        T value;
        if (!convert(this->mSource->getValue(), value)) {
            warnConversionRefused(*this->mSource, *this->mSink);
            return;
        }
        this->mSink->setValue(value);
    }

private:
    // Boost's range check truncates toward zero and throws outside the
    // sink's range; a NaN passes its comparisons, so it is refused here.
    static bool convert(const S &source, T &value)
    {
        if (isNotANumber(source))
            return false;
        try {
            value = boost::numeric_cast<T>(source);
        } catch (const boost::numeric::bad_numeric_cast &) {
            return false;
        }
        return true;
    }
};

template <typename S>
class ToTextConversionFunctor : public GenericTemplateConnectionFunctor<S, std::string, ToTextConversionFunctor<S>> {
public:
    ToTextConversionFunctor(ZkInputOutput<S> &source, ZkInputOutput<std::string> &sink)
        : GenericTemplateConnectionFunctor<S, std::string, ToTextConversionFunctor<S>>(source, sink)
    {
    }
    // The number as a default-formatted stream writes it, and a newline.
    void copy() { this->mSink->setValue(this->mSource->writeToString()); }
};

// A functor of class F over ports of value types S and T; null when either
// field is not such a port or memory runs out.
template <typename F, typename S, typename T>
ZkConnectionFunctor *make(ZkData::FieldBase *source, ZkData::FieldBase *sink)
{
    ZkInputOutput<S> *from = dynamic_cast<ZkInputOutput<S> *>(source);
    ZkInputOutput<T> *to = dynamic_cast<ZkInputOutput<T> *>(sink);
    if (!from || !to)
        return nullptr;
    F *functor = new F(*from, *to);
    if (functor && !functor->isAttached()) {
        delete functor;
        functor = nullptr;
    }
    return functor;
}

template <typename T>
ZkConnectionFunctor *same(ZkData::FieldBase *source, ZkData::FieldBase *sink)
{
    return make<ConnectionFunctor<T>, T, T>(source, sink);
}

template <typename S, typename T>
ZkConnectionFunctor *numeric(ZkData::FieldBase *source, ZkData::FieldBase *sink)
{
    return make<NumericConversionFunctor<S, T>, S, T>(source, sink);
}

template <typename S>
ZkConnectionFunctor *text(ZkData::FieldBase *source, ZkData::FieldBase *sink)
{
    return make<ToTextConversionFunctor<S>, S, std::string>(source, sink);
}

template <typename T>
int typeOf()
{
    return ZkData::implementation::FieldType<T>::value;
}

struct Pairing {
    int source;
    int sink;
    ZkConnectionFunctor *(*create)(ZkData::FieldBase *, ZkData::FieldBase *);
};

// Tested in this order; the first pair of value types that matches decides.
const Pairing kPairings[] = {
    {typeOf<bool>(), typeOf<bool>(), same<bool>},
    {typeOf<int>(), typeOf<int>(), same<int>},
    {typeOf<std::string>(), typeOf<std::string>(), same<std::string>},
    {typeOf<double>(), typeOf<double>(), same<double>},
    {typeOf<ZkVector3>(), typeOf<ZkVector3>(), same<ZkVector3>},
    {typeOf<ZkColor>(), typeOf<ZkColor>(), same<ZkColor>},
    {typeOf<ZkTransform>(), typeOf<ZkTransform>(), same<ZkTransform>},
    {typeOf<ZkConstraint *>(), typeOf<ZkConstraint *>(), same<ZkConstraint *>},
    {typeOf<ZkPart *>(), typeOf<ZkPart *>(), same<ZkPart *>},
    {typeOf<ZkEntity *>(), typeOf<ZkEntity *>(), same<ZkEntity *>},
    {typeOf<ZkCable *>(), typeOf<ZkCable *>(), same<ZkCable *>},
    {typeOf<ZkAssembly *>(), typeOf<ZkAssembly *>(), same<ZkAssembly *>},
    {typeOf<ZkGraphics::ZkFileGraphicAsset *>(), typeOf<ZkGraphics::ZkFileGraphicAsset *>(),
     same<ZkGraphics::ZkFileGraphicAsset *>},
    {typeOf<int>(), typeOf<double>(), numeric<int, double>},
    {typeOf<unsigned int>(), typeOf<double>(), numeric<unsigned int, double>},
    {typeOf<double>(), typeOf<int>(), numeric<double, int>},
    {typeOf<double>(), typeOf<unsigned int>(), numeric<double, unsigned int>},
    {typeOf<bool>(), typeOf<int>(), numeric<bool, int>},
    {typeOf<bool>(), typeOf<unsigned int>(), numeric<bool, unsigned int>},
    {typeOf<int>(), typeOf<unsigned int>(), numeric<int, unsigned int>},
    {typeOf<int>(), typeOf<bool>(), numeric<int, bool>},
    {typeOf<unsigned int>(), typeOf<bool>(), numeric<unsigned int, bool>},
    {typeOf<bool>(), typeOf<double>(), numeric<bool, double>},
    {typeOf<double>(), typeOf<bool>(), numeric<double, bool>},
    {typeOf<double>(), typeOf<std::string>(), text<double>},
    {typeOf<int>(), typeOf<std::string>(), text<int>},
};

} // namespace

ZkConnectionFunctor *createConnectionFunctor(ZkData::FieldBase *source, ZkData::FieldBase *sink)
{
    if (!source || !sink)
        return nullptr;
    const int sourceType = source->getType();
    const int sinkType = sink->getType();
    for (const Pairing &pairing : kPairings)
        if (pairing.source == sourceType && pairing.sink == sinkType)
            return pairing.create(source, sink);
    return nullptr;
}

} // namespace implementation
} // namespace Zk
