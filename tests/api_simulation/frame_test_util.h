/*
 * Gives the frame tests two pieces of shared scaffolding. LoggingStepper appends "<tag>.<phase>"
 * to a vector that the test owns for each phase call, so one log shows the order in which the
 * frame drives several steppers. It also counts setTimeStep calls and can raise a caller's flag
 * when it is destroyed. FrameTest checks that no frame exists before a test and releases it
 * afterwards, so tests cannot leak a frame into one another.
 */
#ifndef TESTS_API_SIMULATION_FRAME_TEST_UTIL_H
#define TESTS_API_SIMULATION_FRAME_TEST_UTIL_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/simulation/zkframe.h"
#include "api/simulation/zkstepperbase.h"

// A stepper that writes "<name>.<phase>" into a shared log for every call.
class LoggingStepper : public Zk::ZkStepperBase {
public:
    LoggingStepper(std::string tag, std::vector<std::string> *log, int preStepPriority = 5)
        : tag(std::move(tag)), log(log)
    {
        // The pre-step priority is set in the constructor, so a test can rank steppers before
        // adding them; it defaults to 5.
        setPriorityPreStep(preStepPriority);
    }
    ~LoggingStepper() override
    {
        // The flag is optional: a test points it at its own bool to learn when the owner deletes
        // the stepper, and null writes nothing.
        if (destroyed)
            *destroyed = true;
    }
    const char *getClassName() const override { return "LoggingStepper"; }
    void setTimeStep(Zk::ZkReal h) override
    {
        ++timeStepCalls;
        // Calls the base so that it still stores the step; the counter only observes the call.
        ZkStepperBase::setTimeStep(h);
    }
    void preStepUpdate() override { record("pre"); }
    void updateCollision() override { record("collision"); }
    void updateForces() override { record("forces"); }
    void advance() override { record("advance"); }
    void postStepUpdate() override { record("post"); }
    // Distinct fixed timings make any value read back from this stepper recognisable.
    Zk::ZkReal getCollisionTime() override { return 1.5; }
    Zk::ZkReal getDynamicsTime() override { return 2.5; }

    using ZkStepperBase::getPriorityPreStep;
    using ZkStepperBase::setPriorityPostStep;
    using ZkStepperBase::setPriorityPreStep;

    std::string tag;
    std::vector<std::string> *log;
    int timeStepCalls = 0;
    bool *destroyed = nullptr;

private:
    void record(const char *phase)
    {
        // A null log lets a stepper take part without recording anything.
        if (log)
            log->push_back(tag + "." + phase);
    }
};

// Every test starts and ends without a frame.
struct FrameTest : ::testing::Test {
    void SetUp() override { ASSERT_EQ(Zk::ZkFrame::currentInstance(), nullptr); }
    void TearDown() override { Zk::ZkFrame::release(); }
};

#endif
