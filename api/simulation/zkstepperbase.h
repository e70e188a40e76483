#ifndef ZKSTEPPERBASE_H
#define ZKSTEPPERBASE_H

#include "api/foundation/zkbase.h"
#include "api/foundation/zkreal.h"

namespace Zk {

class ZkFrame;

// Anything the frame steps: universes, the controller graph and the host's own
// steppers. The frame calls the five phase operations once per step, each
// phase over every registered stepper in ascending order of that phase's
// priority (a lower number runs first; equal priorities keep registration
// order among up to 32 steppers). Time steps are in seconds.
class ZkStepperBase : public ZkBase {
    ZK_DECLARE_CLASS_TYPE(ZkStepperBase, 261, ZkBase)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Time step 0.02 s (single precision), every priority 5.
    ZkStepperBase();
    ~ZkStepperBase() override;

    // Stores the time step (s). The frame calls it when the stepper is
    // registered and whenever it hands its time step on.
    virtual void setTimeStep(ZkReal timeStep);
    ZkReal getTimeStep() const { return mTimeStep; }
    // Writes a description of the stepper to path; nothing by default.
    virtual void printContent(const char *path);

    // The four phases of a frame step: pre-step, collision, forces and
    // advance (both skipped while the time step is 0), post-step.
    virtual void preStepUpdate() = 0;
    virtual void updateCollision() = 0;
    virtual void updateForces() = 0;
    virtual void advance() = 0;
    virtual void postStepUpdate() = 0;

    // Milliseconds the stepper spent in collision and in dynamics during its
    // last step; the frame sums them after the post-step. 0 by default.
    virtual ZkReal getCollisionTime() { return 0.0; }
    virtual ZkReal getDynamicsTime() { return 0.0; }

protected:
    // The priority of each phase; the frame sorts its lists when a stepper is
    // added (sortSteppers re-sorts after a change of a registered stepper).
    void setPriorityPreStep(int priority) { mPriority[kPreStep] = priority; }
    void setPriorityUpdateCollision(int priority) { mPriority[kUpdateCollision] = priority; }
    void setPriorityUpdateForces(int priority) { mPriority[kUpdateForces] = priority; }
    void setPriorityAdvance(int priority) { mPriority[kAdvance] = priority; }
    void setPriorityPostStep(int priority) { mPriority[kPostStep] = priority; }
    ZkReal getPriorityPreStep() const { return mPriority[kPreStep]; }
    ZkReal getPriorityUpdateCollision() const { return mPriority[kUpdateCollision]; }
    ZkReal getPriorityUpdateForces() const { return mPriority[kUpdateForces]; }
    ZkReal getPriorityAdvance() const { return mPriority[kAdvance]; }
    ZkReal getPriorityPostStep() const { return mPriority[kPostStep]; }

private:
    friend class ZkFrame;
    enum Phase { kPreStep = 0, kUpdateCollision, kUpdateForces, kAdvance, kPostStep, kPhaseCount };

    ZkReal mTimeStep;
    int mPriority[kPhaseCount];
};

} // namespace Zk

#endif
