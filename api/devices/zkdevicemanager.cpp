/*
 * Keeps, per device kind, the devices and the subscriptions made for that kind, and mirrors every
 * subscription change onto those devices. Kinds live in mKinds, kept ascending by find, which can
 * also create an entry. addDevice replays a kind's remembered registrations onto a new device, and
 * removeDevice withdraws them through withdrawRegistrations. Subscriber calls act on the devices
 * first and then update the remembered list.
 */
#include "api/devices/zkdevicemanager.h"

namespace Zk {

namespace {

bool equal(const ZkDeviceManager::EventSubscriberData &a, const ZkDeviceManager::EventSubscriberData &b)
{
    // An event number of -1 on either side matches any, so a removal with event -1 forgets a
    // registration of event 5, and the reverse also holds.
    return a.first == b.first && a.second == b.second && (a.event == b.event || a.event == -1 || b.event == -1);
}

// Removes the first registration that matches; the rest keep their order.
template <class List, class Match> void deviceManagerEraseFirst(List &list, Match match)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (match(list[i])) {
            list.erase(list.begin() + i);
            return;
        }
    }
}

// Removes every registration of the subscriber, from the back so that the
// indices still to visit keep their meaning.
template <class List, class Subscriber> void eraseAll(List &list, const Subscriber *s)
{
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].subscriber == s)
            list.erase(list.begin() + i);
}

// Takes the kind's registrations back from one of its devices.
template <class Kind> void withdrawRegistrations(const Kind &k, ZkDevice *device)
{
    // Each registration removes one matching entry from the device, so a registration remembered
    // twice takes back both of its applications.
    for (const auto &r : k.deviceSubscribers)
        device->removeSubscriber(r.subscriber, r.data.first, r.data.second);
    for (const auto &r : k.events)
        device->removeSubscriber(r.subscriber, r.data.first, r.data.second, r.data.event);
}

} // namespace

ZkDeviceManager &ZkDeviceManager::instance()
{
    static ZkDeviceManager sInstance;
    return sInstance;
}

ZkDeviceManager::Kind *ZkDeviceManager::find(int kind, bool create)
{
    size_t i = 0;
    // Stops at the first kind not below the wanted one. That position is both the match and the
    // insertion point that keeps mKinds ascending.
    while (i < mKinds.size() && mKinds[i].kind < kind)
        ++i;
    if (i < mKinds.size() && mKinds[i].kind == kind)
        return &mKinds[i];
    if (!create)
        return nullptr;
    const size_t before = mKinds.size();
    Kind fresh;
    fresh.kind = kind;
    mKinds.insert(mKinds.begin() + i, fresh);
    // An insert that leaves the size unchanged is taken as a failed allocation.
    return mKinds.size() != before ? &mKinds[i] : nullptr;
}

