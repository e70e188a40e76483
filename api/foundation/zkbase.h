#ifndef ZKBASE_H
#define ZKBASE_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkclasstype.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zkstdallocator.h"
#include "api/foundation/zksubscribercollection.h"

namespace Zk {

class ZkBase;

// Objects of one class family by name: ordered by name, several objects per
// name, the objects of one name in the order they took it. A family that
// finds its objects by name (entities, constraints, collision geometries,
// assemblies) keeps one static ZkNameMap*, null until its first object is
// named and again once its last named object loses its name.
class ZkNameMap
    : public std::multimap<std::string, ZkBase *, std::less<std::string>,
                           ZkStdAllocator<std::pair<const std::string, ZkBase *>>> {
public:
    ZK_DECLARE_MEMORY_OPERATORS
};

// The door through which the frame keeps the list of live objects. The frame
// installs its table in its constructor and removes it in its destructor;
// while a table is installed "a frame exists": every ZkBase constructor calls
// add (before the constructor subscriber hears of the object) and every
// destructor calls remove (after the object's own subscribers heard of its
// destruction). Without one, objects are neither recorded nor reported to the
// constructor subscriber.
struct ZkBaseTracker {
    void *context;                                   // handed back to both calls
    void (*add)(void *context, ZkBase *object);      // records object
    bool (*remove)(void *context, ZkBase *object);   // true when object was recorded
};

// The root of the class layer's named objects.
//
// An object has a serial number, taken from a class-wide counter at
// construction (the frame resets the counter, so serials restart at 0 with
// each frame), and a name, empty until it is set or until the first
// getName() generates the default "default_<class name>_<serial>". Objects
// publish two events to their subscribers: kDestroyed from the destructor and
// kConstructed, which only the class-wide constructor subscriber hears, from
// the constructor while a frame exists.
//
// Objects are allocated through ZkMemory. Creating, naming and destroying
// objects is not locked: do it from one thread.
class ZkBase {
    ZK_DECLARE_ROOT_CLASS_TYPE(ZkBase, 257)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    // With int underneath, any number is a value of the type, which the
    // subscriber collection refuses when out of range.
    enum Event : int { kDestroyed = 0, kConstructed = 1 };

    // A listener of an object's events.
    class Subscriber {
    public:
        virtual ~Subscriber();
        // object is the object the event is about. For kDestroyed the parts of
        // the object derived from ZkBase are already gone: read its name, not
        // its class (an unnamed object then answers the empty name).
        virtual void notify(Event event, ZkBase *object) = 0;
    };

    typedef ZkSubscriberCollection<Event, Subscriber, 2> SubscriberCollection;

    // Takes the next serial number; with a frame, the frame records the
    // object and then the constructor subscriber hears kConstructed.
    ZkBase();
    // The subscribers hear kDestroyed (event 0's list, then the all-events
    // list); with a frame, the frame forgets the object; the name is cleared
    // without touching any name map (a family with a map leaves it in its own
    // destructor).
    virtual ~ZkBase();

    // The unqualified class name ("ZkPart").
    virtual const char *getClassName() const = 0;
    // Renames the object; null is the empty name. ZkBase's version touches no
    // name map; a family with a map overrides it to call setNameBase with its map.
    virtual void setName(const char *name);

    // The name; an unnamed object first takes its default name
    // "default_<getClassName()>_<serial>" through the virtual setName (so it
    // enters its family's map). While ZkBase's own constructor tells the
    // constructor subscriber of the object, and while its destructor runs,
    // the class is not known and an unnamed object answers "".
    const char *getName() const;
    // Whether the name is not empty; generates no default.
    bool hasName() const;
    // Names the object "<first>_<second>_<number>" through the virtual setName,
    // composed in 256 characters: at most 197 of first, second up to position
    // 247, the number (a negative one stands for the serial) cut to end by
    // position 254. Null strings count as empty.
    void setCombinedName(const char *first, const char *second, int number);

    // The object's own subscribers: per event, or of every event.
    void addSubscriber(Event event, Subscriber *subscriber);
    void addSubscriber(Subscriber *subscriber);
    void removeSubscriber(Event event, Subscriber *subscriber);
    void removeSubscriber(Subscriber *subscriber);
    bool isSubscribed(Event event, Subscriber *subscriber) const;
    bool isSubscribed(Subscriber *subscriber) const;

    // The one process-wide subscriber told of every construction while a
    // frame exists; setting replaces the previous one; null removes it.
    static void setConstructorSubscriber(Subscriber *subscriber);
    static Subscriber *getConstructorSubscriber();

protected:
    // A copy is a new object: new serial, new registration, no subscribers,
    // no name (the derived class copies what it wants).
    ZkBase(const ZkBase &other);
    // Changes nothing: identity, subscribers and registration stay.
    ZkBase &operator=(const ZkBase &other);

    // The virtual setName with the string's characters.
    void setZkName(const std::string &name);
    // Renames the object; null is the empty name. Without map (null) only the
    // name changes. With the address of a family's map: the object leaves
    // the map under its old name, takes the new one and enters the map under
    // it when it is not empty; the map is created when the first object
    // enters it and deleted (the family's pointer set to null) when it is
    // left empty.
    void setNameBase(const char *name, ZkNameMap **map);
    // The first object named name in map (the one named first), or null;
    // several matches warn "ZkBase::findFromName found <n> object named
    // '<name>'." and still answer. Null map or name: null.
    static ZkBase *findFromName(const char *name, const ZkNameMap *map);
    // Every object named name in map, in the order they took the name; empty
    // for a null map or name.
    static ZkArray<ZkBase *> findAllFromName(const char *name, const ZkNameMap *map);

    // Serial numbers start again at 0 (the frame's constructor calls it).
    static void resetZkBaseCounter();

    // Installs the frame's tracker (copied); null removes it. Returns the
    // previous table (all null when there was none).
    static ZkBaseTracker setZkBaseTracker(const ZkBaseTracker *tracker);
    // Whether a tracker is installed: whether a frame exists.
    static bool hasZkBaseTracker();

private:
    void construct();

    SubscriberCollection mSubscribers;
    uint32_t mSerial;
    std::string mName;
    // False while ZkBase's constructor notifies and while its destructor runs:
    // the dynamic class is ZkBase then, whose getClassName is pure.
    bool mClassKnown = false;

    static uint32_t s_defaultZkBaseCounter;
    static Subscriber *sConstructorSubscriber;
};

} // namespace Zk

#endif
