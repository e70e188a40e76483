// The solver frame and the step driver: the frame's tables, slot preparation,
// the order of a batch's set-ups, coupling passes and integrations, the
// integration filter, and the threaded step, which must give the serial
// step's numbers bit for bit.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/foundation/zkthreadpool.h"
#include "api/foundation/zkthreadpoolworkers.h"
#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kaglobals/include/kaworkers.h"
#include "kdtkor/src/kdtkorframe.h"
#include "korharness.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_frame {

using namespace korharness;

namespace {

const double kH = 0.01;
const double kG = 9.81;

std::string g_info, g_warnings;
void CaptureInfo(int, const char *text) { g_info += text; }
void CaptureWarning(int, const char *text) { g_warnings += text; }

// Captures info and warnings of every level.
struct MessageCapture {
    KaOutputFunction oldInfo, oldWarning;
    int oldInfoLevel, oldWarningLevel;
    MessageCapture()
        : oldInfo(KaSetInfoOutput(CaptureInfo)), oldWarning(KaSetWarningOutput(CaptureWarning)),
          oldInfoLevel(KaGetInfoLevel()), oldWarningLevel(KaGetWarningLevel())
    {
        KaSetInfoLevel(100);
        KaSetWarningLevel(100);
        g_info.clear();
        g_warnings.clear();
    }
    ~MessageCapture()
    {
        KaSetInfoOutput(oldInfo);
        KaSetWarningOutput(oldWarning);
        KaSetInfoLevel(oldInfoLevel);
        KaSetWarningLevel(oldWarningLevel);
    }
};

// A seam stand-in that counts the waves and units it is given and runs each
// wave's units in reverse order on the caller: a driver whose result depends
// on the order of the units of a wave shows it here, without threads.
struct ReverseSeam {
    static int waves, units;
    static bool run(void *, const KaWorkUnit *u, int n, unsigned)
    {
        ++waves;
        units += n;
        for (int i = n - 1; i >= 0; --i)
            u[i].function(u[i].argument, static_cast<unsigned>(i));
        return true;
    }
    KaWorkersAPIType previous;
    ReverseSeam()
    {
        waves = units = 0;
        const KaWorkersAPIType api = {nullptr, 4, run};
        previous = KaWorkersSetAPI(&api);
    }
    ~ReverseSeam() { KaWorkersSetAPI(&previous); }
};
int ReverseSeam::waves = 0;
int ReverseSeam::units = 0;

// A batch of partitions over one array of bodies, packed the way the world
// does it: each partition is a korharness::Partition whose bodies are its run
// of the batch's body array, packed into its slot's input.
struct Batch {
    struct Part {
        std::unique_ptr<Partition> rows;  // constraints of the partition
        int bodyStart = 0, bodyCount = 0;
        bool secondary = false;
        int couplingIterations = 0;
    };

    LokdsConstraintFrames *frames;
    std::vector<KdtKorBody> bodies;      // the bodies themselves
    std::vector<KdtKorBody *> runs;      // partition after partition, a body may repeat
    std::vector<Part> parts;

    // Threaded batches here use every thread, however few their rows, so
    // that the tests' small batches do go through the waves.
    explicit Batch(int bodyCount) : frames(KdtKorConstraintFramesCreate(nullptr)), bodies(bodyCount)
    {
        KdtKorSetRowsPerThread(frames, 0);
    }
    ~Batch() { KdtKorConstraintFramesDestroy(frames); }

    Part &addPartition(const std::vector<int> &members, bool secondary = false, int coupling = 0)
    {
        Part p;
        p.rows.reset(new Partition(kH, 0));
        p.bodyStart = static_cast<int>(runs.size());
        p.bodyCount = static_cast<int>(members.size());
        p.secondary = secondary;
        p.couplingIterations = coupling;
        for (int m : members) {
            runs.push_back(&bodies[m]);
            p.rows->addBody(&bodies[m]);
        }
        parts.push_back(std::move(p));
        return parts.back();
    }

