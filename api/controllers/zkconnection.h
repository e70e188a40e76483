#ifndef ZKCONNECTION_H
#define ZKCONNECTION_H

#include "api/controllers/zkconnectionfield.h"
#include "api/controllers/zkconnectionfunctor.h"
#include "api/foundation/zkid.h"
#include "api/foundation/zkmemory.h"

namespace Zk {

class ZkBase;
class ZkBaseReference;
class ZkCompositeController;
class ZkControllerBase;

// A link from one port of a controller, the source, to a port of another,
// the sink, that keeps the sink's value equal to the source's (converted
// where the value types differ; see implementation::createConnectionFunctor
// for the pairs). The value is copied synchronously inside the source's
// change notification, so chains of connections propagate within the one
// call that set the first value; it is never copied at construction or by
// changeSink. A source that notifies only on change (an input) copies nothing
// for an equal value.
//
// The copying runs while the connection has an owner and also from
// construction until the first setOwner; setOwner(null) stops it, and
// transferValue copies in either state.
class ZkConnection {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    enum eConnectionType {
        kOrdinary = 0,             // an output to an input of another controller
        kCompositeInput = 1,       // a composite's input to a child's input
        kCompositeOutput = 2,      // a child's output to the composite's output (feedback)
        kCompositeParameter = 3,   // a composite's parameter to a child's parameter
        kRestored = 4              // kind not yet known
    };

    // Type 0, no owner, the given feedback flag, and the value copier for the
    // two ports. When no copier fits them: the fatal error "ZkConnection:
    // could not create connection from <source> -> <sink>. Check that types
    // match. \n" (full identifiers); if the handler returns, the connection
    // stays without copier and without controllers, and copies nothing.
    ZkConnection(Output source, Input sink, bool feedback);
    // Deletes the copier, which ends the automatic copying.
    virtual ~ZkConnection();

    // Called when a controller at either end dies and no composite took the
    // connection away: the copier is deleted and both controllers
    // forgotten, so the connection copies nothing any more.
    void _release();

    // Whether a connection from source to sink can be made: a trial copier
    // is made and deleted. Nothing is reported.
    static bool areFieldsCompatible(Output source, Input sink);
    // Whether an ordinary (not feedback) connection from a port of source to
    // one of sink would close a loop: sink already comes before source
    // through connections that are not feedback and through composites'
    // ownership (a composite comes before its children), or they are one
    // controller. False when memory for the walk runs out.
    static bool closesLoop(const ZkControllerBase *source, const ZkControllerBase *sink);

    // The copier's transfer now; nothing without copier.
    void transferValue();

    // Stores the owner; with a copier, a non-null owner starts the automatic
    // copying and null stops it.
    void setOwner(ZkCompositeController *owner);
    ZkCompositeController *getOwner() const { return mOwner; }

    eConnectionType getType() const { return mType; }
    // A feedback connection puts no order between its controllers.
    bool isFeedback() const { return mFeedback; }
    void setFeedback(bool feedback) { mFeedback = feedback; }

    // The ports; null without copier.
    ZkData::FieldBase *getSourceField() const;
    ZkData::FieldBase *getSinkField() const;
    // Their full identifiers; ZkID::INVALID without copier.
    ZkID getSourceFullID() const;
    ZkID getSinkFullID() const;
    // The controllers that own the ports, as taken from the copier.
    ZkControllerBase *getSourceController() const { return mSourceController; }
    ZkControllerBase *getSinkController() const { return mSinkController; }

    // Moves the sink to another input of the sink controller with the same
    // value type: a new copier, copying automatically whatever the owner,
    // and no value copied now. Nothing happens without copier, for the
    // current sink, a field of another value type or a field that is not an
    // input of the sink controller.
    void changeSink(ZkData::FieldBase *sink);

protected:
    // Type 4, no owner, no copier, no controllers, feedback false.
    ZkConnection();

    // The copier for the two ports (replacing none: the caller deletes an
    // old one first) and the controllers taken from it; see the two-port
    // constructor for the failure.
    void init(ConnectionField source, ConnectionField sink);
    void setType(eConnectionType type) { mType = type; }

private:
    ZkConnection(const ZkConnection &) = delete;
    ZkConnection &operator=(const ZkConnection &) = delete;

    // The persistence layer that rebuilds saved connections lies outside the
    // library; it alone makes restored connections.
    friend class ZkControllerPersistence;

    // Tells the two controllers of the copier that this connection uses
    // their ports (attach) or no longer does (detach).
    void attachControllers();
    void detachControllers();

    // A new copier the caller owns, or null.
    static ZkConnectionFunctor *createFunctor(ConnectionField source, ConnectionField sink);

    // Rebuilds a saved connection on this one (made with the default
    // constructor): both references are resolved from root (the frame when
    // null) to controllers, the two ports found in their port trees by full
    // identifier (equal, or equal ignoring case), and the copier made on
    // them (see init). A connection still of type 4 then takes its type from
    // the kinds of the two ports: input to input 1 (not feedback), output to
    // output 2 (feedback), parameter to parameter 3, output to input 0;
    // any other pair warns "Unknown type of connection encountered.\n",
    // keeps type 4 and becomes feedback. The owner stays and nothing is
    // copied. An end that does not resolve to a controller warns
    // "ZkControllerPersistence: Could not restore connection from <path> .\n"
    // (or "... to <path> .\n"); a port that is not found warns
    // "ZkControllerPersistence: Source field <controller> : <id> could not
    // be found. \n" (or "Sink field ..."); in both cases the connection
    // stays as it was.
    void restoreConnection(ZkBaseReference source, ZkBaseReference sink, ZkID sourceField, ZkID sinkField,
                           ZkBase *root);

    bool mFeedback = false;
    ZkControllerBase *mSourceController = nullptr;
    ZkControllerBase *mSinkController = nullptr;
    ZkCompositeController *mOwner = nullptr;
    ZkConnectionFunctor *mFunctor = nullptr;
    eConnectionType mType = kRestored;
};

// Makes connections, also to ports whose value type is fixed by their first
// connection (ZkData::PredeclaredField).
class ZkConnectionFactory {
public:
    // A new connection the caller owns (no owner, type 0), or null.
    // - Neither end predeclared: the connection on the two ports.
    // - One end predeclared: when it holds no field yet it takes a copy of
    //   the other end's field, which fixes its value type; the port it holds
    //   is given the controller of the port tree the predeclared field sits
    //   in; the connection then runs on that port.
    // - Both ends predeclared: the warning "ZkConnection: cannot create
    //   connection between 2 predeclared fields (<source>-><sink>).\n" and
    //   null.
    static ZkConnection *create(Output source, Input sink, bool feedback);
};

} // namespace Zk

#endif
