#include "kdtkor/src/kdtkorbodyindex.h"

// The pair array of the runtime is not available yet: every body is reported
// missing until it is, which the packing reads as index 0.
int KdtKorBodyIndexFind(const KaIntPairArray *, const KdtKorBody *) { return -1; }
