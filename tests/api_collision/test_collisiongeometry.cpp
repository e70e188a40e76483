/*
 * Tests how a collision geometry wraps a reference-counted shape. The cases cover defaults, mass
 * properties from density or a target mass under a relative transform, and refusal of bad
 * densities. They also cover clones that share or copy the shape, relative placement,
 * per-primitive materials, shape replacement, shapes refused at construction, deletion while
 * attached to an entity, and material IDs through the frame's table. Shapes are heap-allocated and
 * released by their last owner. Helper subclasses count deletions or pose as a mesh to reach those
 * paths.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zkplane.h"
#include "api/collision/zksphere.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkmassproperties.h"
#include "api_simulation/entity_fixture.h"

namespace {

using entity_fixture::Capture;
using entity_fixture::TestEntity;
using entity_fixture::kDebug;
using namespace Zk;

class CollisionGeometryTest : public ::testing::Test {
protected:
    // The material ID test needs the frame singleton's material table.
    static void SetUpTestSuite() { ZkFrame::instance(); }
    static void TearDownTestSuite() { ZkFrame::release(); }
};

// A sphere that counts its deletions.
struct CountedSphere : ZkSphere {
    // The counter is external, so it must outlive the sphere; each destruction increments it once.
    explicit CountedSphere(int *deleted) : ZkSphere(1), mDeleted(deleted) {}
    ~CountedSphere() override { ++*mDeleted; }
    int *mDeleted;
};

// A box that answers as a triangle mesh (class 307) would.
struct MeshLikeBox : ZkBox {
    MeshLikeBox() : ZkBox(1, 1, 1) {}
    // Answers only for 307, so this box no longer matches ZkBox exactly. The Defaults and
    // replacement tests show that such a shape gives request ID 1.
    bool isOfExactClassType(int id) const override { return id == 307; }
};

// A translated pose rotated about all three axes, so no term of the mass test vanishes by
// symmetry.
ZkTransform placement()
{
    return ZkTransform::createFromTranslationAndEulerAngles(ZkVector3(0.5, -1, 2), ZkVector3(0.3, -0.7, 1.1),
                                                           ZkEulerAngles::kXYZs);
}

// Copies into the raw 4x4 array the setters take. Row 3 holds the translation, which the mass test
// compares against the centre of mass.
void toArray(const ZkTransform &t, double out[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = t[i][j];
}

TEST_F(CollisionGeometryTest, Defaults)
{
    // Shapes of collision geometries live on the heap: the last release deletes them.
    ZkCollisionGeometry cg(new ZkBox(1, 1, 1));
    // The default flag 3 includes the use-in-mass bit, which density zero clears. Setting a fluid
    // force function raises it to 7.
    EXPECT_EQ(cg.getInternalFlag(), 3u);
    EXPECT_EQ(cg.getRequestID(), 0);
    EXPECT_EQ(cg.getResponseID(), 0);
    EXPECT_EQ(cg.getRelativeDensity(), 1);
    // No relative transform is stored until one is set; null stands for identity.
    EXPECT_EQ(cg.getRelativeTransformPtr(), nullptr);
    EXPECT_EQ(cg.getEntity(), nullptr);
    // Contacts and pair views map a model back to its collision geometry through this user data.
    EXPECT_EQ(LokcModelGetUserData(cg.getLokcModel()), &cg);
    EXPECT_TRUE(cg.getTransform().isIdentity(0));
    EXPECT_STREQ(cg.getClassName(), "ZkCollisionGeometry");

    ZkCollisionGeometry overMesh(new MeshLikeBox);
    EXPECT_EQ(overMesh.getRequestID(), 1);
}

// Mass, centre and inertia of a box and a cylinder placed by a rotated,
// translated relative transform: m = density V, c = the placement's
// translation, I = R^T I_body R.
TEST_F(CollisionGeometryTest, MassFromDensityUnderARelativeTransform)
{
    const ZkTransform t = placement();
    double rel[4][4];
    toArray(t, rel);
    struct Case {
        ZkGeometry *shape;
        double volume;
        double unitInertia[3];   // per kg, body axes
    };
    // The extra ref() keeps each shape alive when the loop's collision geometry releases it at the
    // end of each iteration. The unref() calls below drop those last references.
    ZkBox &box = *new ZkBox(1, 2, 3);
    ZkCylinder &cylinder = *new ZkCylinder(0.5, 2);
    box.ref();   // kept over both collision geometries below
    cylinder.ref();
    // r2 and h2 are the squared radius (0.5) and squared height (2) of the cylinder.
    const double r2 = 0.25, h2 = 4;
    // The box has full side lengths 1, 2, 3: V = 6 and Ixx per kg = (2² + 3²)/12 = 13/12. The
    // cylinder has V = π · 0.25 · 2 = π/2, with its axis along the third body axis (r²/2).
    const Case cases[] = {
        {&box, 6, {(4 + 9) / 12.0, (1 + 9) / 12.0, (1 + 4) / 12.0}},
        {&cylinder, M_PI * r2 * 2, {(3 * r2 + h2) / 12, (3 * r2 + h2) / 12, r2 / 2}},
    };
    for (const Case &c : cases) {
        ZkCollisionGeometry cg(c.shape);
        cg.setRelativeTransform(rel);
        EXPECT_TRUE(cg.setRelativeDensity(2.5));
        double m = 0, I[3][3], com[3], v = 0;
        ASSERT_TRUE(cg.computeMassPropertiesFromDensity(&m, I, com, &v));
        // For example the box gives 2.5 · 6 = 15 kg.
        const double mass = 2.5 * c.volume;
        EXPECT_NEAR(v, c.volume, 1e-12);
        EXPECT_NEAR(m, mass, 1e-12);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(com[i], t[3][i], 1e-14);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double expected = 0;
                // This computes R^T · diag(m·u) · R with R's rows taken as t[k]. Any error in the
                // rotation shows in the off-diagonal terms.
                for (int k = 0; k < 3; ++k)
                    expected += t[k][i] * mass * c.unitInertia[k] * t[k][j];
                EXPECT_NEAR(I[i][j], expected, 1e-12) << c.shape->getClassName() << " " << i << j;
            }

        ZkMassProperties mp;
        // The second argument may be null.
        ASSERT_TRUE(cg.computeMassPropertiesFromDensity(&mp, nullptr));
        EXPECT_NEAR(mp.getMass(), mass, 1e-12);
        EXPECT_NEAR(mp.getCOMPositionLocal()[1], t[3][1], 1e-14);

        // Scaled to 10 kg: the same centre, the inertia times 10 / m.
        double I10[3][3], com10[3], v10 = 0;
        // Unlike the density form, this takes the centre before the inertia. For the box the
        // inertia scales by 10 / 15.
        ASSERT_TRUE(cg.computeMassPropertiesFromMass(10, com10, I10, &v10));
        EXPECT_NEAR(v10, c.volume, 1e-12);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(com10[i], com[i]);
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(I10[i][j], I[i][j] * 10 / mass, 1e-12);
        }
    }
    box.unref();
    cylinder.unref();
}

TEST_F(CollisionGeometryTest, DensityZeroClearsTheMassBitAndBadDensitiesAreRefused)
{
    Capture capture;
    ZkCollisionGeometry cg(new ZkSphere(1));
    // Zero density is accepted but removes the geometry from mass computation.
    EXPECT_TRUE(cg.setRelativeDensity(0));
    EXPECT_EQ(cg.getInternalFlag() & ZkCollisionGeometry::sUseInMassBit, 0u);
    double I[3][3], com[3];
    // No mass to scale from.
    EXPECT_FALSE(cg.computeMassPropertiesFromMass(10, com, I, nullptr));
    EXPECT_TRUE(cg.setRelativeDensity(3));
    // A positive density sets the mass bit again, restoring flag 3.
    EXPECT_EQ(cg.getInternalFlag(), 3u);
    EXPECT_FALSE(cg.setRelativeDensity(std::nan("")));
    EXPECT_FALSE(cg.setRelativeDensity(-1));
    EXPECT_FALSE(cg.computeMassPropertiesFromMass(-1, com, I, nullptr));
    // The refused values leave the stored density untouched.
    EXPECT_EQ(cg.getRelativeDensity(), 3);
    EXPECT_EQ(capture.warnings.size(), 4u);
}

TEST_F(CollisionGeometryTest, ClonesShareOrCopyTheShapeAndTheLastReleaseDeletesIt)
{
    int deleted = 0;
    auto *sphere = new CountedSphere(&deleted);
    auto *cg = new ZkCollisionGeometry(sphere);
    // The constructor takes the shape's first reference.
    EXPECT_EQ(sphere->referenceCount(), 1);
    double rel[4][4];
    toArray(placement(), rel);
    cg->setRelativeTransform(rel);
    cg->setRelativeDensity(2);
    cg->setResponseID(4);
    // Each field is set to a non-default value so the clone checks below show which fields are
    // copied.
    cg->setInternalFlag(7);
    cg->setTemporaryDisabledStatus(ZkCollisionGeometry::kDisabled);
    cg->setRequestID(3);
    ZkCollisionGeometry::FluidInteractionData fluid;
    fluid.mLiftCoefficient = 0.5;
    cg->setFluidInteractionData(fluid);

    // A shallow clone adds a reference to the same shape. It copies density, response ID, flag,
    // disabled status and fluid data. It allocates its own copy of the relative transform, and
    // request ID goes back to the constructor's choice.
    ZkCollisionGeometry *shared = cg->clone(false);
    EXPECT_EQ(sphere->referenceCount(), 2);
    EXPECT_EQ(shared->getGeometry(), sphere);
    EXPECT_EQ(shared->getRelativeDensity(), 2);
    EXPECT_EQ(shared->getResponseID(), 4);
    EXPECT_EQ(shared->getRequestID(), 0);   // the constructor's
    EXPECT_EQ(shared->getInternalFlag(), 7u);
    EXPECT_EQ(shared->getTemporaryDisabledStatus(), ZkCollisionGeometry::kDisabled);
    ASSERT_NE(shared->getRelativeTransformPtr(), nullptr);
    EXPECT_NE(shared->getRelativeTransformPtr(), cg->getRelativeTransformPtr());
    // The pointer addresses 16 row-major doubles, so index 13 is row 3, column 1.
    EXPECT_EQ(shared->getRelativeTransformPtr()[13], rel[3][1]);
    ASSERT_NE(shared->getFluidInteractionData(), nullptr);
    EXPECT_EQ(shared->getFluidInteractionData()->mLiftCoefficient, 0.5);

    // A deep clone gets its own shape and leaves the sphere's count at 2.
    ZkCollisionGeometry *copied = cg->clone(true);
    EXPECT_NE(copied->getGeometry(), sphere);
    EXPECT_EQ(sphere->referenceCount(), 2);

    // Deleting cg drops one reference. The sphere is deleted only when shared, its last holder,
    // goes.
    delete cg;
    EXPECT_EQ(deleted, 0);
    delete shared;
    EXPECT_EQ(deleted, 1);
    delete copied;

    // A plane's clone is the plane: shared either way.
    auto *plane = new ZkPlane;
    ZkCollisionGeometry planeCg(plane);
    // A plane's clone is the plane itself, so even a deep clone adds a reference.
    ZkCollisionGeometry *planeCopy = planeCg.clone(true);
    EXPECT_EQ(planeCopy->getGeometry(), plane);
    EXPECT_EQ(plane->referenceCount(), 2);
    delete planeCopy;
}

TEST_F(CollisionGeometryTest, RelativePlacementFromAbsoluteAndPieces)
{
    Capture capture;
    ZkCollisionGeometry cg(new ZkBox(1, 1, 1));
    // Setting a position creates the relative transform. Setting an orientation afterwards keeps
    // its translation.
    cg.setRelativePosition(1, 2, 3);
    ASSERT_NE(cg.getRelativeTransformPtr(), nullptr);
    EXPECT_EQ(cg.getTransform().getTranslation(), ZkVector3(1, 2, 3));
    cg.setRelativeOrientation(0, 0, 0.5);
    EXPECT_EQ(cg.getTransform().getTranslation(), ZkVector3(1, 2, 3));
    EXPECT_NEAR(cg.getTransform()[0][0], std::cos(0.5), 1e-15);

    TestEntity entity;
    const ZkTransform world = placement();
    entity.setTransform(world);
    cg._setEntity(&entity);
    double tm[4][4];
    toArray(world, tm);
    // The call writes the computed relative transform back into tm. Equal to the entity's world
    // transform, it is identity and is stored as a null pointer.
    cg.setRelativeFromAbsoluteTransform(tm);   // the entity's own transform
    EXPECT_EQ(cg.getRelativeTransformPtr(), nullptr);
    EXPECT_TRUE(ZkTransform(tm[0][0], tm[0][1], tm[0][2], tm[0][3], tm[1][0], tm[1][1], tm[1][2], tm[1][3], tm[2][0],
                            tm[2][1], tm[2][2], tm[2][3], tm[3][0], tm[3][1], tm[3][2], tm[3][3])
                    .isIdentity(1e-14));

    // Non-finite input is refused with a warning, and the relative transform stays null.
    tm[3][0] = NAN;
    cg.setRelativeFromAbsoluteTransform(tm);
    const double p[3] = {INFINITY, 0, 0};
    cg.setRelativePosition(p);
    EXPECT_EQ(cg.getRelativeTransformPtr(), nullptr);
    EXPECT_EQ(capture.warnings.size(), kDebug ? 3u : 2u);   // debug adds the identity warning
    // The entity is destroyed before cg, so it is detached first.
    cg._setEntity(nullptr);
}

TEST_F(CollisionGeometryTest, MaterialPerPrimitiveFallsBackToTheGeometryMaterial)
{
    auto *box = new ZkBox(1, 1, 1);
    ZkCollisionGeometry cg(box);
    auto *own = reinterpret_cast<ZkMaterial *>(&cg);     // only compared, never read
    auto *mapped = reinterpret_cast<ZkMaterial *>(box);
    cg.setMaterial(own);
    // The two-entry map covers indices 0 and 1. Indices -1 and 2 fall back to the geometry's own
    // material.
    box->createMaterialMap(2, mapped);
    EXPECT_EQ(cg.getMaterial(0), mapped);
    EXPECT_EQ(cg.getMaterial(1), mapped);
    EXPECT_EQ(cg.getMaterial(-1), own);
    EXPECT_EQ(cg.getMaterial(2), own);
}

// Only needs to be non-null to switch fluid interaction on.
bool touchedFluid(ZkCollisionGeometry *, const ZkFluidState *) { return true; }

TEST_F(CollisionGeometryTest, ReplacingTheShapeSwitchesFluidOffAndKeepsOtherRequests)
{
    int deleted = 0;
    auto *sphere = new CountedSphere(&deleted);
    auto *mesh = new MeshLikeBox;
    auto *other = new ZkBox(1, 1, 1);
    ZkCollisionGeometry cg(sphere);
    cg.setFluidInteractionForceFn(touchedFluid);
    // Setting the function adds the bit that takes the flag from 3 to 7.
    EXPECT_EQ(cg.getInternalFlag(), 7u);
    // The sphere's only reference is released, so it is deleted. Fluid is switched off and the
    // flag returns to 3. The request ID becomes 1 because the new shape answers as class 307, and
    // the new shape takes one reference.
    cg.replaceGeometry(mesh);
    EXPECT_EQ(deleted, 1);   // its last reference
    EXPECT_FALSE(cg.getFluidInteractionEnabled());
    EXPECT_EQ(cg.getInternalFlag(), 3u);
    EXPECT_EQ(cg.getRequestID(), 1);
    EXPECT_EQ(mesh->referenceCount(), 1);
    cg.setRequestID(5);
    // The explicitly set request ID 5 survives replacement by a plain box.
    cg.replaceGeometry(other);
    EXPECT_EQ(cg.getRequestID(), 5);
    // The model is rebound to the new shape's collision-module geometry.
    EXPECT_EQ(LokcModelGetGeometry(cg.getLokcModel()), other->getLokcGeometry());

    Capture capture;
    // A null shape is refused with one warning, and the current shape is kept.
    cg.replaceGeometry(nullptr);
    EXPECT_EQ(cg.getGeometry(), other);
    EXPECT_EQ(capture.warnings.size(), 1u);
}

// A shape refused at construction has no geometry of the collision module:
// its collision geometry has no model, and every model operation answers
// without touching one.
TEST_F(CollisionGeometryTest, ShapeWithoutGeometryGivesNoModel)
{
    Capture capture;
    // The zero side length is the refused shape.
    auto *refused = new ZkBox(0, 1, 1);
    ZkCollisionGeometry cg(refused);
    EXPECT_EQ(cg.getLokcModel(), nullptr);
    double rel[4][4];
    toArray(placement(), rel);
    cg.setRelativeTransform(rel);
    cg.setRelativePosition(1, 2, 3);
    cg.setCollisionEnable(false);
    cg.setRequestID(3);
    cg.updateTransform();
    cg.updateCollision();
    // Every model operation above was a no-op: nothing was stored, and getters report identity or
    // null.
    EXPECT_EQ(cg.getRelativeTransformPtr(), nullptr);
    EXPECT_EQ(cg.getTransformPtr(), nullptr);
    EXPECT_TRUE(cg.getTransform().isIdentity(0));
    double m, I[3][3], com[3], out[4][4];
    EXPECT_FALSE(cg.computeMassPropertiesFromDensity(&m, I, com, nullptr));
    // With no model, the output array is set to identity.
    cg.getTransformAtTime(out, 1);
    EXPECT_EQ(out[0][0], 1);
    EXPECT_EQ(cg.getRelativeDensity(), 1);
    // Cloning still works and yields another model-less geometry.
    ZkCollisionGeometry *copy = cg.clone(false);
    EXPECT_EQ(copy->getLokcModel(), nullptr);
    delete copy;
}

// Deleting a geometry still held by an entity is reported; when the host's
// handler returns, the deletion goes on without touching freed memory.
TEST_F(CollisionGeometryTest, DeletingAGeometryStillInAnEntityIsFatal)
{
    Capture capture;
    TestEntity entity;
    auto *cg = new ZkCollisionGeometry(new ZkSphere(1));
    cg->_setEntity(&entity);
    delete cg;
    EXPECT_TRUE(capture.hasFatal("ZkCollisionGeometry::~ZkCollisionGeometry: cannot delete a collision geometry "
                                 "still in a ZkEntity.\n"));
}

TEST_F(CollisionGeometryTest, MaterialIdsGoThroughTheFramesTable)
{
    Capture capture;
    ZkMaterialTable *table = ZkFrame::instance()->getMaterialTable();
    ASSERT_NE(table, nullptr);
    ZkMaterial *steel = table->registerMaterial("cg-test-steel");
    ASSERT_NE(steel, nullptr);
    ZkCollisionGeometry cg(new ZkSphere(1));
    // A fresh geometry reports ID 0.
    EXPECT_EQ(cg.getMaterialID(), 0);
    EXPECT_TRUE(cg.setMaterialID(steel->getIndex()));
    EXPECT_EQ(cg.getMaterial(), steel);
    EXPECT_EQ(cg.getMaterialID(), steel->getIndex());
    // IDs outside the table, above or below it, are refused and the material is kept.
    EXPECT_FALSE(cg.setMaterialID(100000));
    EXPECT_FALSE(cg.setMaterialID(-3));
    EXPECT_EQ(cg.getMaterial(), steel);
    // The deprecation warning is emitted only in debug builds.
    EXPECT_EQ(capture.hasWarning("DEPRECATED: 'ZkCollisionGeometry::setMaterialID' is deprecated"), kDebug);
}

} // namespace
