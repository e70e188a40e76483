// Two spaces' collision passes (path update, pair reading, hellos, goodbyes,
// pair tests) run at the same time on two threads find exactly the contacts
// each finds alone: the pair tests keep their work objects (shared box hull,
// capsule segment and triangle polyhedra, clip pools, raw contact arrays,
// scratch workspaces) per thread. Every shape type meets every other in a
// small crowded region, with boxes on triangle lists large enough to take
// the triangle buffers' workspace. The comparison is bit for bit.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "collision_startup.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdspace.h"
#include "kcd/src/frame/kcdthreadwork.h"
#include "shape_catalogue.h"

namespace test_concurrent_passes {

using collisiontest::TestShape;

#ifdef ZK_DEBUG
const int kSteps = 40;
#else
const int kSteps = 150;
#endif

// The types of a crowd, several of the convex ones (their tests hold the
// most work objects).
const int kTypes[] = {kLokcGeometryConvex,       kLokcGeometryConvex,   kLokcGeometryConvex,
                      kLokcGeometryBox,          kLokcGeometryBox,      kLokcGeometrySphere,
                      kLokcGeometryCapsule,      kLokcGeometryCapsule,  kLokcGeometryCylinder,
                      kLokcGeometryCone,         kLokcGeometryPlane,    kLokcGeometryTriangleList,
                      kLokcGeometryRGHeightField, kLokcGeometryTriangleMesh, kLokcGeometryTriangleMesh,
                      kLokcGeometryComposite,    kLokcGeometryConvex,   kLokcGeometryBox,
                      kLokcGeometryConvex,       kLokcGeometryConvex,   kLokcGeometryPlane};

// A rotation about a unit axis by `angle` (rad) written into the rows of a
// transform, the translation into its fourth row.
void place(KaReal *tm, const lsVec3 &axis, KaReal angle, const lsVec3 &at)
{
    const KaReal c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const KaReal x = axis.x, y = axis.y, z = axis.z;
    const KaReal r[9] = {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, t * x * y - s * z, t * y * y + c,
                         t * y * z + s * x, t * x * z + s * y, t * y * z - s * x, t * z * z + c};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            tm[4 * i + j] = r[3 * i + j];
        tm[4 * i + 3] = 0;
    }
    tm[12] = at.x;
    tm[13] = at.y;
    tm[14] = at.z;
    tm[15] = 1;
}

// One space with a crowd of shapes moving on fixed paths through a 2.4 m
// region; the plane, the triangle list and the height field stay put at its
// floor. Every pass appends to `record` what each pair test reported, as bit
// patterns.
class Crowd {
public:
    explicit Crowd(unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<KaReal> u(-1, 1);
        space_ = LokcAxisSortCreate(7, 64, 1024, 0);
        container_ = LokcModelPairContainerCreate(64);
        for (int type : kTypes) {
            std::unique_ptr<TestShape> shape(new TestShape(type, rng, 0.8));
            if (!shape->valid())
                continue;
            Path p;
            p.fixed = type == kLokcGeometryPlane || type == kLokcGeometryTriangleList ||
                      type == kLokcGeometryRGHeightField;
            p.centre = lsVec3(u(rng), u(rng), p.fixed ? -0.5 : 0.4 * u(rng));
            p.swing = lsVec3(u(rng), u(rng), 0.6 * u(rng)) * 0.5;
            p.axis = lsVec3(u(rng), u(rng), u(rng) + 2);
            p.axis.normalize();
            p.spin = 0.3 * u(rng);
            p.phase = 3 * u(rng);
            paths_.push_back(p);
            LokcModelSetUserData(shape->model(), reinterpret_cast<void *>(static_cast<intptr_t>(shapes_.size() + 1)));
            shapes_.push_back(std::move(shape));
        }
        for (size_t i = 0; i < shapes_.size(); ++i) {
            move(i, 0);
            shapes_[i]->prepare(0.01);
            LokcSpaceInsertModel(space_, shapes_[i]->model());
        }
    }
    ~Crowd()
    {
        for (auto &shape : shapes_)
            LokcSpaceRemoveModel(shape->model());
        LokcSpaceEndChanges(space_);
        std::vector<uint64_t> ignored;
        readPairs(ignored);
        LokcModelPairContainerDestroy(container_);
        LokcSpaceDestroy(space_);
    }
    Crowd(const Crowd &) = delete;
    Crowd &operator=(const Crowd &) = delete;

    // `steps` passes, each after moving the shapes to their places of that step.
    void run(int steps, std::vector<uint64_t> &record)
    {
        for (int s = 1; s <= steps; ++s) {
            for (size_t i = 0; i < shapes_.size(); ++i)
                move(i, s);
            LokcSpacePathUpdateAll(space_, 0.02);
            LokcSpaceEndChanges(space_);
            readPairs(record);
        }
    }

private:
    struct Path {
        bool fixed;
        lsVec3 centre, swing, axis;
        KaReal spin, phase;
    };

    void move(size_t i, int step)
    {
        const Path &p = paths_[i];
        const KaReal t = p.fixed ? 0 : 0.15 * step + p.phase;
        const lsVec3 at = p.centre + lsVec3(p.swing.x * std::sin(t), p.swing.y * std::cos(t), p.swing.z * std::sin(2 * t));
        if (p.fixed)
            place(shapes_[i]->transform(), lsVec3(0, 0, 1), 0, at);
        else
            place(shapes_[i]->transform(), p.axis, p.spin * step + p.phase, at);
    }

