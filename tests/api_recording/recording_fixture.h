#ifndef TESTS_API_RECORDING_RECORDING_FIXTURE_H
#define TESTS_API_RECORDING_RECORDING_FIXTURE_H

// A frame with one universe stepped through the class layer, box parts, and
// a capture of the messages, for the snapshot tests.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/controllers/zkcontrollergraph.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "support/frame_scene.h"

namespace recording_fixture {

// Collects warnings and information messages while it lives.
class Messages {
public:
    Messages()
    {
        sCurrent = this;
        mWarning = Zk::ZkSetWarningHandler(onWarning);
        mInfo = Zk::ZkSetInfoHandler(onInfo);
    }
    ~Messages()
    {
        Zk::ZkSetWarningHandler(mWarning);
        Zk::ZkSetInfoHandler(mInfo);
        sCurrent = nullptr;
    }
    Messages(const Messages &) = delete;
    Messages &operator=(const Messages &) = delete;

    bool has(const std::string &text) const
    {
        for (const std::string &s : lines)
            if (s.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> lines;

private:
    static void add(const char *f, va_list args)
    {
        char buffer[1024];
        std::vsnprintf(buffer, sizeof buffer, f, args);
        sCurrent->lines.push_back(buffer);
    }
    static void onWarning(int, const char *f, va_list args) { add(f, args); }
    static void onInfo(int, const char *f, va_list args) { add(f, args); }

    static inline Messages *sCurrent = nullptr;
    KaMessageHandler mWarning;
    KaMessageHandler mInfo;
};

struct Scene : zktest::FrameScene {
    void TearDown() override
    {
        FrameScene::TearDown();
        // A controller graph taken off the frame is not deleted with it.
        delete Zk::ZkControllerGraph::currentInstance();
    }

    // A named part carrying a box of edge e (m) and density 1000 at (x, y,
    // z): dynamic, or node-driven without mass.
    static Zk::ZkPart *box(const char *name, double e, double x, double y, double z, bool dynamic = true)
    {
        Zk::ZkPart *part = new Zk::ZkPart();
        if (dynamic)
            part->setControl(Zk::ZkEntity::kControlDynamic);
        part->setPosition(x, y, z);
        part->addGeometry(new Zk::ZkBox(e, e, e), nullptr, nullptr, 1000);
        part->setName(name);
        return part;
    }

    static Zk::ZkVector3 linearVelocity(const Zk::ZkPart *p)
    {
        Zk::ZkVector3 v;
        p->getLinearVelocity(v.data());
        return v;
    }
    static Zk::ZkVector3 angularVelocity(const Zk::ZkPart *p)
    {
        Zk::ZkVector3 w;
        p->getAngularVelocity(w.data());
        return w;
    }
};

inline void expectNear(const Zk::ZkVector3 &a, const Zk::ZkVector3 &b, double tolerance)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

} // namespace recording_fixture

#endif
