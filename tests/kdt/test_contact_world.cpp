#include <gtest/gtest.h>

#include <cmath>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtpartition.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"
#include "kdtkor/src/kdtkorframe.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_contact_world {

// Contacts stepped by the world: a 1 kg box on four contacts with the
// ground, at its bottom corners, under gravity.

namespace {

const double kG = 9.81;

TEST(ContactWorld, BoxOnFourContactsRestsCarriesItsWeightAndSleeps)
{
    LokdWorld *w = KdtWorldCreate(2, 8);
    KdtPartitionParamsInit(&w->partitionParameters);
    KdtWorldSetGravity(w, 0, -kG, 0);
    LokdBodyID box = KdtBodyCreate(w);
    KdtBodySetMass(box, 1);
    KdtBodySetPosition(box, 0, 0.5, 0);
    KdtBodyEnable(box);
    LokdContactID contacts[4];
    for (int i = 0; i < 4; ++i) {
        LokdContactID c = KdtContactCreate(w);
        LokdContactSetBodies(c, box, nullptr);
        LokdContactSetPosition(c, (i & 1) ? 0.5 : -0.5, 0, (i & 2) ? 0.5 : -0.5);
        LokdContactSetNormal(c, 0, 1, 0);
        LokdMaterialValues &m = LokdContactGetParams(c)->values;
        m.frictionModel[0] = m.frictionModel[1] = kLokdFrictionModelScaledBox;
        m.frictionCoefficient[0] = m.frictionCoefficient[1] = 0.5;
        KdtConstraintEnable(c);
        contacts[i] = c;
    }

    const int window = KdtBodyGetAutoDisableAliveWindow(box);
    for (int n = 0; n < window; ++n) {
        KdtWorldStep(w, 0.01);
        ASSERT_TRUE(KdtBodyIsEnabled(box)) << n;
    }
    KaVector3 v, x;
    KdtBodyGetLinearVelocity(box, v);
    KdtBodyGetPosition(box, x);
    EXPECT_LT(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1e-6);
    EXPECT_NEAR(x[1], 0.5, 1e-6);
    double normal = 0;
    for (LokdContactID c : contacts)
        normal += c->bclH.rowForce[0];
    EXPECT_NEAR(normal, 1.0 * kG, 1e-6 * kG);

    // At rest for its alive window, the box goes to sleep.
    for (int n = 0; n < 3 && KdtBodyIsEnabled(box); ++n)
        KdtWorldStep(w, 0.01);
    EXPECT_FALSE(KdtBodyIsEnabled(box));

    KdtPartitionOutputFree(&w->partitionOutput, nullptr);
    KdtWorldDestroy(w);
}

} // namespace

} // namespace test_contact_world
