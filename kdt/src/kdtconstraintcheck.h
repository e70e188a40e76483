#ifndef KDTCONSTRAINTCHECK_H
#define KDTCONSTRAINTCHECK_H

// Handle checks shared by the constraint sources (not part of the interface).
// A null handle or a slot outside 0-5 would be dereferenced or overrun, so the
// operation always returns early; the debug configuration also reports it as a
// fatal error naming the operation in double quotes.

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"

#define KDT_QUOTED(name) "\"" name "\""

#define KDT_CHECK_HANDLE(ptr, handleName, opName, ...)                                                   \
    do {                                                                                                 \
        if (!(ptr)) {                                                                                    \
            if (KA_DEBUG)                                                                                \
                KaFatalError(0, "Invalid " handleName " detected in %s().\n", KDT_QUOTED(opName));       \
            return __VA_ARGS__;                                                                          \
        }                                                                                                \
    } while (0)

#define KDT_CHECK_CONSTRAINT(c, opName, ...) KDT_CHECK_HANDLE(c, "LokdConstraintID", opName, __VA_ARGS__)

#define KDT_CHECK_SLOT(slot, opName, ...)                                                                \
    do {                                                                                                 \
        if ((slot) < 0 || (slot) > 5) {                                                                  \
            if (KA_DEBUG)                                                                                \
                KaFatalError(0, "Invalid body index detected in %s().\n", KDT_QUOTED(opName));           \
            return __VA_ARGS__;                                                                          \
        }                                                                                                \
    } while (0)

// Name of a constraint for "%s" in messages.
#define KDT_CONSTRAINT_NAME(c) ((c)->name ? (c)->name : "")

#endif
