/*
 * Implements the root of the named objects. Each object takes a serial from a process-wide counter
 * when it is built, reports itself to the installed tracker and the constructor subscriber when
 * one is installed, and reports its destruction to its own subscribers. Names live in mName, and
 * setNameBase can keep a family's multimap in step, creating the map on first entry and deleting
 * it once it is empty. getName composes default names on first use through setCombinedName, which
 * cuts each part at fixed positions in a 256-character buffer. The tracker lives in file-scope
 * statics, so only objects built after setZkBaseTracker are recorded.
 */
#include "api/foundation/zkbase.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "api/foundation/zkmessages.h"

namespace Zk {

uint32_t ZkBase::s_defaultZkBaseCounter = 0;
ZkBase::Subscriber *ZkBase::sConstructorSubscriber = nullptr;

namespace {

// The frame's tracker; sTracking tells whether one is installed.
ZkBaseTracker sTracker = {nullptr, nullptr, nullptr};
bool sTracking = false;

// Default names are composed in a buffer of this many characters.
const int kNameBufferSize = 256;
const int kFirstPartMax = 197;   // characters of the first part
const int kSecondPartEnd = 248;  // the second part ends before this position
const int kNumberEnd = 255;      // the number ends before this position

// Appends text to buffer (whose text ends at length) without passing end; the
// terminator goes at most at end. Returns the new length.
int baseAppend(char *buffer, int length, const char *text, int end)
{
    while (length < end && *text)
        buffer[length++] = *text++;
    // length never exceeds end, and every end used is at most 255, so the terminator always lands
    // inside the 256-character buffer.
    buffer[length] = '\0';
    return length;
}

} // namespace

ZkBase::Subscriber::~Subscriber() {}

// Post-increment: after resetZkBaseCounter the first object gets serial 0 and the next gets 1; the
// unsigned counter wraps after 2^32 objects.
ZkBase::ZkBase() : mSerial(s_defaultZkBaseCounter++) { construct(); }

ZkBase::ZkBase(const ZkBase &) : mSerial(s_defaultZkBaseCounter++) { construct(); }

void ZkBase::construct()
{
    // Both the tracker and the constructor subscriber sit behind sTracking, so a constructor
    // subscriber that is set while no tracker is installed hears nothing.
    if (sTracking) {
        if (sTracker.add)
            sTracker.add(sTracker.context, this);
        if (sConstructorSubscriber)
            sConstructorSubscriber->notify(kConstructed, this);
    }
    // Set only after the notifications, so a subscriber that calls getName during them gets ""
    // instead of reaching the pure getClassName.
    mClassKnown = true;
}

ZkBase &ZkBase::operator=(const ZkBase &) { return *this; }

ZkBase::~ZkBase()
{
    // Cleared before the subscribers run, so a getName call from them cannot generate a default
    // name while the dynamic class is only ZkBase.
    mClassKnown = false;
    mSubscribers.notify(kDestroyed, this);
    if (sTracking && sTracker.remove)
        sTracker.remove(sTracker.context, this);
    // The qualified call clears only mName and never touches a family map.
    ZkBase::setName(nullptr);
}

void ZkBase::setName(const char *name) { setNameBase(name, nullptr); }

void ZkBase::setZkName(const std::string &name) { setName(name.c_str()); }

const char *ZkBase::getName() const
{
    // const_cast because generating the default name changes the object. Passing -1 selects the
    // serial, so a "ZkPart" with serial 7 becomes "default_ZkPart_7".
    if (mName.empty() && mClassKnown)
        const_cast<ZkBase *>(this)->setCombinedName("default", getClassName(), -1);
    return mName.c_str();
}

bool ZkBase::hasName() const { return !mName.empty(); }

void ZkBase::setCombinedName(const char *first, const char *second, int number)
{
    char buffer[kNameBufferSize];
    buffer[0] = '\0';
    int length = baseAppend(buffer, 0, first ? first : "", kFirstPartMax);
    // The separators are bounded by kNumberEnd, not by the part limits, so each one is written
    // whenever the buffer still has room.
    length = baseAppend(buffer, length, "_", kNumberEnd);
    length = baseAppend(buffer, length, second ? second : "", kSecondPartEnd);
    length = baseAppend(buffer, length, "_", kNumberEnd);
    char digits[24];
    // A negative number stands for the serial, printed unsigned. Any non-negative number is
    // printed as given.
    if (number < 0)
        std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(mSerial));
    else
        std::snprintf(digits, sizeof digits, "%i", number);
    // Whatever room is left before position 255 takes the digits. If the first three pieces
    // already reach 249, at most six digits survive.
    baseAppend(buffer, length, digits, kNumberEnd);
    setName(buffer);
}

