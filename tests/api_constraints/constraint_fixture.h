#ifndef TESTS_API_CONSTRAINTS_CONSTRAINT_FIXTURE_H
#define TESTS_API_CONSTRAINTS_CONSTRAINT_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkframe.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace constraint_fixture {

// Collects information messages, warnings and fatal errors while it lives;
// the fatal handler returns, so a test sees what a call leaves behind.
class Capture {
public:
    Capture()
    {
        sCurrent = this;
        mInfo = Zk::ZkSetInfoHandler(onInfo);
        mWarning = Zk::ZkSetWarningHandler(onWarning);
        mFatal = Zk::ZkSetFatalErrorHandler(onFatal);
    }
    ~Capture()
    {
        Zk::ZkSetInfoHandler(mInfo);
        Zk::ZkSetWarningHandler(mWarning);
        Zk::ZkSetFatalErrorHandler(mFatal);
        sCurrent = nullptr;
    }
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    // Fatal in the debug configuration, a warning in the release one.
    bool hasReport(const std::string &text) const
    {
#if defined(ZK_DEBUG)
        return count(fatals, text) > 0;
#else
        return count(warnings, text) > 0;
#endif
    }
    static int count(const std::vector<std::string> &list, const std::string &text)
    {
        int n = 0;
        for (const std::string &s : list)
            n += s.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    size_t total() const { return infos.size() + warnings.size() + fatals.size(); }

    std::vector<std::string> infos, warnings, fatals;

private:
    static std::string format(const char *f, va_list args)
    {
        char buffer[2048];
        std::vsnprintf(buffer, sizeof buffer, f, args);
        return buffer;
    }
    static void onInfo(int, const char *f, va_list a) { sCurrent->infos.push_back(format(f, a)); }
    static void onWarning(int, const char *f, va_list a) { sCurrent->warnings.push_back(format(f, a)); }
    static void onFatal(int, const char *f, va_list a) { sCurrent->fatals.push_back(format(f, a)); }

    static inline Capture *sCurrent = nullptr;
    KaMessageHandler mInfo, mWarning, mFatal;
};

// A small joint over a record of the toolkit: the record type's creator, two
// part slots (or more), one coordinate per limit of the record, and the
// equations and friction map it is given.
class TestJoint : public Zk::ZkConstraint {
public:
    typedef LokdConstraintID (*Creator)(LokPool *);
    struct Equation {
        int row;
        const char *name;
        int frictionSlot; // -1: none
    };

    explicit TestJoint(Creator create = KdtHingeCreateInPool, int parts = 2,
                       std::vector<Equation> equations = hingeEquations())
        : ZkConstraint(create(Zk::ZkFrame::instance()->getConstraintPool()), parts), mEquationTable(equations)
    {
        for (const Equation &e : mEquationTable)
            _addConstraintEquation(e.row, e.name);
        for (int i = 0; i < getCoordinateCount(); ++i)
            _addConstraintCoordinate(i, "Coordinate");
    }
    ~TestJoint() override { enable(false); }
    const char *getClassName() const override { return "TestJoint"; }

    // The hinge's rows and friction slots.
    static std::vector<Equation> hingeEquations()
    {
        return {{0, sEquationNameP0, 0}, {1, sEquationNameP1, 1}, {2, sEquationNameP2, 2},
                {4, sEquationNameA1, 4}, {3, sEquationNameA2, 5}};
    }

    using ZkConstraint::_getLimit;
    using ZkConstraint::_reset;

protected:
    bool getConstraintEquationFrictionIndex(int equation, int &slot) const override
    {
        for (const Equation &e : mEquationTable)
            if (e.row == equation && e.frictionSlot >= 0) {
                slot = e.frictionSlot;
                return true;
            }
        return false;
    }

private:
    std::vector<Equation> mEquationTable;
};

// Every test starts and ends without a frame.
struct FrameTest : ::testing::Test {
    void SetUp() override { ASSERT_EQ(Zk::ZkFrame::currentInstance(), nullptr); }
    void TearDown() override { Zk::ZkFrame::release(); }
};

} // namespace constraint_fixture

#endif
