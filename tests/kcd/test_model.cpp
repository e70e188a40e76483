/*
 * Tests the collision model: a fixture builds a model around a box geometry and points it at a
 * matrix the test owns, so writing that matrix moves the model. The tests cover creation defaults,
 * axis-aligned bounds that sweep ahead along the velocity for path-intersecting models, and the
 * velocities LokcModelSetTransform derives from one pose to the next. Models placed relative to a
 * reference transform rely on a pre-update callback that composes the two before bounds are read.
 * Centre of mass, mass properties, the fatal messages for null input and the framework's model
 * pool, through its block growth and teardown, are covered too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamathmatrix4.h"
#include "kcd/src/frame/kcdframe.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_model {

namespace {

using kcdtest::GeometryPtr;
using kcdtest::Message;
using kcdtest::MessageCapture;
using kcdtest::PrimitiveTest;
using kcdtest::identity;
using kcdtest::rotationAbout;

const double kPi = 3.141592653589793;

// A model of a box of the given dimensions at the identity transform.
class ModelTest : public PrimitiveTest {
protected:
    // The model reads this matrix through its pointer, so it is reset to identity before each
    // test.
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        identity(transform);
    }
    void TearDown() override
    {
        box.reset(); // while its type is registered
        PrimitiveTest::TearDown();
    }
    // The model keeps pointers to the fixture's geometry and matrix; a second call releases the
    // first box.
    LokcModel *makeBox(double dx, double dy, double dz)
    {
        box.reset(LokcBoxCreate(dx, dy, dz));
        LokcModel *model = LokcModelCreate(box.get());
        LokcModelSetTransformPtr(model, transform);
        return model;
    }
    GeometryPtr box;
    KaMatrix4 transform;
};

TEST_F(ModelTest, NewModelHasTheDefaults)
{
    LokcModel *model = makeBox(1, 1, 1);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(LokcModelGetGeometry(model), box.get());
    // Compared exactly, so the default must match this double bit for bit.
    EXPECT_EQ(LokcModelGetContactTolerance(model), 0.004999999888241291);
    EXPECT_EQ(LokcModelGetRelativeDensity(model), 1);
    EXPECT_EQ(model->mHandle, -1);
    EXPECT_EQ(model->mSpace, nullptr);
    EXPECT_EQ(model->mParent, nullptr);
    // Both default velocity pointers are the one shared zero vector, not storage of the model's
    // own.
    EXPECT_EQ(LokcModelGetLinearVelocityPtr(model), gLokcZeroVector);
    EXPECT_EQ(LokcModelGetAngularVelocityPtr(model), gLokcZeroVector);
    EXPECT_EQ(LokcModelGetTemporaryDisabledStatus(model), 0);
    EXPECT_EQ(LokcModelGetPathIntersectEnabled(model), 0);
    EXPECT_EQ(LokcModelGetRequestID(model), 0);
    EXPECT_EQ(LokcModelGetResponseID(model), 0);
    EXPECT_EQ(LokcModelGetTag(model), 0);
    EXPECT_EQ(LokcModelGetUserData(model), nullptr);
    EXPECT_EQ(LokcModelGetUserData2(model), nullptr);
    EXPECT_EQ(LokcModelGetName(model), nullptr);
    EXPECT_EQ(LokcModelGetPreUpdateCallback(model), nullptr);
    // The default velocity-pointer hook is the public setter itself.
    EXPECT_EQ(model->mSetVelocityPtrs, LokcModelSetVelocityPtrs);
    EXPECT_EQ(model->mRelTM, nullptr);
    EXPECT_EQ(model->mRefTM, nullptr);
    EXPECT_EQ(model->mIntersectFilter, nullptr);
    for (double c : model->mCOMOffset)
        EXPECT_EQ(c, 0);

    // A changed default reaches the models created afterwards.
    const KaReal tolerance = 0.02;
    LokcSetDefaultContactTolerance(tolerance);
    EXPECT_EQ(LokcGetDefaultContactTolerance(), 0.02);
    // A model created after the change gets 0.02; the model created earlier keeps its tolerance.
    EXPECT_EQ(LokcModelGetContactTolerance(LokcModelCreate(box.get())), 0.02);
    EXPECT_EQ(LokcModelGetContactTolerance(model), 0.004999999888241291);
}

TEST_F(ModelTest, LookAheadBoundsGrowOnlyForPathIntersectingModelsWithVelocity)
{
    LokcModel *model = makeBox(1, 1, 1);
    KaVector3 linear = {1, 0, 0}, angular = {0, 0, 0};
    // The model reads its velocities through these pointers.
    LokcModelSetVelocityPtrs(model, linear, angular);
    const struct {
        int pathIntersect;
        double lookAhead;
        double xMax;
    } cases[] = {{1, 2, 2.5}, {0, 2, 0.5}, {1, 0, 0.5}};
    for (const auto &c : cases) {
        LokcModelSetPathIntersectEnabled(model, c.pathIntersect);
        KaVector3 min, max;
        LokcModelGetAABB(model, min, max, c.lookAhead);
        EXPECT_EQ(min[0], -0.5);
        EXPECT_EQ(max[0], c.xMax);
        EXPECT_EQ(max[1], 0.5);
        // The cached record keeps the bounds at the current transform.
        EXPECT_EQ(model->mBounds[0], -0.5);
        EXPECT_EQ(model->mBounds[1], 0.5);
    }
}

// A rod along x whose body has its centre of mass 1 m along the rod turns a
// quarter turn about z in the look-ahead time: about the centre of mass, so
// the rod ends up along y, hanging from (1, 0, 0) down to (1, -2, 0).
TEST_F(ModelTest, LookAheadTurnsTheModelAboutItsCentreOfMass)
{
    LokcModel *model = makeBox(2, 0.2, 0.2);
    KaVector3 linear = {0, 0, 0}, angular = {0, 0, kPi / 2};
    LokcModelSetVelocityPtrs(model, linear, angular);
    LokcModelSetPathIntersectEnabled(model, 1);
    const KaVector3 com = {1, 0, 0};
    LokcModelSetCOMOffset(model, com);
    KaVector3 min, max;
    LokcModelGetAABB(model, min, max, 1);
    // Start: x -1..1, y -0.1..0.1. End: the rod along y from 0 to -2 at x 0.9..1.1. The bounds are
    // their union: x -1..1.1, y -2..0.1, z -0.1..0.1.
    const double lo[3] = {-1, -2, -0.1}, hi[3] = {1.1, 0.1, 0.1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(min[i], lo[i], 1e-12) << i;
        EXPECT_NEAR(max[i], hi[i], 1e-12) << i;
    }
}

TEST_F(ModelTest, SetTransformDerivesVelocitiesFromTheMove)
{
    LokcModel *model = makeBox(1, 1, 1);
    KaVector3 linear = {9, 9, 9}, angular = {9, 9, 9};
    LokcModelSetVelocityPtrs(model, linear, angular);
    const double h = 0.01;
    // Turns of either sense, small and beyond a third of a turn (where the
    // quaternion of the turn may come out with w < 0).
    for (double angle : {0.1, -0.1, 2.1, -2.1, 2.6, -2.6, 3.1, -3.1}) {
        // Each pass writes next into the model's matrix, so it is reset to identity first.
        identity(transform);
        KaMatrix4 next;
        rotationAbout(next, 0, 0, 1, angle, 0.01, -0.02, 0.03);
        LokcModelSetTransform(model, next, h);
        // Translation (0.01, -0.02, 0.03) over h = 0.01 gives a linear velocity of (1, -2, 3).
        EXPECT_NEAR(linear[0], 1, 1e-12);
        EXPECT_NEAR(linear[1], -2, 1e-12);
        EXPECT_NEAR(linear[2], 3, 1e-12);
        // 2/h sin(angle / 2) about z: the angle's first-order rate, in its sense.
        EXPECT_NEAR(angular[2], 2 / h * std::sin(angle / 2), 1e-9) << angle;
        EXPECT_NEAR(angular[0], 0, 1e-9);
        EXPECT_NEAR(angular[1], 0, 1e-9);
        // The new pose is copied into the matrix the model points at.
        EXPECT_EQ(std::memcmp(transform, next, sizeof(next)), 0);
    }

    // The angular velocity is a world vector, like the one the look-ahead
    // bounds integrate: a model turned a quarter about z, then turned about
    // the world x axis, turns about x (in its own frame that axis is -y).
    KaMatrix4 start, turn, next;
    rotationAbout(start, 0, 0, 1, kPi / 2);
    rotationAbout(turn, 1, 0, 0, 0.2);
    KaMatrix4TMCompose(next, start, turn);
    // Puts the model at the quarter turn before it moves to next.
    std::memcpy(transform, start, sizeof(start));
    LokcModelSetTransform(model, next, h);
    EXPECT_NEAR(angular[0], 2 / h * std::sin(0.1), 1e-9);
    EXPECT_NEAR(angular[1], 0, 1e-9);
    EXPECT_NEAR(angular[2], 0, 1e-9);
}

TEST_F(ModelTest, SetTransformLeavesVelocitiesAloneForTinyStepsAndNeverWritesTheSharedZero)
{
    LokcModel *model = makeBox(1, 1, 1);
    KaMatrix4 next;
    rotationAbout(next, 0, 0, 1, 0.5, 1, 2, 3);

    // The default pointers, and a step of at most 1e-7 s: copied, no velocities.
    KaVector3 linear = {7, 7, 7}, angular = {7, 7, 7};
    // With the default pointers the call still copies the pose, giving x translation 1, while the
    // shared zero vector receives nothing.
    LokcModelSetTransform(model, next, 0.01);
    EXPECT_EQ(transform[12], 1);
    identity(transform);
    LokcModelSetVelocityPtrs(model, linear, angular);
    LokcModelSetTransform(model, next, 1e-7);
    EXPECT_EQ(transform[13], 2);
    EXPECT_EQ(linear[0], 7);
    EXPECT_EQ(angular[0], 7);

    // Only the linear velocity is the model's own: the turn is not stored in
    // the zero vector every other model reads.
    identity(transform);
    LokcModelSetLinearVelocityPtr(model, linear);
    // The setter takes a non-const pointer, hence the cast on the shared zero.
    LokcModelSetAngularVelocityPtr(model, const_cast<KaReal *>(gLokcZeroVector));
    LokcModelSetTransform(model, next, 0.5);
    // z moved 3 in 0.5 s: 3 / 0.5 = 6.
    EXPECT_EQ(linear[2], 6);
    for (double c : gLokcZeroVector)
        EXPECT_EQ(c, 0);

    MessageCapture capture;
    // Two fatals: one for a null new transform, one for a valid transform while the model's own
    // pointer is null.
    LokcModelSetTransform(model, nullptr, 0.5);
    LokcModelSetTransformPtr(model, nullptr);
    LokcModelSetTransform(model, next, 0.5);
    EXPECT_EQ(capture.count(Message::kFatal), 2u);
    EXPECT_EQ(capture.all()[0].text, "Lokc: Expected non null transform pointer. in LokcModelSetTransform.\n");
}

TEST_F(ModelTest, RelativeModelFollowsItsReference)
{
    LokcModel *model = makeBox(2, 2, 2);
    KaMatrix4 relative, reference, global;
    // Relative: a quarter turn about z, then (1, 0, 0); reference: a pure translation by (0, 10,
    // 0).
    rotationAbout(relative, 0, 0, 1, kPi / 2, 1, 0, 0);
    rotationAbout(reference, 0, 0, 1, 0, 0, 10, 0);
    LokcModelSetRelativeTransform(model, relative, reference, global);
    // Setting a relative transform installs the composing callback and reports the reference as
    // the attached transform.
    EXPECT_EQ(LokcModelGetPreUpdateCallback(model), LokcModelComposeTransforms);
    EXPECT_EQ(LokcModelGetAttachedTransformPtr(model), reference);
    KaReal *rel = nullptr, *ref = nullptr;
    LokcModelGetRelativeTransform(model, &rel, &ref);
    EXPECT_EQ(rel, relative);
    EXPECT_EQ(ref, reference);

    KaVector3 min, max;
    // Reading bounds runs the composition: a cube of half-side 1 turned a quarter about z still
    // spans 1 each way around (1, 10, 0), so min x is 0 and max y is 11, and the global y
    // translation becomes 10.
    LokcModelGetAABB(model, min, max, 0);
    EXPECT_NEAR(min[0], 0, 1e-12);
    EXPECT_NEAR(max[1], 11, 1e-12);
    EXPECT_NEAR(global[13], 10, 1e-12);

    // Moving the reference moves the model; attaching replaces the reference.
    KaMatrix4 moved;
    rotationAbout(moved, 0, 0, 1, 0, 0, 20, 0);
    // For a relative model the new pose goes into the reference, and the global matrix follows it
    // at once.
    LokcModelSetTransform(model, moved, 0);
    EXPECT_EQ(reference[13], 20);
    EXPECT_NEAR(global[13], 20, 1e-12);
    KaMatrix4 other;
    identity(other);
    // Attaching swaps the reference pointer only; the model's transform pointer stays the global
    // matrix.
    LokcModelAttachTransformPtr(model, other);
    EXPECT_EQ(model->mRefTM, other);
    EXPECT_EQ(LokcModelGetTransformPtr(model), global);

    // With the reference missing nothing is composed (debug: the assertion).
    MessageCapture capture;
    // Cleared directly so the composition finds its reference missing.
    model->mRefTM = nullptr;
    LokcModelGetAABB(model, min, max, 0);
    EXPECT_EQ(capture.count(Message::kFatal), KA_DEBUG ? 1u : 0u);
    if (KA_DEBUG) {
        EXPECT_EQ(capture.all()[0].text,
                  "Assertion failed: cm->mRefTM != 0 && cm->mRelTM != 0 && cm->mGlobalTM != 0\n");
    }

    // Null relative and reference matrices remove the callback, and the given matrix becomes the
    // attached transform.
    LokcModelSetRelativeTransform(model, nullptr, nullptr, transform);
    EXPECT_EQ(LokcModelGetPreUpdateCallback(model), nullptr);
    EXPECT_EQ(LokcModelGetAttachedTransformPtr(model), transform);
}

TEST_F(ModelTest, CentreOfMassOffsetIsStoredNegatedInTheModelFrame)
{
    LokcModel *model = makeBox(1, 1, 1);
    const KaVector3 com = {1, 2, 3};
    LokcModelSetCOMOffset(model, com);
    EXPECT_EQ(model->mCOMOffset[0], -1);
    EXPECT_EQ(model->mCOMOffset[1], -2);
    EXPECT_EQ(model->mCOMOffset[2], -3);

    // Relative to a model turned a quarter about z and moved by (1, 0, 0), the
    // point (1, 2, 3) of the reference frame is (2, 0, 3) of the model.
    KaMatrix4 relative, reference, global;
    // Worked: (1, 2, 3) minus the translation (1, 0, 0) is (0, 2, 3); the model's axes in the
    // reference frame are x = (0, 1, 0) and y = (-1, 0, 0), which gives (2, 0, 3), stored negated.
    rotationAbout(relative, 0, 0, 1, kPi / 2, 1, 0, 0);
    identity(reference);
    LokcModelSetRelativeTransform(model, relative, reference, global);
    // Set again after the relative transform so the offset is converted through it.
    LokcModelSetCOMOffset(model, com);
    EXPECT_NEAR(model->mCOMOffset[0], -2, 1e-15);
    EXPECT_NEAR(model->mCOMOffset[1], 0, 1e-15);
    EXPECT_NEAR(model->mCOMOffset[2], -3, 1e-15);
}

TEST_F(ModelTest, MassPropertiesScaleByDensityAndTurnWithTheRelativeTransform)
{
    LokcModel *model = makeBox(2, 4, 6);
    LokcModelSetRelativeDensity(model, 2);
    KaMatrix4 com;
    KaReal inertia[9], volume, mass;
    // Returns 1 on success; volume is 2 * 4 * 6 = 48, and density 2 makes the mass 96.
    EXPECT_EQ(LokcModelGetMassProperties(model, com, inertia, &volume, &mass), 1);
    EXPECT_EQ(volume, 48);
    EXPECT_EQ(mass, 96);
    // Box inertia about x is m (b^2 + c^2) / 12 = 96 (16 + 36) / 12 = 416 = 96 * 13 / 3; about z
    // it is 96 (4 + 16) / 12 = 160.
    EXPECT_DOUBLE_EQ(inertia[0], 96 * 13.0 / 3);
    EXPECT_DOUBLE_EQ(inertia[8], 96 * 5.0 / 3);

    // In the reference frame: I' = R^T I R, with R's rows the model's axes.
    KaMatrix4 relative, reference, global;
    // The axis (0.36, 0.48, 0.8) has unit length: 0.1296 + 0.2304 + 0.64 = 1.
    rotationAbout(relative, 0.36, 0.48, 0.8, 0.7, 1, 2, 3);
    identity(reference);
    LokcModelSetRelativeTransform(model, relative, reference, global);
    EXPECT_EQ(LokcModelGetMassProperties(model, com, inertia, &volume, &mass), 1);
    const double diagonal[3] = {96 * 13.0 / 3, 96 * 10.0 / 3, 96 * 5.0 / 3};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double expected = 0;
            for (int k = 0; k < 3; ++k)
                expected += relative[4 * k + i] * diagonal[k] * relative[4 * k + j];
            EXPECT_NEAR(inertia[3 * i + j], expected, 1e-12) << i << "," << j;
            // The turned tensor must be symmetric exactly, not just within tolerance.
            EXPECT_EQ(inertia[3 * i + j], inertia[3 * j + i]);
        }
    // The centre of mass (the box's origin) lies at the relative translation.
    EXPECT_DOUBLE_EQ(com[12], 1);
    EXPECT_DOUBLE_EQ(com[13], 2);
    EXPECT_DOUBLE_EQ(com[14], 3);
}

TEST_F(ModelTest, BoundingSphereCentreIsMappedToTheWorld)
{
    GeometryPtr sphere(LokcSphereCreate(0.5));
    LokcModel *model = LokcModelCreate(sphere.get());
    // Rotation about x by 1 rad with translation (4, 5, 6): a sphere centred at its own origin
    // maps exactly onto the translation, so exact equality holds.
    rotationAbout(transform, 1, 0, 0, 1, 4, 5, 6);
    LokcModelSetTransformPtr(model, transform);
    KaVector3 centre;
    KaReal radius;
    LokcModelGetBSphere(model, centre, &radius);
    EXPECT_EQ(radius, 0.5);
    EXPECT_EQ(centre[0], 4);
    EXPECT_EQ(centre[1], 5);
    EXPECT_EQ(centre[2], 6);
}

TEST_F(ModelTest, SettersStoreWhatGettersReturn)
{
    LokcModel *model = makeBox(1, 1, 1);
    int owner = 0, second = 0;
    LokcModelSetContactTolerance(model, 0.25);
    LokcModelSetRequestID(model, 3);
    LokcModelSetResponseID(model, 4);
    LokcModelSetUserData(model, &owner);
    LokcModelSetUserData2(model, &second);
    LokcModelSetName(model, "wheel");
    LokcModelSetTag(model, 9);
    LokcModelSetTemporaryDisabledStatus(model, 2);
    EXPECT_EQ(LokcModelGetContactTolerance(model), 0.25);
    EXPECT_EQ(LokcModelGetRequestID(model), 3);
    EXPECT_EQ(LokcModelGetResponseID(model), 4);
    EXPECT_EQ(LokcModelGetUserData(model), &owner);
    EXPECT_EQ(LokcModelGetUserData2(model), &second);
    EXPECT_STREQ(LokcModelGetName(model), "wheel");
    EXPECT_EQ(LokcModelGetTag(model), 9);
    EXPECT_EQ(LokcModelGetTemporaryDisabledStatus(model), 2);
    GeometryPtr other(LokcSphereCreate(1));
    LokcModelSetGeometry(model, other.get());
    EXPECT_EQ(LokcModelGetGeometry(model), other.get());

    // Static so that the captureless lambda, which converts to a plain function pointer, can reach
    // it.
    static int updates;
    updates = 0;
    LokcModelSetPreUpdateCallback(model, [](LokcModel *) { ++updates; });
    LokcModelUpdateTransform(model);
    KaVector3 min, max;
    LokcModelGetAABB(model, min, max, 0);
    // One call comes from LokcModelUpdateTransform and one from LokcModelGetAABB.
    EXPECT_EQ(updates, 2);
}

TEST_F(ModelTest, NullModelIsTheInvalidModelError)
{
    MessageCapture capture;
    KaVector3 v = {0, 0, 0};
    KaReal r;
    KaMatrix4 m;
    // Each of the nine calls below gives one invalid-model fatal; the getters return 0 or null.
    LokcModelDestroy(nullptr);
    LokcModelSetContactTolerance(nullptr, 1);
    EXPECT_EQ(LokcModelGetContactTolerance(nullptr), 0);
    EXPECT_EQ(LokcModelGetGeometry(nullptr), nullptr);
    LokcModelGetAABB(nullptr, v, v, 1);
    LokcModelGetBSphere(nullptr, v, &r);
    LokcModelSetTransform(nullptr, m, 1);
    EXPECT_EQ(LokcModelGetMassProperties(nullptr, m, m, &r, &r), 0);
    LokcModelSetCOMOffset(nullptr, v);
    ASSERT_EQ(capture.count(Message::kFatal), 9u);
    for (const Message &message : capture.all())
        EXPECT_EQ(message.text, "Lokc: Invalid LokcModelID.\n");
}

TEST_F(ModelTest, ModelOfAnInvalidGeometryIsNotCreated)
{
    MessageCapture capture;
    // A geometry whose type field matches no registered type.
    LokcGeometry unregistered = {20};
    EXPECT_EQ(LokcModelCreate(&unregistered), nullptr);
    EXPECT_EQ(LokcModelCreate(nullptr), nullptr);
    // Both are rejected in every build; the messages appear only in debug builds.
    EXPECT_EQ(capture.count(Message::kFatal), KA_DEBUG ? 2u : 0u);
    if (KA_DEBUG) {
        EXPECT_EQ(capture.all()[0].text, "Lokc: attempt to create an LokcModel from an invalid LokcGeometry object. "
                                         "( Use of unregistered geometry type?)\n");
    }
}

TEST_F(ModelTest, ContactParametersKeepTheDistanceSquared)
{
    // These globals are shared with other tests, so they are saved here and restored at the end.
    const KaReal savedSquare = gLokcContactMergeDistanceSquared, savedRatio = gLokcContactNormalRatio;
    KaReal distance, ratio;
    LokcGetContactParameters(&distance, &ratio);
    // Merge and cull distances are stored squared; the getter returns a distance, which is why it
    // is checked only to 1e-9.
    EXPECT_EQ(gLokcContactMergeDistanceSquared, 9.999999747378752e-05);
    EXPECT_EQ(gLokcContactCullDistanceSquared, 9.999999747378752e-05);
    EXPECT_EQ(ratio, 0.9900000095367432);
    EXPECT_NEAR(distance, 0.01, 1e-9);

    LokcSetContactParameters(0.001, 0.5);
    LokcGetContactParameters(&distance, &ratio);
    EXPECT_DOUBLE_EQ(distance, 0.001);
    EXPECT_EQ(ratio, 0.5);
    // A distance of 0.001 is stored as its square, 1e-6.
    EXPECT_EQ(gLokcContactCullDistanceSquared, 0.001 * 0.001);

    gLokcContactMergeDistanceSquared = gLokcContactCullDistanceSquared = savedSquare;
    gLokcContactNormalRatio = savedRatio;
}

TEST(ModelPool, HandsOutModelsInGrowingBlocksAndTermReturnsThemAll)
{
    // Counts live allocations made through the library's hooks.
    kcdtest::CountingHooks hooks;
    MessageCapture capture;
    LokcInit(20, 20);
    LokcRegisterPrimitiveTypes();
    LokcGeometry *box = LokcBoxCreate(1, 1, 1);
    const long afterInit = hooks.live();
    LokPool *pool = &gLokcFramework->modelPool;
    EXPECT_EQ(LokPoolGetStructSize(pool), static_cast<int>(sizeof(LokcModel)));
    // The pool starts at 20 models per block.
    EXPECT_EQ(pool->countPerBlock, 20);

    std::set<LokcModel *> models;
    for (int i = 0; i < 20; ++i)
        models.insert(LokcModelCreate(box));
    // The first 20 fit the block present after init, so nothing new is allocated.
    EXPECT_EQ(hooks.live(), afterInit); // the first block holds 20
    models.insert(LokcModelCreate(box));
    // The 21st model allocates a new block, and the block size doubles to 40.
    EXPECT_EQ(pool->countPerBlock, 40);
    for (int i = 0; i < 79; ++i)
        models.insert(LokcModelCreate(box));
    // 20 + 40 = 60 slots fill at the 60th model, so the 61st allocates a block of 80; 100 models
    // fit in 20 + 40 + 80.
    EXPECT_EQ(pool->countPerBlock, 80);
    EXPECT_EQ(models.size(), 100u);
    EXPECT_EQ(models.count(nullptr), 0u);
    // Exactly two blocks beyond those allocated by init.
    EXPECT_EQ(hooks.live(), afterInit + 2);

    LokcGeometryDestroy(box);
    LokcTerm(); // the models go with the pool
    // LokcTerm returns every allocation, including models never destroyed one by one.
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_TRUE(capture.all().empty());
}

} // namespace

} // namespace test_model