    // What the world does before a step: gravity as the applied force, the
    // constraint accumulators emptied; then prepare, fill and step the batch.
    void step()
    {
        for (KdtKorBody &b : bodies) {
            ClearAccumulators(b);
            b.force[1] = -kG / b.invMass;
        }
        const int n = static_cast<int>(parts.size());
        std::vector<int> constraints(n), bodyCounts(n), rows(n), starts(n), order(n);
        for (int i = 0; i < n; ++i) {
            int r = 0;
            for (const Partition::Constraint &c : parts[i].rows->constraints)
                r += static_cast<int>(c.rows.size());
            constraints[i] = static_cast<int>(parts[i].rows->constraints.size());
            bodyCounts[i] = parts[i].bodyCount;
            rows[i] = r;
            starts[i] = parts[i].bodyStart;
            order[i] = i;
        }
        ASSERT_TRUE(KdtKorConstraintFramesPrepare(frames, 0, n, constraints.data(), bodyCounts.data(),
                                                  rows.data(), runs.data(), starts.data(), order.data()));
        for (int i = 0; i < n; ++i) {
            Part &p = parts[i];
            KdtKorInput *in = KdtKorConstraintFramesGetInput(frames, i);
            KdtKorInput *own = p.rows->input;
            p.rows->input = in;
            p.rows->pack();
            p.rows->input = own;
            KdtKorInputSetSecondary(in, p.secondary ? 1 : 0);
            KdtKorConstraintFramesSetMaxCouplingIterations(frames, i, p.couplingIterations);
            KdtKorParameters *params = KdtKorConstraintFramesGetParameters(frames, i);
            const size_t kept = params->workspace_size + params->workspace_shortfall;
            KdtKorParametersReset(params);
            params->frame = KdtKorConstraintFramesGetKorFrame(frames, i);
            params->workspace_size = kept;
            ASSERT_NE(KdtKorParametersSetWorkspace(params, KdtKorConstraintFramesGetChunk(frames, i), kH),
                      nullptr);
        }
        KdtKorStep(frames);
    }
};

// Two pendulums of two links each, hanging from the world (primary
// partitions 0 and 1), tied together by two cross links (secondary
// partitions 2 and 3) that share the body a1, with coupling passes.
void BuildCoupledPendulums(Batch &b, int coupling)
{
    const int a0 = 0, a1 = 1, b0 = 2, b1 = 3;
    InitBody(b.bodies[a0], 1.0, 0.1, 0.1, 0.1, 0.0, -1.0, 0.0);
    InitBody(b.bodies[a1], 2.0, 0.2, 0.3, 0.1, 0.3, -2.0, 0.1);
    InitBody(b.bodies[b0], 1.5, 0.1, 0.2, 0.1, 2.0, -1.0, 0.0);
    InitBody(b.bodies[b1], 1.0, 0.1, 0.1, 0.2, 2.2, -2.0, -0.2);
    b.bodies[a1].linearVelocity[0] = 0.5;
    b.bodies[b1].angularVelocity[2] = 1.0;
    const double topA[3] = {0, 0, 0}, midA[3] = {0.1, -1.5, 0}, topB[3] = {2, 0, 0}, midB[3] = {2.1, -1.5, 0};
    Batch::Part &pa = b.addPartition({a0, a1}, false, coupling);
    pa.rows->addBallJoint(0, -1, topA);
    pa.rows->addBallJoint(0, 1, midA);
    Batch::Part &pb = b.addPartition({b0, b1}, false, coupling);
    pb.rows->addBallJoint(0, -1, topB);
    pb.rows->addBallJoint(0, 1, midB);
    const double crossLow[3] = {1.2, -2.0, 0}, crossHigh[3] = {1.1, -1.2, 0};
    Batch::Part &s0 = b.addPartition({a1, b1}, true, coupling);
    s0.rows->addBallJoint(0, 1, crossLow, 1e-4);
    Batch::Part &s1 = b.addPartition({a1, b0}, true, coupling);
    s1.rows->addBallJoint(0, 1, crossHigh, 1e-4);
}

bool SameBodies(const Batch &x, const Batch &y)
{
    for (size_t i = 0; i < x.bodies.size(); ++i)
        if (std::memcmp(&x.bodies[i], &y.bodies[i], sizeof(KdtKorBody)) != 0)
            return false;
    return true;
}

void RunCoupledPendulums(Batch &b, int threads, int steps)
{
    BuildCoupledPendulums(b, 2);
    KdtKorSetThreadCount(b.frames, threads);
    for (int s = 0; s < steps; ++s)
        b.step();
}

} // namespace

