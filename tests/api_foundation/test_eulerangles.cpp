#include <gtest/gtest.h>

#include <cmath>

#include "api/foundation/zkeulerangles.h"
#include "api/foundation/zktransform.h"
#include "mathtestutil.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_eulerangles {

using namespace mathtest;
using Zk::ZkEulerAngles;

namespace {

typedef ZkEulerAngles::ZkEulerAnglesOrder Order;

TEST(ZkEulerAngles, DefaultOrderRoundTripsTheGivenAngles)
{
    EXPECT_EQ(static_cast<int>(ZkEulerAngles::defaultEulerOrder), 0);
    EXPECT_EQ(static_cast<int>(ZkEulerAngles::kXYZs), 32);
    ZkTransform m;
    m.setTranslation(4, 5, 6);
    ZkEulerAngles(0.3, -0.7, 1.1, ZkEulerAngles::defaultEulerOrder).toZkMatrix44(m);
    EXPECT_TRUE(m.isValid());
    EXPECT_EQ(m.getTranslation(), ZkVector3(4, 5, 6)); // only the rotation is written
    ZkEulerAngles back(m, ZkEulerAngles::defaultEulerOrder);
    EXPECT_NEAR(back[0], 0.3, 1e-15);
    EXPECT_NEAR(back[1], -0.7, 1e-15);
    EXPECT_NEAR(back[2], 1.1, 1e-15);
    EXPECT_EQ(back.getOrder(), ZkEulerAngles::defaultEulerOrder);
}

// The rotation an order word stands for, built from axis turns: the axes i, j
// and k (i again when repeated), a1 and a3 exchanged on rotating axes, and
// p·R = turn_i(s·a1) ⊗ turn_j(s·a2) ⊗ turn_k(s·a3) applied to p, with s = 1 for
// a clear sign bit and −1 for a set one.
ZkQuaternion orderRotation(int order, ZkReal a1, ZkReal a2, ZkReal a3)
{
    static const int next[4] = {1, 2, 0, 1};
    const int parity = (order >> 2) & 1;
    const int i = (order >> 3) & 3;
    const int j = next[i + parity];
    const int k = (order & 2) ? i : next[i + 1 - parity];
    if (order & 1)
        std::swap(a1, a3);
    const ZkReal s = (order & 32) ? -1.0 : 1.0;
    return hamilton(hamilton(axisTurn(i, s * a1), axisTurn(j, s * a2)), axisTurn(k, s * a3));
}

TEST(ZkEulerAngles, EveryOrderIsItsAxisTurnsAndRoundTrips)
{
    Random random(2120);
    for (int order = 0; order < 64; ++order) {
        if (((order >> 3) & 3) == 3)
            continue; // first-axis code 3: below
        const bool repeated = (order & 2) != 0;
        for (int n = 0; n < 50; ++n) {
            // Away from the singular middle angle: 0 and π when repeated, ±π/2
            // otherwise. A repeated order gives back a middle angle of the sign
            // that an odd count of negations (parity, clear sign bit) makes.
            ZkReal a2;
            if (repeated) {
                a2 = random.uniform(0.05, kPi - 0.05);
                if (((order >> 2) & 1) != !(order & 32))
                    a2 = -a2;
            } else {
                a2 = random.uniform(-0.5 * kPi + 0.05, 0.5 * kPi - 0.05);
            }
            const ZkReal a1 = random.uniform(-kPi + 1e-3, kPi - 1e-3);
            const ZkReal a3 = random.uniform(-kPi + 1e-3, kPi - 1e-3);
            ZkTransform m;
            ZkEulerAngles(a1, a2, a3, static_cast<Order>(order)).toZkMatrix44(m);
            ZkTransform expected;
            orderRotation(order, a1, a2, a3).toTransform(expected);
            expectNear(m, expected, 1e-12);
            if (HasFailure()) {
                ADD_FAILURE() << "order " << order;
                return;
            }
            const ZkEulerAngles back(m, static_cast<Order>(order));
            EXPECT_NEAR(back[0], a1, 1e-9) << "order " << order;
            EXPECT_NEAR(back[1], a2, 1e-9) << "order " << order;
            EXPECT_NEAR(back[2], a3, 1e-9) << "order " << order;
        }
    }
    // First-axis code 3 is taken as x.
    for (int order : {24, 27, 30, 61}) {
        ZkTransform three, zero;
        ZkEulerAngles(0.4, 0.9, -1.3, static_cast<Order>(order)).toZkMatrix44(three);
        ZkEulerAngles(0.4, 0.9, -1.3, static_cast<Order>(order - 24)).toZkMatrix44(zero);
        EXPECT_EQ(three, zero) << "order " << order;
    }
}

} // namespace

namespace {

TEST(ZkEulerAngles, SingularMiddleAngleGivesFiniteAnglesOfTheSameRotation)
{
    // Middle angle ±π/2 (non-repeated) or 0 and π (repeated): the first and
    // third axes line up; the third angle is 0 and the first carries the turn.
    const struct {
        int order;
        ZkReal a2;
    } cases[] = {{0, 0.5 * kPi}, {32, -0.5 * kPi}, {ZkEulerAngles::kZYXr, 0.5 * kPi},
                 {ZkEulerAngles::kXYXs, 0.0}, {ZkEulerAngles::kZXZr, kPi}, {2, 0.0}};
    for (const auto &c : cases) {
        const Order order = static_cast<Order>(c.order);
        ZkTransform m;
        ZkEulerAngles(0.7, c.a2, -0.2, order).toZkMatrix44(m);
        const ZkEulerAngles back(m, order);
        EXPECT_TRUE(std::isfinite(back[0]) && std::isfinite(back[1])) << "order " << c.order;
        ZkTransform again;
        back.toZkMatrix44(again);
        expectNear(again, m, 1e-9);
    }
}

} // namespace

} // namespace test_eulerangles