    static void put(std::vector<uint64_t> &record, KaReal x)
    {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        record.push_back(bits);
    }
    static void put(std::vector<uint64_t> &record, const lsVec3 &v)
    {
        put(record, v.x);
        put(record, v.y);
        put(record, v.z);
    }
    static uint64_t idOf(const LokcModel *model)
    {
        return static_cast<uint64_t>(reinterpret_cast<intptr_t>(LokcModelGetUserData(const_cast<LokcModel *>(model))));
    }

    // Goodbyes, hellos and the pair tests of the pairs the space publishes,
    // then the next change phase.
    void readPairs(std::vector<uint64_t> &record)
    {
        LokcSpacePairIterator iterator;
        LokcSpacePairIteratorBegin(space_, &iterator);
        bool more = true;
        while (more) {
            LokcModelPairContainerReset(container_);
            more = LokcSpaceGetPairs(space_, &iterator, container_);
            int n = 0;
            LokcModelPair **pairs = LokcModelPairContainerGetGoodbyes(container_, &n);
            for (int i = 0; i < n; ++i)
                LokcGoodbye(pairs[i]);
            pairs = LokcModelPairContainerGetHellos(container_, &n);
            for (int i = 0; i < n; ++i)
                LokcHello(pairs[i]);
            int hellos = n, stays = 0;
            LokcModelPairContainerGetStays(container_, &stays);
            pairs = LokcModelPairContainerGetHellos(container_, &n);
            for (int i = 0; i < hellos + stays; ++i)
                intersect(pairs[i], record);
        }
        LokcSpaceBeginChanges(space_);
    }

    void intersect(LokcModelPair *pair, std::vector<uint64_t> &record)
    {
        LokcContact contacts[16];
        LokcIntersectResult result = {};
        result.contacts = contacts;
        result.contactMaxCount = 16;
        LokcIntersect(pair, &result);
        record.push_back(idOf(pair->model1) << 32 | idOf(pair->model2));
        record.push_back(static_cast<uint64_t>(result.touch) << 32 | static_cast<uint32_t>(result.contactCount));
        put(record, result.normal);
        record.push_back(static_cast<uint64_t>(result.groupCount));
        for (int g = 0; g < result.groupCount; ++g) {
            put(record, result.groups[g].normal);
            put(record, result.groups[g].surface);
        }
        for (int k = 0; k < result.contactCount; ++k) {
            const LokcContact &c = contacts[k];
            put(record, c.position);
            put(record, c.normal);
            put(record, c.separation);
            record.push_back(c.dims);
            record.push_back(static_cast<uint64_t>(static_cast<uint32_t>(c.index1)) << 32 |
                             static_cast<uint32_t>(c.index2));
            record.push_back(idOf(c.model1) << 32 | idOf(c.model2));
        }
    }

    LokcSpace space_;
    LokcModelPairContainer *container_;
    std::vector<std::unique_ptr<TestShape>> shapes_;
    std::vector<Path> paths_;
};

class ConcurrentPasses : public ::testing::Test {
protected:
    collisiontest::CollisionModule module;
};

// Two crowds run alone one after the other, then two fresh crowds from the
// same seeds run at the same time on two threads (each started on a thread
// that has not yet run a pair test): every pair test reports the same bits.
TEST_F(ConcurrentPasses, TwoSpacesOnTwoThreadsFindWhatEachFindsAlone)
{
    const unsigned seeds[2] = {11, 29};
    std::vector<uint64_t> alone[2];
    for (int k = 0; k < 2; ++k) {
        Crowd crowd(seeds[k]);
        crowd.run(kSteps, alone[k]);
    }
    ASSERT_GT(alone[0].size(), 1000u);
    ASSERT_GT(alone[1].size(), 1000u);

    std::vector<uint64_t> together[2];
    {
        Crowd a(seeds[0]), b(seeds[1]);
        Crowd *crowds[2] = {&a, &b};
        std::atomic<int> ready(0);
        auto work = [&](int k) {
            ++ready;
            while (ready.load() < 2) {
            }
            crowds[k]->run(kSteps, together[k]);
        };
        std::thread first(work, 0), second(work, 1);
        first.join();
        second.join();
    }
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(together[k].size(), alone[k].size()) << "crowd " << k;
        EXPECT_TRUE(together[k] == alone[k]) << "crowd " << k;
    }
}

// A thread's work objects go when the thread ends; those of a thread still
// running go at LokcTerm, and the thread builds new ones after a new start.
TEST_F(ConcurrentPasses, WorkObjectsGoWithTheirThreadAndAtTermination)
{
    const int before = LokcThreadWorkGetThreadCount();
    std::thread([] {
        Crowd crowd(5);
        std::vector<uint64_t> record;
        crowd.run(2, record);
        EXPECT_GE(LokcThreadWorkGetThreadCount(), 1);
    }).join();
    EXPECT_EQ(LokcThreadWorkGetThreadCount(), before);

    std::vector<uint64_t> first, again;
    {
        Crowd crowd(5);
        crowd.run(3, first);
    }
    EXPECT_GE(LokcThreadWorkGetThreadCount(), 1);
    LokcTerm();
    EXPECT_EQ(LokcThreadWorkGetThreadCount(), 0);
    collisiontest::CollisionModule restarted;
    {
        Crowd crowd(5);
        crowd.run(3, again);
    }
    EXPECT_TRUE(first == again);
}

} // namespace test_concurrent_passes