// --- the frame's tables ---------------------------------------------------------------

TEST(SolverFrame, RegistersTheBuiltInsAndCapsRegistration)
{
    KdtKorParameters params;
    ASSERT_NE(KdtKorFrameCreate(&params), nullptr);
    KdtKorFrame *f = params.frame;
    EXPECT_EQ(f->n_stepper_models, 2);
    EXPECT_EQ(f->n_linear_solvers, 2);
    EXPECT_EQ(f->n_lcp_solvers, 1);
    EXPECT_EQ(f->n_constraint_solvers, 2);
    EXPECT_EQ(f->lcp_solvers[0], &KdtKorCycleDetectLcp);
    EXPECT_STREQ(KdtKorGetStepperModelDescription(&params), f->stable_stepper.description());
    params.stepper_model = 1;
    EXPECT_STREQ(KdtKorGetStepperModelDescription(&params), f->kor_stepper.description());
    EXPECT_STREQ(KdtKorGetLinearSolverDescription(&params), f->bvb_chol_rrt.description());

    StableStepper extraModel;
    vbChol extraSolver;
    MessageCapture capture;
    EXPECT_EQ(KdtKorAddStepperModel(&params, &extraModel), 3);
    EXPECT_EQ(KdtKorAddStepperModel(&params, &extraModel), 4);
    EXPECT_EQ(KdtKorAddLinearSolver(&params, &extraSolver), 3);
    EXPECT_EQ(KdtKorAddLinearSolver(&params, &extraSolver), 4);
    EXPECT_EQ(KdtKorAddLinearSolver(&params, &extraSolver), 5);
#if !KA_DEBUG
    // The debug configuration makes a full table a fatal assertion.
    EXPECT_EQ(KdtKorAddStepperModel(&params, &extraModel), 0);
    EXPECT_EQ(KdtKorAddLinearSolver(&params, &extraSolver), 0);
    EXPECT_EQ(f->n_stepper_models, 4);
    EXPECT_EQ(f->n_linear_solvers, 5);
#endif
    params.stepper_model = 3;
    EXPECT_TRUE(KdtKorCheckParameters(&params));
    KdtKorFrameDestroy(&params);
    EXPECT_EQ(params.frame, nullptr);
    KdtKorFrameDestroy(&params);  // nothing left to destroy
}

TEST(SolverFrame, ParameterCheckRejectsNumbersAtTheTableSizes)
{
    struct Case {
        const char *name;
        void (*set)(KdtKorParameters &);
        const char *warning;
    };
    const Case cases[] = {
        {"stepper", [](KdtKorParameters &p) { p.stepper_model = 2; },
         "KdtKorStep : no such model number parameters->stepper_model = : 2\n"},
        {"lcp", [](KdtKorParameters &p) { p.lcp.lcp_solver = 1; }, "KdtKorStep: no such lcp solver : 1\n"},
        {"cpu", [](KdtKorParameters &p) { p.cpu_resource = 1; }, "KdtKorStep: no such CPU resource : 1\n"},
        {"linear", [](KdtKorParameters &p) { p.linear_solver = 2; },
         "KdtKorStep: no such Linear Solver, see LokdLinearSolver enumeration): 2\n"},
    };
    for (bool withFrame : {false, true}) {
        for (const Case &c : cases) {
            KdtKorParameters params;
            if (withFrame)
                KdtKorFrameCreate(&params);
            EXPECT_TRUE(KdtKorCheckParameters(&params));
            c.set(params);
            MessageCapture capture;
            EXPECT_FALSE(KdtKorCheckParameters(&params)) << c.name;
            EXPECT_EQ(g_warnings, std::string("ZkWarning{12}: ") + c.warning) << c.name;
            KdtKorFrameDestroy(&params);
        }
    }
    KdtKorParameters params;
    params.stepper_model = -1;
    params.linear_solver = 7;
    EXPECT_EQ(KdtKorGetStepperModelDescription(&params), nullptr);
    EXPECT_EQ(KdtKorGetLinearSolverDescription(&params), nullptr);
    params.linear_solver = 0;
    EXPECT_STREQ(KdtKorGetLinearSolverDescription(&params), "variable bandwith cholesky");
    params.cpu_resource = 1;
    EXPECT_EQ(KdtKorGetLinearSolverDescription(&params), nullptr);
}

