// The solvers' working memory failing in the middle of a run: a pile of
// unit boxes (a two-dimensional pyramid, each box on the two below it, the
// base on the ground) resting on placed contacts with scaled-box friction
// (mu = 0.5), stepped until its workspaces have grown; then from step k on
// every allocation through the memory hooks fails, and each slot's scratch
// chunk is cut down to 64 bytes first, so that every later solve must ask for
// working memory it cannot have. A working array that cannot grow is a
// failing allocation: each step must end with a warning, never a fatal
// error, and with forces within their bounds (a finite, non-negative normal
// force, friction within mu times it) and finite poses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "kaglobals/include/kachunk.h"
#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtcontactmaterial.h"
#include "physics_scene.h"

namespace test_solver_memory {

using physics::Scene;

const double kMu = 0.5;

// Boxes of 1 m and 1 kg, rows 1.1 m apart along x, each row's boxes over the
// gaps of the row below: a box rests on 0.45 m of each of the two below it.
struct Pile {
    struct Support {
        LokdBody *box;     // null: the ground
        double from, to;   // the box's own x range over its support
    };
    std::vector<LokdBody *> boxes;
    std::vector<Support> supports;         // per contact group of 4
    std::vector<int> owner;                // per contact group: the box it carries
    std::vector<LokdContactID> contacts;   // 4 per group

