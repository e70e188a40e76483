#ifndef TESTS_API_CONTROLLERS_CONTROLLER_SUPPORT_H
#define TESTS_API_CONTROLLERS_CONTROLLER_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/controllers/zkcontrollerbase.h"
#include "api/controllers/zkcontrollergraph.h"
#include "api/controllers/zksteppingcontroller.h"
#include "api/simulation/zkframe.h"
#include "api_foundation/messagecapture.h"

// A controller that writes its hooks into a log as "<hook>@<state>", the
// activity state at the time of the call, and counts its updates.
class LoggingController : public Zk::ZkControllerBase {
public:
    explicit LoggingController(std::vector<std::string> *log = nullptr) : log(log) {}

    const char *getClassName() const override { return "LoggingController"; }
    void update() override
    {
        ++updates;
        dirtyInUpdate = getDirty();
        record("update");
    }
    void onActive() override { record("onActive"); }
    void onInactive() override { record("onInactive"); }
    void onReset() override { record("onReset"); }
    void onDone() override { record("onDone"); }

    Zk::ZkInput<bool> &enableInput() { return mEnableInput; }
    Zk::ZkInput<bool> &resetInput() { return mResetInput; }
    Zk::ZkOutput<bool> &doneOutput() { return mDoneOutput; }
    Zk::ZkOutput<bool> &resetOutput() { return mResetOutput; }
    Zk::ZkOutput<bool> &activeOutput() { return mActiveOutput; }
    using ZkControllerBase::_setOwner;

    void record(const std::string &what)
    {
        if (log)
            log->push_back(what + "@" + std::to_string(getActivityState()));
    }

    std::vector<std::string> *log;
    int updates = 0;
    bool dirtyInUpdate = true;
};

// An extension that writes "ext.<hook>@<state>" into the same kind of log and
// tells when it is deleted.
class LoggingExtension : public Zk::ZkControllerExtension {
public:
    LoggingExtension(std::vector<std::string> *log, int *deletions) : log(log), deletions(deletions) {}
    ~LoggingExtension() override
    {
        if (deletions)
            ++*deletions;
        if (log)
            log->push_back(tag + ".deleted");
    }
    void preTraverse(Zk::ZkControllerBase *c) override { record("preTraverse", c); }
    void postTraverse(Zk::ZkControllerBase *c) override { record("postTraverse", c); }
    void onReset(Zk::ZkControllerBase *c) override { record("onReset", c); }
    void onActive(Zk::ZkControllerBase *c) override { record("onActive", c); }
    void onInactive(Zk::ZkControllerBase *c) override { record("onInactive", c); }
    void onDone(Zk::ZkControllerBase *c) override { record("onDone", c); }

    std::vector<std::string> *log;
    int *deletions;
    std::string tag = "ext";

private:
    void record(const char *hook, Zk::ZkControllerBase *c)
    {
        if (log)
            log->push_back(tag + "." + hook + "@" + std::to_string(c->getActivityState()));
    }
};

// Every test starts without a frame and leaves none, and with the global
// switch of controllers on.
struct ControllerTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(Zk::ZkFrame::currentInstance(), nullptr);
        ASSERT_EQ(Zk::ZkControllerGraph::currentInstance(), nullptr);
    }
    void TearDown() override
    {
        Zk::ZkControllerBase::setGlobalEnable(true);
        Zk::ZkFrame::release();
        // A graph taken off the frame is not deleted with it.
        delete Zk::ZkControllerGraph::currentInstance();
    }
};

#endif
