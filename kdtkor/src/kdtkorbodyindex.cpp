#include "kdtkor/src/kdtkorbodyindex.h"

#include <cstdint>

#include "kaglobals/include/kaintpair.h"

int KdtKorBodyIndexFind(const KaIntPairArray *map, const KdtKorBody *body)
{
    // Bodies are keyed by the address of their solver record.
    return KaIntPairArrayFind(map, reinterpret_cast<intptr_t>(body));
}