    Pile(Scene &s, int base)
    {
        std::vector<LokdBody *> below;
        for (int row = 0; row < base; ++row) {
            std::vector<LokdBody *> current;
            for (int i = 0; i < base - row; ++i) {
                const double x = (i - 0.5 * (base - row - 1)) * 1.1;
                LokdBody *box = s.body(1.0, x, 0.5 + row, 0, 1.0 / 6);
                const int index = static_cast<int>(boxes.size());
                boxes.push_back(box);
                current.push_back(box);
                if (row == 0) {
                    group(s, index, {nullptr, -0.5, 0.5});
                } else {
                    group(s, index, {below[i], -0.5, -0.05});
                    group(s, index, {below[i + 1], 0.05, 0.5});
                }
            }
            below = current;
        }
    }
    void group(Scene &s, int box, Support support)
    {
        for (int k = 0; k < 4; ++k) {
            LokdContactID c = KdtContactCreate(s.w);
            LokdContactSetBodies(c, boxes[box], support.box);
            LokdContactSetNormal(c, 0, 1, 0);
            LokdMaterialValues &m = LokdContactGetParams(c)->values;
            m.frictionModel[0] = m.frictionModel[1] = kLokdFrictionModelScaledBox;
            m.frictionCoefficient[0] = m.frictionCoefficient[1] = kMu;
            KdtConstraintEnable(c);
            contacts.push_back(c);
        }
        supports.push_back(support);
        owner.push_back(box);
    }
    // Contacts at the corners of each box's bottom face over its support, on
    // the plane of the support's top face, the corner's depth below it the
    // penetration.
    void place()
    {
        for (size_t g = 0; g < supports.size(); ++g) {
            KaMatrix4 tm;
            KdtBodyGetTransform(boxes[owner[g]], tm);
            double floor = 0;
            if (supports[g].box) {
                KaVector3 p;
                KdtBodyGetPosition(supports[g].box, p);
                floor = p[1] + 0.5;
            }
            for (int k = 0; k < 4; ++k) {
                const double lx = (k & 1) ? supports[g].to : supports[g].from, lz = (k & 2) ? 0.5 : -0.5;
                double p[3];
                for (int a = 0; a < 3; ++a)
                    p[a] = lx * tm[a] - 0.5 * tm[4 + a] + lz * tm[8 + a] + tm[12 + a];
                LokdContactSetPosition(contacts[4 * g + k], p[0], floor, p[2]);
                LokdContactSetPenetration(contacts[4 * g + k], floor - p[1]);
            }
        }
    }
};

// Message capture, and memory hooks that fail every allocating call while
// installed (freeing still works).
std::string gWarnings, gFatals;

void append(std::string &to, const char *format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    to += text;
}
void captureWarning(int, const char *format, va_list args) { append(gWarnings, format, args); }
void captureFatal(int, const char *format, va_list args) { append(gFatals, format, args); }

void *failCreate(size_t) { return nullptr; }
void *failCreateAligned(size_t, size_t) { return nullptr; }
void *failResize(void *, size_t) { return nullptr; }

class NoMemory {
public:
    NoMemory() : mSaved(KaMemoryAPI)
    {
        KaMemoryAPI.create = failCreate;
        KaMemoryAPI.createZeroed = failCreate;
        KaMemoryAPI.createAligned = failCreateAligned;
        KaMemoryAPI.resize = failResize;
    }
    ~NoMemory() { KaMemoryAPI = mSaved; }
    NoMemory(const NoMemory &) = delete;
    NoMemory &operator=(const NoMemory &) = delete;

private:
    KaMemoryAPIType mSaved;
};

struct MemoryCase {
    int solver;     // 0 standard, 1 iterative
    int failFrom;   // first step without memory (1-based)
    int chunk;      // bytes each slot's chunk is cut to: none of the solve
                    // (64), its set-up but not its matrix (8 kB), part of the
                    // matrix and the pivoting solve (32 kB)
};

class SolverMemory : public ::testing::TestWithParam<MemoryCase> {
protected:
    void SetUp() override
    {
        gWarnings.clear();
        gFatals.clear();
        mWarning = KaSetWarningHandler(captureWarning);
        mFatal = KaSetFatalErrorHandler(captureFatal);
    }
    void TearDown() override
    {
        KaSetWarningHandler(mWarning);
        KaSetFatalErrorHandler(mFatal);
    }
    KaMessageHandler mWarning = nullptr, mFatal = nullptr;
};

TEST_P(SolverMemory, EveryStepWithoutWorkingMemoryWarnsAndKeepsItsForcesBounded)
{
    const MemoryCase mc = GetParam();
    const int base = 6, steps = mc.failFrom + 8;
    Scene s(0, 4 * base * base);
    KdtPartitionParamsSetAutoDisable(&s.w->partitionParameters, 0);
    s.w->korParameters.constraint_solver = mc.solver;
    Pile pile(s, base);
    const double h = 0.01;
    const double weight = physics::kG * static_cast<double>(pile.boxes.size());
    for (int step = 1; step <= steps; ++step) {
        pile.place();
        if (step < mc.failFrom) {
            s.step(h);
            continue;
        }
        if (step == mc.failFrom) {
            // Every solver slot's chunk cut down while memory still comes:
            // the next solves must grow it, and nothing grows.
            for (int i = 0; i < KdtKorConstraintFramesGetCount(s.w->constraintFrames); ++i)
                KaChunkSetAuto(KdtKorConstraintFramesGetChunk(s.w->constraintFrames, i), mc.chunk, 16);
        }
        gWarnings.clear();
        {
            NoMemory none;
            s.step(h);
        }
        SCOPED_TRACE("step " + std::to_string(step));
        EXPECT_EQ(gFatals, "");
        EXPECT_NE(gWarnings, "");
        for (LokdContactID c : pile.contacts) {
            KaVector3 f;
            KdtConstraintGetForce(c, 0, f);
            ASSERT_TRUE(std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2]));
            // The normal is +y: the carried box is pushed up, never pulled,
            // by no more than the whole pile's weight many times over; each
            // friction direction within mu times the normal force.
            EXPECT_GE(f[1], -1e-9 * weight);
            EXPECT_LE(f[1], 100 * weight);
            EXPECT_LE(std::fabs(f[0]), kMu * std::fmax(f[1], 0.0) + 1e-9 * weight);
            EXPECT_LE(std::fabs(f[2]), kMu * std::fmax(f[1], 0.0) + 1e-9 * weight);
        }
        for (LokdBody *b : pile.boxes) {
            KaVector3 p;
            KdtBodyGetPosition(b, p);
            ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
        }
    }
}

std::vector<MemoryCase> memoryCases()
{
    std::vector<MemoryCase> cases;
    for (int solver : {0, 1})
        for (int failFrom : {1, 2, 5, 20})
            for (int chunk : {64, 8192, 32768})
                cases.push_back({solver, failFrom, chunk});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Pile, SolverMemory, ::testing::ValuesIn(memoryCases()),
                         [](const ::testing::TestParamInfo<MemoryCase> &i) {
                             return std::string(i.param.solver ? "Iterative" : "Standard") + "FromStep" +
                                    std::to_string(i.param.failFrom) + "Chunk" + std::to_string(i.param.chunk);
                         });

} // namespace test_solver_memory
