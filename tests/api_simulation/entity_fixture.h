#ifndef TESTS_API_SIMULATION_ENTITY_FIXTURE_H
#define TESTS_API_SIMULATION_ENTITY_FIXTURE_H

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "api/foundation/zkmessages.h"
#include "api/collision/zkintersectresult.h"
#include "api/simulation/zkentity.h"

namespace entity_fixture {

// Collects fatal errors and warnings while it lives; the fatal handler
// returns, so a test sees what an operation leaves behind after the report.
class Capture {
public:
    Capture()
    {
        sCurrent = this;
        mFatal = Zk::ZkSetFatalErrorHandler(onFatal);
        mWarning = Zk::ZkSetWarningHandler(onWarning);
    }
    ~Capture()
    {
        Zk::ZkSetFatalErrorHandler(mFatal);
        Zk::ZkSetWarningHandler(mWarning);
        sCurrent = nullptr;
    }
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    bool hasFatal(const std::string &text) const { return contains(fatals, text); }
    bool hasWarning(const std::string &text) const { return contains(warnings, text); }

    std::vector<std::string> fatals;
    std::vector<std::string> warnings;

private:
    static bool contains(const std::vector<std::string> &list, const std::string &text)
    {
        for (const std::string &s : list)
            if (s.find(text) != std::string::npos)
                return true;
        return false;
    }
    static std::string format(const char *format, va_list args)
    {
        char buffer[1024];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        return buffer;
    }
    static void onFatal(int, const char *f, va_list args) { sCurrent->fatals.push_back(format(f, args)); }
    static void onWarning(int, const char *f, va_list args) { sCurrent->warnings.push_back(format(f, args)); }

    static inline Capture *sCurrent = nullptr;
    KaMessageHandler mFatal;
    KaMessageHandler mWarning;
};

// The smallest concrete entity: a sensor-like object whose control is what
// the host asks for.
class TestEntity : public Zk::ZkEntity {
public:
    explicit TestEntity(EntityControlTypeEnum control = kControlNode) { setControl(control); }
    int getType() const override { return kCollisionSensorType; }
    void setControl(EntityControlTypeEnum control) override
    {
        _setControlMember(control);
        _setInternalControl(control);
    }
    bool getBoundingBox(Zk::ZkReal min[3], Zk::ZkReal max[3]) const override
    {
        for (int i = 0; i < 3; ++i)
            min[i] = max[i] = getPosition()[i];
        return false;
    }
    bool getBoundingSphere(Zk::ZkReal centre[3], Zk::ZkReal *radius) const override
    {
        getPosition(centre);
        *radius = 0;
        return false;
    }
    int getNewResponseID() override { return 4; }
    int getResponseID() const override { return mResponse; }
    bool setResponseID(int id) override
    {
        mResponse = id;
        return true;
    }

    int mResponse = 1;
};

// True in the test program linked against the debug library.
#ifdef ZK_DEBUG
constexpr bool kDebug = true;
#else
constexpr bool kDebug = false;
#endif

// The two collision geometries of a pair event, the lower address first, so
// that a pair reads the same whichever order the bridge reports it in.
typedef std::pair<Zk::ZkCollisionGeometry *, Zk::ZkCollisionGeometry *> GeometryPair;
inline GeometryPair pairOf(Zk::ZkIntersectResult *result)
{
    Zk::ZkCollisionGeometry *g1 = nullptr, *g2 = nullptr;
    result->getCollisionGeometryPair(&g1, &g2);
    return g1 < g2 ? GeometryPair(g1, g2) : GeometryPair(g2, g1);
}

} // namespace entity_fixture

#endif
