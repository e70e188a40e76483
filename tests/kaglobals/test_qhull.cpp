/*
 * Checks a session wrapper around reentrant Qhull. One session runs hulls repeatedly and guards
 * calls into Qhull, so that its error exit becomes a returned code. Qhull's errors and warnings
 * are forwarded to the warning handler, one message per call. The fixture points descriptor 2 at
 * an unlinked temporary file for the whole session and fails a test if anything was written there.
 * So Qhull output must go through the handler or be dropped.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libqhull_r/libqhull_r.h>
}

#include "kaglobals/include/kamessage.h"
#include "kaglobals/include/kaqhull.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_qhull {

namespace {

std::vector<std::string> gWarnings;

void captureWarning(int level, const char *format, va_list args)
{
    char text[4096];
    std::vsnprintf(text, sizeof text, format, args);
    // Every forwarded message is expected at level 0.
    EXPECT_EQ(level, 0);
    gWarnings.push_back(text);
}

// A session with warnings captured and standard error watched: Qhull must
// print nothing there.
class QhullSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        gWarnings.clear();
        old = KaSetWarningHandler(captureWarning);
        // Flushed first so output buffered before the redirect is not counted against Qhull.
        std::fflush(stderr);
        char pattern[] = "/tmp/zk_qhull_XXXXXX";
        captured = mkstemp(pattern);
        ASSERT_GE(captured, 0);
        // Unlinked at once: the file lives only through its descriptor and disappears when closed.
        unlink(pattern);
        // The real stderr is duplicated so it can be restored.
        savedErr = dup(2);
        dup2(captured, 2);
        session = KaQhullSessionCreate();
        ASSERT_NE(session, nullptr);
    }
    void TearDown() override
    {
        // Destroyed while stderr is still redirected, so anything printed on destruction is caught
        // too.
        KaQhullSessionDestroy(session);
        std::fflush(stderr);
        dup2(savedErr, 2);
        close(savedErr);
        char text[512] = {0};
        // Reading from offset 0 must return no bytes; the buffer leaves room for a terminator so
        // any stray text can be shown.
        EXPECT_EQ(pread(captured, text, sizeof text - 1, 0), 0) << "printed: " << text;
        close(captured);
        KaSetWarningHandler(old);
    }
    KaQhullSession *session = nullptr;
    KaMessageHandler old;
    int savedErr = -1, captured = -1;
};

// The eight corners of a cube and its centre.
double gCube[27] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 0.5, 0.5, 0.5};

// Passes the current hull's facet count out through the context pointer.
void countFacets(qhT *qh, void *context) { *static_cast<int *>(context) = qh->num_facets; }

// Sets the context to 1, emits an error and a second message the tests expect never to be
// reported, then takes Qhull's error exit.
void failInsideCall(qhT *qh, void *context)
{
    *static_cast<int *>(context) = 1;
    qh_fprintf(qh, qh->ferr, 6999, "made-up error %d\nsecond line\n", 42);
    qh_fprintf(qh, qh->ferr, 9999, "context that is not reported\n");
    qh_errexit(qh, qh_ERRinput, nullptr, nullptr);
    *static_cast<int *>(context) = 2; // not reached
}

TEST_F(QhullSession, HullAndGuardedCallsReuseOneSession)
{
    for (int round = 0; round < 3; ++round) {
        // Qt triangulates, so the cube's six faces give 12 triangles; the centre point is inside
        // and adds none.
        ASSERT_EQ(KaQhullSessionRun(session, 3, 9, gCube, "qhull Qt"), 0);
        EXPECT_TRUE(KaQhullSessionHasResult(session));
        int facets = 0;
        EXPECT_EQ(KaQhullSessionCall(session, countFacets, &facets), 0);
        EXPECT_EQ(facets, 12); // six squares, triangulated
        int pieces = -1, bytes = -1;
        // Release reports leftover pieces and bytes, both expected 0, and clears the result.
        KaQhullSessionRelease(session, &pieces, &bytes);
        EXPECT_EQ(pieces, 0);
        EXPECT_EQ(bytes, 0);
        EXPECT_FALSE(KaQhullSessionHasResult(session));
    }
    EXPECT_TRUE(gWarnings.empty());
}

TEST_F(QhullSession, ErrorsAndWarningsReachTheWarningHandlerOneByOne)
{
    // An unknown option gives two warnings and an error, each its own message.
    EXPECT_NE(KaQhullSessionRun(session, 3, 9, gCube, "qhull Zx"), 0);
    EXPECT_EQ(gWarnings, (std::vector<std::string>{
                             "qhull option warning: unknown option 'Z'(5a)\n",
                             "qhull option warning: missing space after option 'Z'(5a), reserved for sub-options, "
                             "ignoring 'Z' options to next space\n",
                             "qhull option error: see previous warnings, use 'Qw' to override: 'qhull Ta Zx' (last "
                             "offset 9)\n"}));
    gWarnings.clear();
    // Refused before Qhull reads its options, so without annotation.
    EXPECT_NE(KaQhullSessionRun(session, 3, 9, gCube, "convex Qt"), 0);
    ASSERT_EQ(gWarnings.size(), 1u);
    EXPECT_EQ(gWarnings[0].rfind("qhull error (qh_new_qhull): start qhull_cmd argument with \"qhull \"", 0), 0u);
    gWarnings.clear();
    // Three points in 3-D are too few for the initial simplex.
    EXPECT_NE(KaQhullSessionRun(session, 3, 3, gCube, "qhull"), 0);
    ASSERT_EQ(gWarnings.size(), 1u);
    EXPECT_EQ(gWarnings[0].rfind("qhull input error: not enough points(3) to construct initial simplex", 0), 0u);
}

TEST_F(QhullSession, GuardCatchesQhullsErrorExit)
{
    ASSERT_EQ(KaQhullSessionRun(session, 3, 9, gCube, "qhull"), 0);
    int reached = 0;
    // The guard returns Qhull's error exit code; the context shows the callback ran up to the
    // exit.
    EXPECT_EQ(KaQhullSessionCall(session, failInsideCall, &reached), qh_ERRinput);
    EXPECT_EQ(reached, 1);
    ASSERT_GE(gWarnings.size(), 1u);
    // Both lines of one formatted error arrive as a single message.
    EXPECT_EQ(gWarnings[0], "made-up error 42\nsecond line\n");
    for (const std::string &w : gWarnings)
        EXPECT_EQ(w.find("not reported"), std::string::npos);
    // The result is still there, and a second call works.
    int facets = 0;
    EXPECT_EQ(KaQhullSessionCall(session, countFacets, &facets), 0);
    EXPECT_GT(facets, 0);
}

TEST_F(QhullSession, TracesAreDiscarded)
{
    // T3 asks Qhull for trace output, which must appear neither as warnings nor on stderr.
    ASSERT_EQ(KaQhullSessionRun(session, 3, 9, gCube, "qhull T3 Qt"), 0);
    EXPECT_TRUE(gWarnings.empty());
}

TEST_F(QhullSession, MissingArgumentsWarnWithoutCallingQhull)
{
    // Zero points, null coordinates, null command, null session, and a call before any result are
    // each refused with qh_ERRinput without running Qhull; each warns once, five in all.
    EXPECT_EQ(KaQhullSessionRun(session, 3, 0, gCube, "qhull"), qh_ERRinput);
    EXPECT_EQ(KaQhullSessionRun(session, 3, 9, nullptr, "qhull"), qh_ERRinput);
    EXPECT_EQ(KaQhullSessionRun(session, 3, 9, gCube, nullptr), qh_ERRinput);
    EXPECT_EQ(KaQhullSessionRun(nullptr, 3, 9, gCube, "qhull"), qh_ERRinput);
    EXPECT_EQ(KaQhullSessionCall(session, countFacets, nullptr), qh_ERRinput); // nothing run yet
    EXPECT_EQ(gWarnings.size(), 5u);
    // Null sessions are ignored.
    KaQhullSessionRelease(nullptr, nullptr, nullptr);
    KaQhullSessionDestroy(nullptr);
}

} // namespace

} // namespace test_qhull
