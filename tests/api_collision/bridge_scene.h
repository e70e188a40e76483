#ifndef TESTS_API_COLLISION_BRIDGE_SCENE_H
#define TESTS_API_COLLISION_BRIDGE_SCENE_H

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "api/collision/zkbridge.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkgeometry.h"
#include "api/collision/zkresponsefunctors.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkframe.h"
#include "kcd/src/frame/kcdspace.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"

namespace bridge_scene {

// Collects the info, warning and fatal messages while it lives.
class Messages {
public:
    Messages()
    {
        sCurrent = this;
        mInfo = Zk::ZkSetInfoHandler(onInfo);
        mWarning = Zk::ZkSetWarningHandler(onWarning);
        mFatal = Zk::ZkSetFatalErrorHandler(onFatal);
    }
    ~Messages()
    {
        Zk::ZkSetInfoHandler(mInfo);
        Zk::ZkSetWarningHandler(mWarning);
        Zk::ZkSetFatalErrorHandler(mFatal);
        sCurrent = nullptr;
    }
    Messages(const Messages &) = delete;
    Messages &operator=(const Messages &) = delete;

    static int count(const std::vector<std::string> &list, const std::string &text)
    {
        int n = 0;
        for (const std::string &s : list)
            n += s.find(text) != std::string::npos;
        return n;
    }

    std::vector<std::string> infos, warnings, fatals;

private:
    static std::string format(const char *f, va_list args)
    {
        char buffer[1024];
        std::vsnprintf(buffer, sizeof buffer, f, args);
        return buffer;
    }
    static void onInfo(int, const char *f, va_list a) { sCurrent->infos.push_back(format(f, a)); }
    static void onWarning(int, const char *f, va_list a) { sCurrent->warnings.push_back(format(f, a)); }
    static void onFatal(int, const char *f, va_list a) { sCurrent->fatals.push_back(format(f, a)); }

    static inline Messages *sCurrent = nullptr;
    KaMessageHandler mInfo, mWarning, mFatal;
};

// A material table (the frame's), a collision space, a dynamics world and a
// bridge over them with the part-part functors, as a universe sets them up;
// geometries are free collision geometries bound to bodies as a part binds
// them. Gravity −9.81 along z; planes face +z.
class Scene {
public:
    explicit Scene(int maxConstraints = 1024, int contactBufferSize = 1025)
    {
        Zk::ZkFrame *frame = Zk::ZkFrame::instance();
        Zk::ZkFrameRegisterAllInteractions(frame);
        space = LokcAxisSortCreate(7, 64, 256, 0);
        world = KdtWorldCreate(1024, maxConstraints);
        KdtWorldSetGravity(world, 0, 0, -9.81);
        bridge = new Zk::ZkBridge(frame->getMaterialTable(), space, world, contactBufferSize);
        Zk::ZkResponsePair partPart(bridge->getResponsePair(0, 0));
        partPart.setHello(new Zk::ZkResponseStartBody_Body);
        partPart.setActive(new Zk::ZkResponseBody_Body);
        partPart.setGoodbye(new Zk::ZkResponseEndBody_Body);
        bridge->setResponsePair(0, 0, partPart);
    }
    ~Scene()
    {
        for (Zk::ZkCollisionGeometry *g : geometries) {
            if (g->getLokcModel() && g->getLokcModel()->mSpace)
                LokcSpaceRemoveModel(g->getLokcModel());
        }
        // The pairs end as goodbyes, which destroy their contacts.
        bridge->updatePairs();
        for (Zk::ZkCollisionGeometry *g : geometries)
            delete g;
        delete bridge;
        LokcSpaceDestroy(space);
        KdtWorldDestroy(world);
    }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    // An enabled dynamic body of mass m at p.
    LokdBody *dynamicBody(double m, double x, double y, double z)
    {
        LokdBody *b = KdtBodyCreate(world);
        KdtBodySetMass(b, m);
        KdtBodySetPosition(b, x, y, z);
        KdtBodyEnable(b);
        return b;
    }
    // A body that never moves (the ground of a part without mass).
    LokdBody *staticBody(double x, double y, double z)
    {
        LokdBody *b = KdtBodyCreate(world);
        KdtBodySetPosition(b, x, y, z);
        KdtBodyKinematic(b);
        return b;
    }
    // A collision geometry over shape in the space: bound to body when
    // given (its model follows the body), free otherwise.
    Zk::ZkCollisionGeometry *add(Zk::ZkGeometry *shape, LokdBody *body, int responseId = 0)
    {
        Zk::ZkCollisionGeometry *g = new Zk::ZkCollisionGeometry(shape);
        LokcModel *model = g->getLokcModel();
        if (body) {
            g->_setLokdBody(body);
            LokcModelAttachTransformPtr(model, KdtBodyGetTransformPtr(body));
            LokcModelSetVelocityPtrs(model, KdtBodyGetLinearVelocityPtr(body), KdtBodyGetAngularVelocityPtr(body));
        }
        g->setResponseID(responseId);
        LokcSpaceInsertModel(space, model);
        geometries.push_back(g);
        return g;
    }
    // One step as a universe takes it: the space, the bridge, the world.
    void step(double dt)
    {
        LokcSpacePathUpdateAll(space, dt);
        bridge->update(dt);
        if (dt > 0)
            KdtWorldStep(world, dt);
    }
    // The first dynamics contact of the pair of two geometries (null: none).
    LokdContactID contactsOf(Zk::ZkCollisionGeometry *a, Zk::ZkCollisionGeometry *b) const
    {
        LokcModelPair *pair = LokcSpaceGetModelPair(a->getLokcModel(), b->getLokcModel());
        return pair ? static_cast<LokdContactID>(pair->userData) : nullptr;
    }

    LokcSpace space;
    LokdWorldID world;
    Zk::ZkBridge *bridge;
    std::vector<Zk::ZkCollisionGeometry *> geometries;
};

} // namespace bridge_scene

#endif
