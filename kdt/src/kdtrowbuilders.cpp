#include "kdt/src/kdtrowbuilders.h"

// Placeholder builders, overridden at link time by the row-building module's
// definitions: until that module provides a type's builder, the type adds no
// rows, so packing drops it for the step instead of calling a missing function.
// Each placeholder is distinct so that the lock builder stays recognisable.

#define KDT_PLACEHOLDER_BUILDER(name)                                                                     \
    __attribute__((weak)) int name(KdtKorInput *, LokdBclHeader *, LokdConstraintParameters *)         \
    {                                                                                                    \
        return 0;                                                                                        \
    }