const ZkDeviceManager::Kind *ZkDeviceManager::find(int kind) const
{
    // A plain scan; it does not rely on the ascending order.
    for (const Kind &k : mKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

int ZkDeviceManager::addDevice(ZkDevice *device)
{
    if (!device)
        return -1;
    Kind *k = find(device->getType(), true);
    if (!k)
        return -1;
    // Checked before anything is applied, so adding a device twice does not duplicate its
    // subscriptions.
    for (size_t i = 0; i < k->devices.size(); ++i)
        if (k->devices[i] == device)
            return static_cast<int>(i);
    for (const DeviceRegistration &r : k->deviceSubscribers)
        device->addSubscriber(r.subscriber, r.data.first, r.data.second);
    for (const EventRegistration &r : k->events)
        device->addSubscriber(r.subscriber, r.data.first, r.data.second, r.data.event);
    const size_t index = k->devices.size();
    k->devices.push_back(device);
    // The kind entry made by find stays even when this fails.
    if (k->devices.size() == index) {
        // No memory for the list: take back what was applied.
        withdrawRegistrations(*k, device);
        return -1;
    }
    return static_cast<int>(index);
}

void ZkDeviceManager::removeDevice(ZkDevice *device)
{
    if (!device)
        return;
    Kind *k = find(device->getType(), false);
    if (!k)
        return;
    for (size_t i = 0; i < k->devices.size(); ++i) {
        if (k->devices[i] != device)
            continue;
        // The loop returns right after erasing, so removing an element never disturbs the scan.
        withdrawRegistrations(*k, device);
        k->devices.erase(k->devices.begin() + i);
        return;
    }
}

ZkDevice *ZkDeviceManager::getDevice(ZkDevice::eDeviceType kind, unsigned index) const
{
    const Kind *k = find(kind);
    return k && index < k->devices.size() ? k->devices[index] : nullptr;
}

void ZkDeviceManager::addSubscriber(ZkDeviceSubscriber *s, ZkDevice::eDeviceType kind, int first, int second)
{
    if (!s)
        return;
    Kind *k = find(kind, true);
    if (!k)
        return;
    for (ZkDevice *d : k->devices)
        d->addSubscriber(s, first, second);
    // Remembered after every device received it, with no duplicate check, unlike the
    // event-subscriber overload.
    k->deviceSubscribers.push_back(DeviceRegistration{{first, second}, s});
}

void ZkDeviceManager::removeSubscriber(ZkDeviceSubscriber *s, ZkDevice::eDeviceType kind, int first, int second)
{
    if (!s)
        return;
    Kind *k = find(kind, false);
    if (!k)
        return;
    for (ZkDevice *d : k->devices)
        d->removeSubscriber(s, first, second);
    deviceManagerEraseFirst(k->deviceSubscribers, [&](const DeviceRegistration &r) {
        return r.subscriber == s && r.data.first == first && r.data.second == second;
    });
}

void ZkDeviceManager::removeSubscriber(ZkDeviceSubscriber *s)
{
    if (!s)
        return;
    // Registrations are forgotten in every kind first. Then s leaves every device under any key,
    // including keys added directly on a device.
    for (Kind &k : mKinds)
        eraseAll(k.deviceSubscribers, s);
    for (Kind &k : mKinds)
        for (ZkDevice *d : k.devices)
            d->removeSubscriber(s);
}

void ZkDeviceManager::addSubscriber(ZkEventSubscriber *s, ZkDevice::eDeviceType kind, int first, int second,
                                    int event)
{
    if (!s)
        return;
    Kind *k = find(kind, true);
    if (!k)
        return;
    for (ZkDevice *d : k->devices)
        d->addSubscriber(s, first, second, event);
    const EventSubscriberData data{first, second, event};
    // An equal registration returns here, after the devices have already received this one.
    // Devices can therefore hold it more often than the manager remembers it.
    for (const EventRegistration &r : k->events)
        if (r.subscriber == s && equal(r.data, data))
            return;
    k->events.push_back(EventRegistration{data, s});
}

void ZkDeviceManager::removeSubscriber(ZkEventSubscriber *s, ZkDevice::eDeviceType kind, int first, int second,
                                       int event)
{
    if (!s)
        return;
    Kind *k = find(kind, false);
    if (!k)
        return;
    for (ZkDevice *d : k->devices)
        d->removeSubscriber(s, first, second, event);
    const EventSubscriberData data{first, second, event};
    // Because of equal, event -1 forgets the first registration under (first, second), whatever
    // its event number.
    deviceManagerEraseFirst(k->events,
                            [&](const EventRegistration &r) { return r.subscriber == s && equal(r.data, data); });
}

void ZkDeviceManager::removeSubscriber(ZkEventSubscriber *s)
{
    if (!s)
        return;
    for (Kind &k : mKinds)
        eraseAll(k.events, s);
    for (Kind &k : mKinds)
        for (ZkDevice *d : k.devices)
            d->removeSubscriber(s);
}

void ZkDeviceManager::updateKind(int kind)
{
    // By index, looking the kind up afresh at every device: a device's update
    // may add or remove devices, which moves the lists.
    for (size_t i = 0;; ++i) {
        // A device's update may add devices or kinds, which can move mKinds' entries, so the kind
        // is found again at every step.
        Kind *k = find(kind, false);
        if (!k || i >= k->devices.size())
            return;
        k->devices[i]->update();
    }
}

void ZkDeviceManager::update()
{
    updateKind(ZkDevice::kJoystick);
    updateKind(ZkDevice::kNavigation3D);
}

void ZkDeviceManager::reset()
{
    // Only the lists are emptied; the kind entries stay, and devices keep every subscription
    // applied to them.
    for (Kind &k : mKinds)
        k.events.clear();
    for (Kind &k : mKinds)
        k.deviceSubscribers.clear();
    for (Kind &k : mKinds)
        k.devices.clear();
}

} // namespace Zk
