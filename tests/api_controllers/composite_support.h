#ifndef TESTS_API_CONTROLLERS_COMPOSITE_SUPPORT_H
#define TESTS_API_CONTROLLERS_COMPOSITE_SUPPORT_H

#include <string>
#include <vector>

#include "api/controllers/zkcompositecontroller.h"
#include "api/controllers/zkcontrollergraph.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkuniverse.h"
#include "controller_support.h"

// A stepping controller with one port of each kind: the input "In" (int,
// marks dirty), the outputs "Out" (int) and "Finished" (bool), the parameter
// "Gain" (int). Its update appends its name to a shared log; its step hooks
// count; it tells when it dies.
class PortController : public Zk::ZkSteppingController {
public:
    explicit PortController(const char *name, std::vector<std::string> *updates = nullptr, int *deaths = nullptr)
        : in(0, "In", this, true), out(0, "Out", this), finished(false, "Finished", this), gain(1, "Gain", this),
          updates(updates), deaths(deaths)
    {
        setName(name);
    }
    ~PortController() override
    {
        if (deaths)
            ++*deaths;
    }
    const char *getClassName() const override { return "PortController"; }
    void update() override
    {
        if (updates)
            updates->push_back(getName());
    }
    void preStep() override { ++preSteps; }
    void step() override { ++steps; }
    void postStep() override { ++postSteps; }

    bool enabled() const { return mEnableInput.getValue(); }
    void setEnable(bool value) { mEnableInput.setValue(value); }

    Zk::ZkInput<int> in;
    Zk::ZkOutput<int> out;
    Zk::ZkOutput<bool> finished;
    Zk::ZkParameter<int> gain;
    std::vector<std::string> *updates;
    int *deaths;
    int preSteps = 0, steps = 0, postSteps = 0;
};

// A composite whose Enable input a test can set.
class TestComposite : public Zk::ZkCompositeController {
public:
    explicit TestComposite(const char *name = "composite") { setName(name); }
    void setEnable(bool value) { mEnableInput.setValue(value); }
    bool enabled() const { return mEnableInput.getValue(); }
    using ZkCompositeController::createInternalConnection;
};

// A frame with one universe whose root composite holds the test's
// controllers.
struct UniverseControllerTest : ControllerTest {
    void SetUp() override
    {
        ControllerTest::SetUp();
        universe = new Zk::ZkUniverse();
        Zk::ZkFrame::instance()->addUniverse(universe);
        root = universe->getControllerInterface();
    }
    void TearDown() override
    {
        delete universe;
        ControllerTest::TearDown();
    }
    Zk::ZkUniverse *universe = nullptr;
    Zk::ZkCompositeController *root = nullptr;
};

#endif
