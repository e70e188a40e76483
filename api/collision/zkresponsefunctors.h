#ifndef ZKRESPONSEFUNCTORS_H
#define ZKRESPONSEFUNCTORS_H

#include "api/collision/zkresponsepair.h"
#include "kdt/src/kdtcontact.h"

namespace Zk {

class ZkContactMaterial;

// The built-in response functors the universe installs: part-part pairs
// (response ids 0, 0) get ZkResponseStartBody_Body, ZkResponseBody_Body and
// ZkResponseEndBody_Body; sensor-part (1, 0), sensor-sensor (1, 1) and
// sensor-particle (2, 1) pairs only a hello. Functors carry no data.

// Starts the pair with the bridge's request-table entry of the two models'
// request ids and clears the pair's contact list.
class ZkResponseStartBody_Body : public ZkResponseHello {
public:
    void operator()(ZkBridge *bridge, LokcModelPair *pair, LokcSpace space, LokdWorldID world,
                    ZkResponsePair *responsePair) override;
};

// Start the pair with the response pair's own request (the universe makes
// sensor requests ask for no contacts) and clear the pair's contact list.
class ZkResponseStart_Sensor_Body : public ZkResponseHello {
public:
    void operator()(ZkBridge *bridge, LokcModelPair *pair, LokcSpace space, LokdWorldID world,
                    ZkResponsePair *responsePair) override;
};

class ZkResponseStart_Sensor_Sensor : public ZkResponseHello {
public:
    void operator()(ZkBridge *bridge, LokcModelPair *pair, LokcSpace space, LokdWorldID world,
                    ZkResponsePair *responsePair) override;
};

class ZkResponseStart_Sensor_PS : public ZkResponseHello {
public:
    void operator()(ZkBridge *bridge, LokcModelPair *pair, LokcSpace space, LokdWorldID world,
                    ZkResponsePair *responsePair) override;
};

// Ends the pair: every dynamics contact of its list is disabled (its bodies
// woken when it was enabled) and destroyed; the list is cleared.
class ZkResponseEndBody_Body : public ZkResponseGoodbye {
public:
    void operator()(ZkBridge *bridge, LokcModelPair *pair, LokcSpace space, LokdWorldID world,
                    ZkResponsePair *responsePair) override;
};

// Turns the collision contacts of one pair test into the pair's list of
// dynamics contacts (the pair's user data), reusing last step's contacts in
// list order, creating the missing ones in the world's constraint pool and
// destroying the extra ones. Each contact gets the contact material of its
// two materials from the bridge's material table, the surface and group of
// its contact group, the friction models the rows understand, and, when it
// continues a contact of the previous step (within the request's matching
// epsilon in either body's frame), that contact's slip history.
//
// A pair of materials without contact material is the fatal error
// "ZkResponseBody_Body::operator () : Material not registered."; when the
// handler returns, that collision contact is skipped. A group whose surface
// is not positive is the fatal error "cannot handle null surface" (the
// contacts then take surface 1). An exhausted constraint pool is a warning:
// the contacts written so far stay, the rest are dropped for this step.
class ZkResponseBody_Body : public ZkResponseActive {
public:
    // The most previous contacts a call considers for matching.
    enum { kMaxMatchRecords = 99 };

    void operator()(ZkBridge *bridge, LokcModelPair *pair, LokcIntersectResult *result, LokcSpace space,
                    LokdWorldID world, ZkResponsePair *responsePair) override;

    // Whether the call for pair and result would change nothing but the
    // pair's own dynamics contacts and call no host code, so that it may run
    // on a worker thread while other pairs are answered at the same time:
    // last step's list holds exactly one enabled contact per collision
    // contact, all between the pair's two bodies (nothing made, destroyed,
    // woken or relinked), every contact material is made already, every
    // group's surface is positive (no message) and neither body has a
    // friction direction callback. Reads only.
    static bool answersAlone(ZkBridge *bridge, const LokcModelPair *pair, const LokcIntersectResult *result);

    // Writes one collision contact into a dynamics contact: normal,
    // position, penetration (the negated separation), surface, weak off,
    // group index and a copy of the contact material.
    static void writeContact(LokdContactID contact, const LokcContact &collisionContact,
                             const ZkContactMaterial &material, double surface, int groupIndex);
};

} // namespace Zk

#endif
