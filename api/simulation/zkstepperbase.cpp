/*
 * Gives the base stepper its defaults: a 0.02 s time step, priority 5 for every phase, and no
 * printed content.
 */
#include "api/simulation/zkstepperbase.h"

namespace Zk {

// The five priorities follow the Phase order: pre-step, collision, forces, advance, post-step.
ZkStepperBase::ZkStepperBase() : mTimeStep(0.02f), mPriority{5, 5, 5, 5, 5} {}

ZkStepperBase::~ZkStepperBase() {}

void ZkStepperBase::setTimeStep(ZkReal timeStep) { mTimeStep = timeStep; }

void ZkStepperBase::printContent(const char *path) { (void)path; }

} // namespace Zk