// --- preparing slots ---------------------------------------------------------------------

TEST(ConstraintFrames, SlotsGrowByDoublingAndAreKept)
{
    LokdsConstraintFrames *frames = KdtKorConstraintFramesCreate(nullptr);
    const int counts[16] = {}, rows[16] = {}, starts[16] = {};
    int order[16];
    for (int i = 0; i < 16; ++i)
        order[i] = i;
    struct Step {
        int batch, capacity;
    };
    const Step steps[] = {{8, 8}, {3, 8}, {9, 16}, {2, 16}};
    for (const Step &s : steps) {
        ASSERT_TRUE(KdtKorConstraintFramesPrepare(frames, 0, s.batch, counts, counts, rows, nullptr, starts, order));
        EXPECT_EQ(KdtKorConstraintFramesGetCount(frames), s.batch);
        EXPECT_EQ(KdtKorConstraintFramesGetCapacity(frames), s.capacity);
    }
    // A fresh slot holds default parameters over its own frame and a small
    // automatic chunk.
    KdtKorParameters *p = KdtKorConstraintFramesGetParameters(frames, 1);
    EXPECT_EQ(p->frame, KdtKorConstraintFramesGetKorFrame(frames, 1));
    EXPECT_EQ(p->workspace_size, 10u);
    EXPECT_EQ(p->lcp.lcp_max_iterations, 35);
    EXPECT_NE(KdtKorConstraintFramesGetChunk(frames, 1)->mem, nullptr);
    KdtKorConstraintFramesShrink(frames, 1);
    EXPECT_EQ(KdtKorConstraintFramesGetCapacity(frames), 1);
    EXPECT_EQ(KdtKorConstraintFramesGetCount(frames), 1);
    KdtKorConstraintFramesDestroy(frames);
}

TEST(ConstraintFrames, InputsGrowToThePartitionsAndPointAtTheirBodies)
{
    LokdsConstraintFrames *frames = KdtKorConstraintFramesCreate(nullptr);
    KdtKorBody bodies[6];
    KdtKorBody *runs[6];
    for (int i = 0; i < 6; ++i)
        runs[i] = &bodies[i];
    // Partitions: 0 has 2 bodies, 1 has 4; the batch takes them in order 1, 0
    // from position 0.
    const int constraints[2] = {1, 5}, bodyCounts[2] = {2, 4}, rows[2] = {13, 30}, starts[2] = {0, 2};
    const int order[2] = {1, 0};
    ASSERT_TRUE(KdtKorConstraintFramesPrepare(frames, 0, 2, constraints, bodyCounts, rows, runs, starts, order));
    KdtKorInput *in0 = KdtKorConstraintFramesGetInput(frames, 0);
    EXPECT_EQ(in0->max_constraints, 5);
    EXPECT_EQ(in0->max_bodies, 4);
    EXPECT_EQ(in0->max_rows, 36);
    EXPECT_EQ(KdtKorConstraintFramesGetInput(frames, 1)->max_rows, 24);
    LokdsSolverData *sd = KdtKorConstraintFramesGetSolverData(frames, 0);
    EXPECT_EQ(sd->bodies, runs + 2);
    EXPECT_EQ(sd->num_bodies, 4);
    // A smaller partition keeps the grown input as it is.
    const int small[2] = {1, 1};
    ASSERT_TRUE(KdtKorConstraintFramesPrepare(frames, 1, 2, small, small, small, runs, starts, order));
    EXPECT_EQ(KdtKorConstraintFramesGetCount(frames), 1);
    EXPECT_EQ(KdtKorConstraintFramesGetInput(frames, 0)->max_rows, 36);
    EXPECT_EQ(KdtKorConstraintFramesGetSolverData(frames, 0)->bodies, runs + 0);
#if !KA_DEBUG
    // Past the batch there is no slot (a fatal assertion in the debug configuration).
    EXPECT_EQ(KdtKorConstraintFramesGetInput(frames, 1), nullptr);
#endif
    KdtKorConstraintFramesDestroy(frames);
}

// --- the step --------------------------------------------------------------------------

