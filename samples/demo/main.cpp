// Demo host program: shows what the toolkit offers so far, through its public
// interfaces only.
#include <cstdio>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kaglobals/include/kapool.h"

namespace {

struct DemoRecord {
    double position[3];
    int id;
};

void tagged(int level, const char *text) { std::printf("[host sink, level %d] %s", level, text); }

void showMessages()
{
    std::printf("== Messages\n");
    KaOutputFunction previous = KaSetInfoOutput(tagged);
    KaInfo(0, "info at level 0 reaches the sink\n");
    KaInfo(1, "info at level 1 is dropped by the default threshold 0\n");
    KaSetInfoOutput(previous);
}

void showPools()
{
    std::printf("== Record pools\n");
    LokPool pool;
    LokPoolInitDefault(&pool, 4, sizeof(DemoRecord), 16);
    LokPoolSetName(&pool, "demo pool");
    DemoRecord *records[10];
    for (int i = 0; i < 10; ++i) {
        records[i] = static_cast<DemoRecord *>(LokPoolGetStruct(&pool));
        records[i]->id = i;
    }
    std::printf("took 10 records: in use %d, newest block holds %d\n",
                LokPoolGetUsedCount(&pool), pool.countPerBlock);
    LokPoolPutStruct(&pool, records[3]);
    void *again = LokPoolGetStruct(&pool);
    std::printf("gave one back and took again: same record %s\n", again == records[3] ? "yes" : "no");
    LokPoolDestroy(&pool);
}

} // namespace

int main()
{
    std::printf("Zelkor Toolkit demo\n");
    showMessages();
    showPools();
    return 0;
}
