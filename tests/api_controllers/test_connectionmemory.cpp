// Connections made while memory runs out: every allocation of a composite's
// life with two ports joined fails in turn. Whatever the composite could not
// make is reported; what it made copies; a connection destroyed before its
// source port leaves nothing behind that the port still calls (the sanitizer
// of the debug configuration sees a call into a freed copier), and the run
// leaves no block.

#include <set>

#include "api_foundation/messagecapture.h"
#include "composite_support.h"
#include "support/failing_hooks.h"

namespace test_connectionmemory {

using namespace Zk;

using ConnectionMemory = UniverseControllerTest;

// One run with allocation n failing: a composite with a source and a sink,
// a connection between them, a value sent, the connection destroyed, the
// source set again, and everything deleted. Returns the allocating calls.
long runFailing(long n, size_t &live, bool &reported, bool &reached)
{
    std::set<void *> blocks;
    formatted_capture::MessageCapture capture;
    long calls = 0;
    bool sawNull = false;
    {
        zktest::FailingHooks hooks(n, blocks);
        TestComposite *owner = new TestComposite("owner");
        PortController *a = owner ? new PortController("A") : nullptr;
        PortController *b = owner ? new PortController("B") : nullptr;
        sawNull = !owner || !a || !b;
        if (owner && a && b) {
            // A child the composite could not list (the list reported it)
            // stays the host's.
            owner->addController(a);
            owner->addController(b);
            sawNull = sawNull || a->getOwner() != owner || b->getOwner() != owner;
            ZkConnection *connection = owner->createConnection(a->getOutput(ZkID("Out")), b->getInput(ZkID("In")),
                                                               false);
            sawNull = sawNull || !connection;
            a->out.setValue(4);
            if (connection && owner->getConnectionCount() == 1) {
                EXPECT_EQ(b->in.getValue(), 4) << "allocation " << n;
            }
            if (connection)
                owner->destroyConnection(connection);
            a->out.setValue(5);
        }
        if (a && (!owner || a->getOwner() != owner))
            delete a;
        if (b && (!owner || b->getOwner() != owner))
            delete b;
        delete owner;
        calls = zktest::FailingHooks::calls;
    }
    live = blocks.size();
    reported = sawNull || !capture.warnings.empty() || !capture.fatals.empty();
    reached = n > 0 && calls >= n;
    return calls;
}

TEST_F(ConnectionMemory, EveryAllocationOfAConnectedCompositeFailsCleanlyInTurn)
{
    size_t live = 0;
    bool reported = false, reached = false;
    // The graph's and the frame's own growth happens once, outside the count,
    // and so does the full identifier of the one invalid field (kept for the
    // process's life once a lookup that fails has named it).
    ZkData::FieldBase::getInvalidField().getFullID();
    runFailing(0, live, reported, reached);
    const long total = runFailing(0, live, reported, reached);
    ASSERT_GT(total, 0);
    EXPECT_EQ(live, 0u);
    EXPECT_FALSE(reported);
    for (long n = 1; n <= total; ++n) {
        runFailing(n, live, reported, reached);
        ASSERT_TRUE(reached) << n;
        EXPECT_EQ(live, 0u) << "allocation " << n << " of " << total;
        EXPECT_TRUE(reported) << "allocation " << n << " of " << total << " fails without a word";
    }
}

} // namespace test_connectionmemory