TEST(StepDriver, FreeBodiesFallExactlyAsTheIntegratorSays)
{
    // Two lone bodies in two slots: v_n = -g h n and
    // y_N = y0 - g h^2 N (N + 1) / 2 (semi-implicit Euler), each on its own.
    Batch b(2);
    InitBody(b.bodies[0], 2.0, 1, 1, 1, 0, 10, 0);
    InitBody(b.bodies[1], 5.0, 1, 2, 3, 3, 20, 0);
    b.addPartition({0});
    b.addPartition({1});
    const int N = 50;
    for (int n = 0; n < N; ++n)
        b.step();
    EXPECT_NEAR(b.bodies[0].comTransform[13], 10 - kG * kH * kH * N * (N + 1) / 2, 1e-12);
    EXPECT_NEAR(b.bodies[1].comTransform[13], 20 - kG * kH * kH * N * (N + 1) / 2, 1e-12);
    EXPECT_NEAR(b.bodies[1].linearVelocity[1], -kG * kH * N, 1e-12);
}

TEST(StepDriver, BatchOfOnePartitionOrNoThreadsRunsSerially)
{
    struct Case {
        int partitions, threads;
        bool filter;
        int waves;
    };
    // A threaded batch of 2 lone bodies shares no body: one wave takes each
    // slot through its whole step. With an integration filter the phases
    // stay apart: a set-up wave, one pass wave per round (primaries only)
    // and an integration wave.
    const Case cases[] = {{1, 8, false, 0}, {2, 0, false, 0}, {2, 1, false, 1}, {2, 1, true, 3}};
    for (const Case &c : cases) {
        ReverseSeam seam;
        Batch b(2);
        for (int i = 0; i < c.partitions; ++i) {
            InitBody(b.bodies[i], 1, 1, 1, 1);
            b.addPartition({i});
        }
        KdtKorSetThreadCount(b.frames, c.threads);
        if (c.filter)
            KdtKorConstraintFramesSetIntegrationFilter(b.frames, [](void *, int) { return 0; }, nullptr);
        b.step();
        EXPECT_EQ(ReverseSeam::waves, c.waves) << c.partitions << " " << c.threads << " " << c.filter;
        EXPECT_NEAR(b.bodies[0].linearVelocity[1], -kG * kH, 1e-15);
    }
}

TEST(StepDriver, BatchWithFewRowsPerThreadStepsSerially)
{
    // Two pendulums of 3 rows each: 6 rows. With a thread per 4 rows the
    // batch may use 2 threads and goes through waves; with a thread per 8
    // rows it would use only the stepping thread, so it steps serially.
    for (int rowsPerThread : {4, 8}) {
        ReverseSeam seam;
        Batch b(2);
        InitBody(b.bodies[0], 1, 1, 1, 1, 0, 5, 0);
        InitBody(b.bodies[1], 1, 1, 1, 1, 3, 5, 0);
        const double top0[3] = {0, 6, 0}, top1[3] = {3, 6, 0};
        b.addPartition({0}).rows->addBallJoint(0, -1, top0);
        b.addPartition({1}).rows->addBallJoint(0, -1, top1);
        KdtKorSetThreadCount(b.frames, 2);
        EXPECT_EQ(KdtKorSetRowsPerThread(b.frames, rowsPerThread), 0);
        b.step();
        EXPECT_EQ(ReverseSeam::waves, rowsPerThread == 4 ? 1 : 0) << rowsPerThread;
    }
    EXPECT_EQ(KdtKorGetRowsPerThread(nullptr), 0);
    Batch b(1);
    EXPECT_EQ(KdtKorSetRowsPerThread(b.frames, -3), 0);
    EXPECT_EQ(KdtKorGetRowsPerThread(b.frames), 0); // negative: no limit
}

TEST(StepDriver, TellsOnceWhetherItIsThreaded)
{
    for (int threads : {0, 2}) {
        MessageCapture capture;
        Batch b(1);
        InitBody(b.bodies[0], 1, 1, 1, 1);
        b.addPartition({0});
        KdtKorSetThreadCount(b.frames, threads);
        b.step();
        b.step();
        EXPECT_EQ(g_info, threads ? "ZkInfo{12}: KdtKorStep: Using threaded version.\n"
                                  : "ZkInfo{12}: KdtKorStep: Not using threaded version.\n");
    }
}

