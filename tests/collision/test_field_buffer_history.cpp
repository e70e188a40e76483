#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "collision_startup.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/frame/kcdcompositemodel.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdpairpass.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/ixheightfieldpairs.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdsphere.h"

// A height-field pair test gathers its raw contacts in a buffer whose size
// starts at an exported setting. A call whose contacts overfill it runs again
// with a larger buffer, so that the first such call in a process gives the
// contacts that the same call gives once the setting has grown: the pair's
// result does not depend on what ran before it. Each case runs from the
// settings' starting sizes, then again after a warm-up that grew them, then
// from the starting sizes inside an open pair pass (where the setting's
// growth waits for the pass's end), and every run must give the same result
// bit for bit, without error 27 (contacts lost past a full buffer).

namespace test_field_buffer_history {

using collisiontest::CollisionModule;

// The four settings at their starting sizes while a case runs, put back
// afterwards.
struct StartingSizes {
    int saved[4];
    int *settings[4] = {&gLokcBoxRGHeightFieldContactBufferSize, &gLokcCapsuleRGHeightFieldContactBufferSize,
                        &gLokcSphereRGHeightFieldContactBufferSize, &gLokcCylinderRGHeightFieldContactBufferSize};
    StartingSizes()
    {
        for (int i = 0; i < 4; ++i)
            saved[i] = *settings[i];
        reset();
    }
    ~StartingSizes()
    {
        for (int i = 0; i < 4; ++i)
            *settings[i] = saved[i];
    }
    void reset()
    {
        gLokcBoxRGHeightFieldContactBufferSize = 128;
        gLokcCapsuleRGHeightFieldContactBufferSize = 128;
        gLokcSphereRGHeightFieldContactBufferSize = 128;
        gLokcCylinderRGHeightFieldContactBufferSize = 400;
    }
    bool grown() const
    {
        return gLokcBoxRGHeightFieldContactBufferSize > 128 || gLokcCapsuleRGHeightFieldContactBufferSize > 128 ||
               gLokcSphereRGHeightFieldContactBufferSize > 128 || gLokcCylinderRGHeightFieldContactBufferSize > 400;
    }
};

// What one call gave: its touch, normal and contacts.
struct Outcome {
    int touch = 0;
    lsVec3 normal{0, 0, 0};
    std::vector<LokcContact> contacts;
};

bool sameBits(const Outcome &a, const Outcome &b)
{
    if (a.touch != b.touch || a.contacts.size() != b.contacts.size() ||
        std::memcmp(&a.normal, &b.normal, sizeof(lsVec3)) != 0)
        return false;
    for (size_t i = 0; i < a.contacts.size(); ++i) {
        const LokcContact &p = a.contacts[i], &q = b.contacts[i];
        if (std::memcmp(&p.position, &q.position, sizeof(lsVec3)) != 0 ||
            std::memcmp(&p.normal, &q.normal, sizeof(lsVec3)) != 0 ||
            std::memcmp(&p.separation, &q.separation, sizeof(KaReal)) != 0 || p.dims != q.dims ||
            p.index1 != q.index1 || p.index2 != q.index2)
            return false;
    }
    return true;
}

std::string describe(const Outcome &o)
{
    std::string text = "touch " + std::to_string(o.touch) + ", " + std::to_string(o.contacts.size()) + " contacts:";
    for (const LokcContact &c : o.contacts)
        text += " (" + std::to_string(c.position.x) + ", " + std::to_string(c.position.y) + ", " +
                std::to_string(c.position.z) + " sep " + std::to_string(c.separation) + ")";
    return text;
}

// One intersect of the pair, up to eight contacts asked for.
Outcome intersectOnce(LokcModel *first, LokcModel *second)
{
    LokcRequest request;
    LokcRequestInit(&request);
    request.contactMaxCount = 8;
    request.groupMaxCount = 0;
    LokcModelPair pair;
    LokcModelPairInit(&pair, first, second);
    LokcModelPairSetRequest(&pair, &request);
    LokcHello(&pair);
    kcdtest::ResultStorage storage(8);
    Outcome o;
    o.touch = LokcIntersect(&pair, &storage.result);
    o.normal = storage.result.normal;
    o.contacts.assign(storage.result.contacts, storage.result.contacts + storage.result.contactCount);
    LokcGoodbye(&pair);
    return o;
}

// A field of nx x ny samples d apart, heights from `height`, its first
// sample at (x0, y0), at the world's origin.
struct FieldModel {
    std::vector<KaReal> heights;
    kcdtest::GeometryPtr geometry;
    LokcModel *model = nullptr;
    KaMatrix4 tm;
    FieldModel(int nx, int ny, KaReal d, KaReal x0, KaReal y0, const std::function<KaReal(int, int)> &height)
    {
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                heights.push_back(height(i, j));
        geometry.reset(LokcRGHeightFieldCreate(heights.data(), nx, ny, d, d, x0, y0));
        kcdtest::identity(tm);
        model = LokcModelCreate(geometry.get());
        LokcModelSetTransformPtr(model, tm);
    }
    ~FieldModel()
    {
        if (gLokcFramework)
            LokcModelDestroy(model);
    }
};

// A model of a primitive geometry at the transform tm.
struct ShapeModel {
    kcdtest::GeometryPtr geometry;
    LokcModel *model = nullptr;
    KaMatrix4 tm;
    explicit ShapeModel(LokcGeometry *g) : geometry(g)
    {
        kcdtest::identity(tm);
        model = LokcModelCreate(g);
        LokcModelSetTransformPtr(model, tm);
    }
    ~ShapeModel()
    {
        if (gLokcFramework)
            LokcModelDestroy(model);
    }
};

// A composite of a ball (radius 0.5 m) and a 1 m box side by side, 2 m
// across: their centres 1 m apart on its x axis, at x = -0.5 and 0.5.
struct BallAndBox {
    ShapeModel ball{LokcSphereCreate(0.5)}, box{LokcBoxCreate(1.0, 1.0, 1.0)};
    KaMatrix4 ballAt, boxAt, tm;
    LokcModel *model;
    BallAndBox()
    {
        kcdtest::identity(ballAt);
        kcdtest::identity(boxAt);
        kcdtest::identity(tm);
        ballAt[12] = -0.5;
        boxAt[12] = 0.5;
        model = LokcCompositeModelCreate(2);
        LokcModelSetTransformPtr(model, tm);
        LokcCompositeModelAddElement(model, ball.model, ballAt);
        LokcCompositeModelAddElement(model, box.model, boxAt);
    }
    ~BallAndBox()
    {
        if (gLokcFramework)
            LokcModelDestroy(model);
    }
};

struct Case {
    const char *name;
    // Runs the case's one call in a module of its own.
    std::function<Outcome()> run;
};

class FieldBufferHistory : public ::testing::Test {
protected:
    CollisionModule module_;
};

TEST_F(FieldBufferHistory, AFieldPairGivesTheSameContactsWhateverRanBeforeIt)
{
    const Case cases[] = {
        // A field of 5.1 micrometre cells with its middle at the centre of a
        // 2 m composite's box: every cell triangle lies inside the box.
        {"a field of 5.1 um cells at the centre of a 2 m composite's box",
         [] {
             const KaReal d = 5.1e-6;
             FieldModel field(12, 12, d, -5.5 * d, -5.5 * d,
                              [&](int i, int j) { return d * 0.2 * std::sin(1.7 * i + 2.3 * j); });
             BallAndBox composite;
             composite.tm[12] = -0.5;
             composite.tm[13] = 0.1 * d;
             composite.tm[14] = 0.05 * d;
             return intersectOnce(composite.model, field.model);
         }},
        // A capsule of radius 65 m lying 20 m deep in a 96 x 46 m field.
        {"a capsule of radius 65 m 20 m deep in a 96 x 46 m field",
         [] {
             FieldModel field(97, 47, 1.0, -48, -23, [](int i, int j) { return 0.3 * std::sin(0.7 * i + 1.1 * j); });
             ShapeModel capsule(LokcCapsuleCreate(65, 30));
             // The axis along x: the capsule's z axis turned onto x.
             kcdtest::rotationAbout(capsule.tm, 0, 1, 0, 1.5707963267948966);
             capsule.tm[12] = 2;
             capsule.tm[13] = 1;
             capsule.tm[14] = 65 - 20;
             return intersectOnce(capsule.model, field.model);
         }},
        // The same field under a ball and a lying cylinder, each sunk deep
        // enough to reach some thousand cell triangles.
        {"a ball of radius 30 m 10 m deep in a 96 x 46 m field",
         [] {
             FieldModel field(97, 47, 1.0, -48, -23, [](int i, int j) { return 0.3 * std::sin(0.7 * i + 1.1 * j); });
             ShapeModel ball(LokcSphereCreate(30));
             ball.tm[12] = 0.3;
             ball.tm[13] = -0.2;
             ball.tm[14] = 30 - 10;
             return intersectOnce(ball.model, field.model);
         }},
        {"a cylinder of radius 10 m and length 60 m lying 5 m deep in a 96 x 46 m field",
         [] {
             FieldModel field(97, 47, 1.0, -48, -23, [](int i, int j) { return 0.3 * std::sin(0.7 * i + 1.1 * j); });
             ShapeModel cylinder(LokcCylinderCreate(10, 60));
             kcdtest::rotationAbout(cylinder.tm, 0, 1, 0, 1.5707963267948966);
             cylinder.tm[12] = -1.5;
             cylinder.tm[13] = 0.5;
             cylinder.tm[14] = 10 - 5;
             return intersectOnce(cylinder.model, field.model);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartingSizes sizes;
        kcdtest::MessageCapture capture;
        const Outcome first = c.run();
        EXPECT_TRUE(sizes.grown()) << "the case does not overfill its buffer's starting size";
        for (int i = 0; i < 3; ++i)
            c.run();
        const Outcome warm = c.run();
        sizes.reset();
        LokcPairPassBegin();
        const Outcome inPass = c.run();
        LokcPairPassEnd();
        EXPECT_EQ(first.touch, 1);
        EXPECT_GT(first.contacts.size(), 0u);
        EXPECT_TRUE(sameBits(first, warm)) << "first: " << describe(first) << "\nwarm: " << describe(warm);
        EXPECT_TRUE(sameBits(first, inPass)) << "first: " << describe(first) << "\nin a pass: " << describe(inPass);
        for (const kcdtest::Message &m : capture.all())
            EXPECT_EQ(m.text.find("Ran out of contact"), std::string::npos) << m.text;
    }
}

} // namespace test_field_buffer_history
