// Demo host program: two scenes stepped through the dynamics toolkit's
// procedural interface. A chain pendulum swings from a pivot, and a box
// dropped onto placed contacts comes to rest and goes to sleep. The bodies'
// trajectories go to demo_trajectories.csv in the working directory; a short
// summary goes to standard output.
#include <cstdio>

#include "demo_box.h"
#include "demo_chain.h"
#include "demo_world.h"

int main()
{
    const char *path = "demo_trajectories.csv";
    demo::Trajectories out(path);
    if (!out.ok()) {
        std::fprintf(stderr, "Cannot write %s\n", path);
        return 1;
    }
    std::printf("Zelkor Toolkit demo\n");
    demo::runChain(out);
    demo::runBox(out);
    std::printf("Trajectories written to %s\n", path);
    return 0;
}