TEST(StepDriver, EverySlotIsOfferedTheLargestPrimaryCouplingCount)
{
    // Coupling iterations 0, 2 and 1 on the primaries (1, 3 and 2 passes)
    // and 5 on a secondary: three rounds, each slot stopping at its own count.
    Batch b(3);
    for (int i = 0; i < 3; ++i)
        InitBody(b.bodies[i], 1, 1, 1, 1, 2.0 * i, 0, 0);
    const double anchor[3][3] = {{0, 1, 0}, {2, 1, 0}, {4, 1, 0}};
    const int coupling[3] = {0, 2, 1};
    for (int i = 0; i < 3; ++i)
        b.addPartition({i}, false, coupling[i]).rows->addBallJoint(0, -1, anchor[i]);
    const double between[3] = {1, 0, 0};
    b.addPartition({0, 1}, true, 5).rows->addBallJoint(0, 1, between);
    for (int threads : {0, 4}) {
        ReverseSeam seam;
        KdtKorSetThreadCount(b.frames, threads);
        b.step();
        EXPECT_EQ(KdtKorConstraintFramesGetPassesDone(b.frames, 0), 1);
        EXPECT_EQ(KdtKorConstraintFramesGetPassesDone(b.frames, 1), 3);
        EXPECT_EQ(KdtKorConstraintFramesGetPassesDone(b.frames, 2), 2);
        EXPECT_EQ(KdtKorConstraintFramesGetPassesDone(b.frames, 3), 3);
    }
}

TEST(StepDriver, BatchOfSecondarySlotsOnlyDoesNothing)
{
    Batch b(2);
    InitBody(b.bodies[0], 1, 1, 1, 1, 0, 0, 0);
    InitBody(b.bodies[1], 1, 1, 1, 1, 1, 0, 0);
    const double p[3] = {0.5, 0, 0};
    b.addPartition({0, 1}, true, 2).rows->addBallJoint(0, 1, p);
    b.step();
    EXPECT_EQ(KdtKorConstraintFramesGetPassesDone(b.frames, 0), 0);
    EXPECT_EQ(b.bodies[0].linearVelocity[1], 0.0);
    EXPECT_EQ(b.bodies[0].comTransform[13], 0.0);
}

namespace {
int g_vetoPhase = -1;
std::vector<int> g_phases;
int Filter(void *data, int phase)
{
    EXPECT_EQ(data, &g_vetoPhase);
    g_phases.push_back(phase);
    return phase == g_vetoPhase ? 1 : 0;
}
} // namespace

TEST(StepDriver, IntegrationFilterVetoesTheSolveOrTheIntegration)
{
    for (int veto : {0, 1, -1}) {
        Batch b(2);
        InitBody(b.bodies[0], 1, 1, 1, 1, 0, 5, 0);
        InitBody(b.bodies[1], 1, 1, 1, 1, 3, 5, 0);
        b.addPartition({0});
        b.addPartition({1});
        g_vetoPhase = veto;
        g_phases.clear();
        KdtKorConstraintFramesSetIntegrationFilter(b.frames, Filter, &g_vetoPhase);
        b.step();
        const std::vector<int> expected = veto == 0 ? std::vector<int>{0} : std::vector<int>{0, 1};
        EXPECT_EQ(g_phases, expected);
        if (veto >= 0) {
            EXPECT_EQ(b.bodies[1].linearVelocity[1], 0.0) << veto;
            EXPECT_EQ(b.bodies[1].comTransform[13], 5.0) << veto;
        } else {
            EXPECT_NEAR(b.bodies[1].linearVelocity[1], -kG * kH, 1e-15);
        }
        // Every slot was finished: without the filter the next step runs.
        KdtKorConstraintFramesSetIntegrationFilter(b.frames, nullptr, nullptr);
        b.step();
        EXPECT_NE(b.bodies[1].linearVelocity[1], 0.0);
    }
}