void ZkBase::setNameBase(const char *name, ZkNameMap **map)
{
    const char *text = name ? name : "";
    if (!map) {
        if (mName != text)
            mName = text;
        return;
    }
    ZkNameMap *names = *map;
    // Only an existing map and a non-empty old name can hold an entry. The loop removes just the
    // entry pointing at this object, so other objects with the same name stay registered.
    if (names && !mName.empty()) {
        auto range = names->equal_range(mName);
        for (auto entry = range.first; entry != range.second; ++entry) {
            if (entry->second == this) {
                names->erase(entry);
                break;
            }
        }
    }
    if (mName != text)
        mName = text;
    // An empty name is never registered.
    if (!mName.empty()) {
        if (!names) {
            names = new ZkNameMap;
            if (!names) {
                ZkWarning(0, "ZkBase::setNameBase: out of memory, '%s' is not registered.\n", mName.c_str());
                return;
            }
            *map = names;
        }
        // The allocator may throw. On failure the object keeps its new name but is absent from the
        // map.
        try {
            names->emplace(mName, this);
        } catch (const std::bad_alloc &) {
            ZkWarning(0, "ZkBase::setNameBase: out of memory, '%s' is not registered.\n", mName.c_str());
        }
    }
    // Reached when the last registered object is renamed to empty, or when a new map got no entry
    // because emplace failed.
    if (names && names->empty()) {
        delete names;
        *map = nullptr;
    }
}

ZkBase *ZkBase::findFromName(const char *name, const ZkNameMap *map)
{
    if (!map || !name)
        return nullptr;
    auto range = map->equal_range(name);
    if (range.first == range.second)
        return nullptr;
    // The count only feeds the warning. range.first is the earliest-inserted match, because a
    // multimap places equal keys after the existing ones.
    int count = 0;
    for (auto entry = range.first; entry != range.second; ++entry)
        ++count;
    if (count > 1)
        ZkWarning(0, "ZkBase::findFromName found %d object named '%s'.\n", count, name);
    return range.first->second;
}

ZkArray<ZkBase *> ZkBase::findAllFromName(const char *name, const ZkNameMap *map)
{
    ZkArray<ZkBase *> found;
    if (!map || !name)
        return found;
    auto range = map->equal_range(name);
    for (auto entry = range.first; entry != range.second; ++entry)
        found.push_back(entry->second);
    return found;
}

void ZkBase::addSubscriber(Event event, Subscriber *subscriber) { mSubscribers.addSubscriber(event, subscriber); }
void ZkBase::addSubscriber(Subscriber *subscriber) { mSubscribers.addSubscriber(subscriber); }
void ZkBase::removeSubscriber(Event event, Subscriber *subscriber) { mSubscribers.removeSubscriber(event, subscriber); }
void ZkBase::removeSubscriber(Subscriber *subscriber) { mSubscribers.removeSubscriber(subscriber); }

bool ZkBase::isSubscribed(Event event, Subscriber *subscriber) const
{
    return mSubscribers.containSubscriber(event, subscriber);
}

bool ZkBase::isSubscribed(Subscriber *subscriber) const { return mSubscribers.containSubscriber(subscriber); }

void ZkBase::setConstructorSubscriber(Subscriber *subscriber) { sConstructorSubscriber = subscriber; }
ZkBase::Subscriber *ZkBase::getConstructorSubscriber() { return sConstructorSubscriber; }

void ZkBase::resetZkBaseCounter() { s_defaultZkBaseCounter = 0; }

ZkBaseTracker ZkBase::setZkBaseTracker(const ZkBaseTracker *tracker)
{
    // The caller can pass the returned table back later to restore the earlier state. The table is
    // copied, so the caller's struct need not outlive the call.
    const ZkBaseTracker previous = sTracker;
    if (tracker) {
        sTracker = *tracker;
        sTracking = true;
    } else {
        // Clearing the table makes construct and the destructor stop calling add and remove.
        sTracker = ZkBaseTracker{nullptr, nullptr, nullptr};
        sTracking = false;
    }
    return previous;
}

bool ZkBase::hasZkBaseTracker() { return sTracking; }

} // namespace Zk
