// A box on the ground through contacts the test places every step (there is
// no collision detection here): Coulomb friction on a slope, and sleeping and
// waking of a resting box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtcontactmaterial.h"
#include "physics_scene.h"

using namespace physics;

namespace {

// A 1 kg cube of half-size 0.5 m resting on the plane y = 0 through four
// contacts at its bottom corners, with Coulomb friction of coefficient mu.
struct BoxOnGround {
    Scene s;
    LokdBody *box;
    std::vector<LokdContactID> contacts;
    const double half = 0.5;

    explicit BoxOnGround(double mu)
    {
        box = s.body(1.0, 0, half, 0, 1.0 * (2 * half) * (2 * half) / 6);
        for (int i = 0; i < 4; ++i) {
            LokdContactID c = KdtContactCreate(s.w);
            LokdContactSetBodies(c, box, nullptr);
            LokdContactSetNormal(c, 0, 1, 0);
            LokdMaterialValues &m = LokdContactGetParams(c)->values;
            m.frictionModel[0] = m.frictionModel[1] = kLokdFrictionModelScaledBox;
            m.frictionCoefficient[0] = m.frictionCoefficient[1] = mu;
            KdtConstraintEnable(c);
            contacts.push_back(c);
        }
        place();
    }
    // Moves each contact to its corner's foot on the plane, the penetration
    // being how far the corner is below it.
    void place()
    {
        KaMatrix4 tm;
        KdtBodyGetTransform(box, tm);
        for (int i = 0; i < 4; ++i) {
            const double local[3] = {(i & 1) ? half : -half, -half, (i & 2) ? half : -half};
            double p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = local[0] * tm[k] + local[1] * tm[4 + k] + local[2] * tm[8 + k] + tm[12 + k];
            LokdContactSetPosition(contacts[i], p[0], 0, p[2]);
            LokdContactSetPenetration(contacts[i], -p[1]);
        }
    }
    void step(double h)
    {
        place();
        KdtWorldStep(s.w, h);
    }
    double x() const
    {
        KaVector3 p;
        KdtBodyGetPosition(box, p);
        return p[0];
    }
};

// On a 30 degree slope (gravity turned by 30 degrees instead of the ground)
// Coulomb's law lets the box slide with a = g (sin 30 - mu cos 30) when
// mu < tan 30 = 0.577, and holds it otherwise. Over 1 s the distance slid is
// a t^2 / 2 within 2% (the step's own first-order lag is h/t = 1%); a box
// that holds moves less than 1 mm.
TEST(BoxOnSlope, SlidesOrSticksByCoulombsLaw)
{
    struct Case {
        double mu;
        bool slides;
    } cases[] = {{0.0, true}, {0.3, true}, {0.5, true}, {0.7, false}, {1.0, false}};
    const double angle = M_PI / 6, h = 0.005, t = 1.0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.mu);
        BoxOnGround b(k.mu);
        KdtPartitionParamsSetAutoDisable(&b.s.w->partitionParameters, 0);
        KdtWorldSetGravity(b.s.w, kG * std::sin(angle), -kG * std::cos(angle), 0);
        const double x0 = b.x();
        for (int n = 0; n < (int)std::lround(t / h); ++n)
            b.step(h);
        const double slid = b.x() - x0;
        if (k.slides) {
            const double expected = kG * (std::sin(angle) - k.mu * std::cos(angle)) * t * t / 2;
            std::printf("mu %.1f: slid %.4f m, Coulomb %.4f m\n", k.mu, slid, expected);
            EXPECT_NEAR(slid, expected, 0.02 * expected);
        } else {
            EXPECT_LT(std::fabs(slid), 1e-3);
        }
        KaVector3 p;
        KdtBodyGetPosition(b.box, p);
        EXPECT_NEAR(p[1], b.half, 1e-3);   // on the ground, not through it
    }
}

// A box dropped from 1 cm settles, and once it has stayed still for its
// alive window it goes to sleep: no enabled bodies, and the box stays put. A
// ball joined to it by a new joint wakes it, and both move again.
TEST(Sleeping, RestingBoxSleepsAndAJoinedBodyWakesIt)
{
    BoxOnGround b(0.5);
    KdtBodySetPosition(b.box, 0, b.half + 0.01, 0);
    int n = 0;
    while (KdtWorldGetEnabledBodies(b.s.w) > 0 && n < 300) {
        b.step(0.01);
        ++n;
    }
    std::printf("box asleep after %d steps\n", n);
    ASSERT_EQ(KdtWorldGetEnabledBodies(b.s.w), 0) << "the box never slept";
    EXPECT_FALSE(KdtBodyIsEnabled(b.box));
    KaVector3 rest, later;
    KdtBodyGetPosition(b.box, rest);
    EXPECT_NEAR(rest[1], b.half, 1e-3);
    b.s.step(0.01, 10);
    KdtBodyGetPosition(b.box, later);
    EXPECT_EQ(later[1], rest[1]);

    LokdBody *ball = b.s.body(1.0, 0, 2, 0, 0.01);
    b.s.ball(ball, b.box, 0, 1.5, 0);
    KdtBodySetLinearVelocity(ball, 1, 0, 0);
    b.step(0.01);
    EXPECT_TRUE(KdtBodyIsEnabled(b.box));
    EXPECT_EQ(KdtWorldGetEnabledBodies(b.s.w), 2);
    KaVector3 v;
    KdtBodyGetAngularVelocity(b.box, v);
    EXPECT_NE(v[2], 0.0);   // the pull of the joint turns the box
}

} // namespace