TEST(StepDriver, CoupledPendulumsHoldTheirJoints)
{
    // After one step, the velocity of each pendulum's top anchor and the
    // relative velocity at its middle joint vanish: the primaries' rows are
    // rigid (epsilon 1e-9) and solved last, against the cross links' forces.
    Batch b(4);
    BuildCoupledPendulums(b, 2);
    double start[4][3];
    for (int i = 0; i < 4; ++i)
        std::memcpy(start[i], b.bodies[i].comTransform + 12, sizeof start[i]);
    b.step();
    // Velocity at world point p of body i, about its start-of-step centre.
    auto pointVelocity = [&](int i, const double p[3], double out[3]) {
        const double *v = b.bodies[i].linearVelocity, *w = b.bodies[i].angularVelocity;
        const double r[3] = {p[0] - start[i][0], p[1] - start[i][1], p[2] - start[i][2]};
        out[0] = v[0] + w[1] * r[2] - w[2] * r[1];
        out[1] = v[1] + w[2] * r[0] - w[0] * r[2];
        out[2] = v[2] + w[0] * r[1] - w[1] * r[0];
    };
    const double topA[3] = {0, 0, 0}, midA[3] = {0.1, -1.5, 0}, topB[3] = {2, 0, 0}, midB[3] = {2.1, -1.5, 0};
    double va[3], vb[3], v0[3], v1[3];
    pointVelocity(0, topA, va);
    pointVelocity(2, topB, vb);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(va[k], 0.0, 1e-6) << k;
        EXPECT_NEAR(vb[k], 0.0, 1e-6) << k;
    }
    pointVelocity(0, midA, v0);
    pointVelocity(1, midA, v1);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(v0[k], v1[k], 1e-6) << k;
    pointVelocity(2, midB, v0);
    pointVelocity(3, midB, v1);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(v0[k], v1[k], 1e-6) << k;
    // The bodies did move: a1 started with 0.5 m/s that the joints redirect.
    EXPECT_NE(b.bodies[1].linearVelocity[1], 0.0);
}

TEST(StepDriver, WaveOrderDoesNotChangeTheResult)
{
    // Two secondary slots share the body a1. Their passes must only read
    // it, so running a wave's units in another order changes nothing.
    Batch serial(4), reversed(4);
    RunCoupledPendulums(serial, 0, 20);
    {
        ReverseSeam seam;
        RunCoupledPendulums(reversed, 4, 20);
        EXPECT_GT(ReverseSeam::units, 0);
    }
    EXPECT_TRUE(SameBodies(serial, reversed));
}

TEST(StepDriver, ThreadedStepEqualsSerialStepBitForBit)
{
    Batch serial(4), threaded(4);
    RunCoupledPendulums(serial, 0, 60);
    Zk::ZkThreadPool *pool = Zk::ZkThreadPool::createNew(4, "solver test");
    ASSERT_NE(pool, nullptr);
    {
        Zk::ZkThreadPoolWorkers workers(pool);
        workers.install();
        ASSERT_EQ(KaWorkersGetThreadCount(), 5u);
        RunCoupledPendulums(threaded, 5, 60);
        workers.uninstall();
    }
    delete pool;
    EXPECT_TRUE(SameBodies(serial, threaded));
}

TEST(StepDriver, ALonePartitionStepsAsItsStepperAlone)
{
    // The frame's models keep their share of the coupling apart; for one
    // partition this is the plain model's step, to the bit.
    Batch b(2);
    KdtKorBody alone[2];
    InitBody(b.bodies[0], 1.0, 0.1, 0.2, 0.3, 0.0, -1.0, 0.0);
    InitBody(b.bodies[1], 2.0, 0.3, 0.2, 0.1, 0.5, -2.0, 0.0);
    b.bodies[1].angularVelocity[0] = 2.0;
    alone[0] = b.bodies[0];
    alone[1] = b.bodies[1];
    const double top[3] = {0, 0, 0}, mid[3] = {0.2, -1.5, 0};
    Batch::Part &p = b.addPartition({0, 1});
    p.rows->addBallJoint(0, -1, top);
    p.rows->addBallJoint(0, 1, mid);
    Partition reference(kH);
    reference.addBody(&alone[0]);
    reference.addBody(&alone[1]);
    reference.addBallJoint(0, -1, top);
    reference.addBallJoint(0, 1, mid);
    for (int s = 0; s < 10; ++s) {
        b.step();
        for (KdtKorBody &body : alone) {
            ClearAccumulators(body);
            body.force[1] = -kG / body.invMass;
        }
        reference.pack();
        reference.step();
    }
    EXPECT_EQ(std::memcmp(&alone[0], &b.bodies[0], sizeof(KdtKorBody)), 0);
    EXPECT_EQ(std::memcmp(&alone[1], &b.bodies[1], sizeof(KdtKorBody)), 0);
}

} // namespace test_frame
