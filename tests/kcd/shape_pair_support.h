#ifndef SHAPE_PAIR_SUPPORT_H
#define SHAPE_PAIR_SUPPORT_H

// Pair tests of capsules, cones and cylinders: the framework with every
// primitive pair registered (the hub and the capsule registrar), placed
// models run through LokcHello and LokcIntersect with the contract checked.

#include <gtest/gtest.h>

#include <memory>

#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/primitives/ixcapsuleinteractions.h"
#include "kcd/src/primitives/ixprimitiveinteractions.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcone.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd_pair_contract.h"
#include "placed_model_support.h"

namespace kcdtest {

// world = relative followed by parent (both rigid KaMatrix4).
inline void placeIn(const KaMatrix4 parent, const KaMatrix4 relative, KaMatrix4 world)
{
    lsTransform out;
    out.compose(*lsTransformFromMatrix(relative), parent);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            world[4 * i + j] = out.m[i][j];
    for (int i = 0; i < 3; ++i)
        world[4 * i + 3] = 0;
    world[15] = 1;
}

inline lsVec3 toWorld(const KaMatrix4 tm, const lsVec3 &p)
{
    lsVec3 out;
    lsTransformFromMatrix(tm)->transformPoint(p, out);
    return out;
}

inline lsVec3 worldDirection(const KaMatrix4 tm, const lsVec3 &v)
{
    lsVec3 out;
    lsTransformFromMatrix(tm)->transformVector(v, out);
    return out;
}

inline lsVec3 localPoint(const KaMatrix4 tm, const lsVec3 &p)
{
    lsVec3 out;
    lsTransformFromMatrix(tm)->inverseTransformPoint(p, out);
    return out;
}

inline lsVec3 localDirection(const KaMatrix4 tm, const lsVec3 &v)
{
    lsVec3 out;
    lsTransformFromMatrix(tm)->inverseRotate(v, out);
    return out;
}

class ShapePairTest : public PrimitiveTest {
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        LokcRegisterPrimitiveInteractions();
        LokcCapsuleRegisterInteractions();
        LokcRequestInit(&request_);
    }

    // Runs the registered test of the pair (first, second) into a result of
    // `capacity` contacts; the contract checker must pass. Returns touch.
    int intersect(PlacedModel &first, PlacedModel &second, int capacity = 16)
    {
        LokcModelPairInit(&pair_, first.model, second.model);
        LokcModelPairSetRequest(&pair_, &request_);
        LokcHello(&pair_);
        storage_ = std::make_unique<ResultStorage>(capacity);
        LokcIntersect(&pair_, &storage_->result);
        EXPECT_TRUE(CheckPairContract(&pair_, storage_->result, contract_));
        return storage_->result.touch;
    }
    const LokcIntersectResult &result() const { return storage_->result; }
    const LokcContact &contact(int i) const { return storage_->result.contacts[i]; }

    static LokcGeometry *capsule(double r, double h) { return LokcCapsuleCreate(r, 2 * h); }
    static LokcGeometry *cylinder(double r, double h) { return LokcCylinderCreate(r, 2 * h); }
    static LokcGeometry *box(double x, double y, double z) { return LokcBoxCreate(2 * x, 2 * y, 2 * z); }

    ContractOptions contract_;
    LokcRequest request_;
    LokcModelPair pair_;
    std::unique_ptr<ResultStorage> storage_;
};

} // namespace kcdtest

#endif
