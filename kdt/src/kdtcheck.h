#ifndef KDTCHECK_H
#define KDTCHECK_H

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtbody.h"

// Handle checks of the dynamics toolkit, for its own sources only.
//
// Debug configuration: a bad handle is the fatal error (level 0) naming the
// handle type and the operation in double quotes, e.g.
//   Invalid LokdBodyID detected in "KdtBodyGetMass"().
// and, should the host's fatal handler return, the operation returns `ret`
// without touching anything. Release configuration: no message, but a null
// handle still returns `ret`, so that bad input never dereferences null.
// `ret` may be left empty for functions returning void.

#if KA_DEBUG
#define KDT_CHECK_BODY(body, opName, ret)                                                    \
    do {                                                                                     \
        if (!KdtBodyIsValid(body)) {                                                         \
            KaFatalError(0, "Invalid LokdBodyID detected in %s().\n", "\"" opName "\"");      \
            return ret;                                                                      \
        }                                                                                    \
    } while (0)
// A null check only, reported with the world's message (used where the body
// accessors name the world, and for world handles themselves).
#define KDT_CHECK_WORLD(handle, opName, ret)                                                 \
    do {                                                                                     \
        if (!(handle)) {                                                                     \
            KaFatalError(0, "Invalid LokdWorldID detected in %s().\n", "\"" opName "\"");     \
            return ret;                                                                      \
        }                                                                                    \
    } while (0)
#else
#define KDT_CHECK_BODY(body, opName, ret)                                                    \
    do {                                                                                     \
        if (!(body))                                                                         \
            return ret;                                                                      \
    } while (0)
#define KDT_CHECK_WORLD(handle, opName, ret)                                                 \
    do {                                                                                     \
        if (!(handle))                                                                       \
            return ret;                                                                      \
    } while (0)
#endif

// Operations without a debug handle check: a null handle is silently ignored.
#define KDT_GUARD_NULL(handle, ret)                                                          \
    do {                                                                                     \
        if (!(handle))                                                                       \
            return ret;                                                                      \
    } while (0)

#endif
