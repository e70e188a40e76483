#ifndef ZKENTITYCONSTRAINTCOLLECTION_H
#define ZKENTITYCONSTRAINTCOLLECTION_H

#include "api/foundation/zkmemory.h"
#include "api/foundation/zksubscribercollection.h"

namespace Zk {

class ZkAssemblyBase;
class ZkCollisionGeometry;
class ZkConstraint;
class ZkEntity;

// The events of universes and assemblies about what comes and goes in them.
class ZkEntityConstraintCollectionBase {
public:
    enum Event : int {
        kEntityAdded = 0,              // an entity was added (and connected)
        kEntityAboutToBeRemoved = 1,   // an entity is about to be removed (still a member)
        kEntityRemoved = 2,            // an entity was removed (and disconnected)
        kConstraintAdded = 3,
        kConstraintRemoved = 4,
        kCollisionGeometryAdded = 5,   // a collision geometry's model entered the space
        kCollisionGeometryRemoved = 6, // it left the space
        kAssemblyAdded = 7,
        kAssemblyRemoved = 8,
    };
    enum { kEventCount = 9 };
};

// The event source of a universe or an assembly (Source): subscribers of one
// event and subscribers of every event. A notification goes to the
// subscribers of its event, then to those of every event, each list in
// registration order over a copy taken before the first call, so a subscriber
// may unsubscribe while it is told. Subscribers are not owned.
template <typename Source>
class ZkEntityConstraintCollection : public ZkEntityConstraintCollectionBase {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // A listener; each form is told of events about its kind of object and
    // does nothing by default.
    class Subscriber {
    public:
        virtual ~Subscriber() {}
        virtual void notify(Source *, Event, ZkAssemblyBase *) {}
        virtual void notify(Source *, Event, ZkCollisionGeometry *) {}
        virtual void notify(Source *, Event, ZkConstraint *) {}
        virtual void notify(Source *, Event, ZkEntity *) {}
    };

    virtual ~ZkEntityConstraintCollection() {}

    // Appends the subscriber to the list of event e (an event outside 0-8
    // warns and is ignored); a subscriber added twice is told twice.
    void addSubscriber(Event e, Subscriber *s) { mSubscribers.addSubscriber(e, s); }
    // Appends the subscriber to the list of every event.
    void addSubscriber(Subscriber *s) { mSubscribers.addSubscriber(s); }
    // Removes its first occurrence from the list of event e.
    void removeSubscriber(Event e, Subscriber *s) { mSubscribers.removeSubscriber(e, s); }
    // Removes it from the list of every event, then from each event's list.
    void removeSubscriber(Subscriber *s) { mSubscribers.removeSubscriber(s); }
    bool isSubscribed(Event e, Subscriber *s) const { return mSubscribers.containSubscriber(e, s); }
    bool isSubscribed(Subscriber *s) const { return mSubscribers.containSubscriber(s); }

    // Tells every subscriber of e, then of every event, that e happened to
    // object in source.
    template <typename Object>
    void notifyCollection(Source *source, Event e, Object *object) const
    {
        mSubscribers.notifyWith(e, [&](Subscriber *s) { s->notify(source, e, object); });
    }

private:
    ZkSubscriberCollection<Event, Subscriber, kEventCount> mSubscribers;
};

} // namespace Zk

#endif
