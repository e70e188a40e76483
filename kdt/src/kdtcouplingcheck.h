#ifndef KDTCOUPLINGCHECK_H
#define KDTCOUPLINGCHECK_H

// Handle and value checks shared by the accessors of the coupling joints (gear
// ratio, screw joint, winch, differential); not part of the interface.

#include <cmath>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstraintcheck.h"

// A null handle or one of another type: the debug configuration reports the
// fatal error "Invalid <handle> detected in function "<operation>".", and both
// configurations return `__VA_ARGS__` without touching the record (a record of
// another type has other data where these fields would be written).
#define KDT_CHECK_COUPLING(c, typeId_, handleName, opName, ...)                                          \
    do {                                                                                                 \
        if (!(c) || (c)->bclH.typeId != (typeId_)) {                                                     \
            if (KA_DEBUG)                                                                                \
                KaFatalError(0, "Invalid " handleName " detected in function %s.\n", KDT_QUOTED(opName)); \
            return __VA_ARGS__;                                                                          \
        }                                                                                                \
    } while (0)

// The operations that check nothing (choosing reference axes, re-measuring):
// a null handle or one of another type is silently ignored.
#define KDT_GUARD_COUPLING(c, typeId_, ...)                                                              \
    do {                                                                                                 \
        if (!(c) || (c)->bclH.typeId != (typeId_))                                                       \
            return __VA_ARGS__;                                                                          \
    } while (0)

// A NaN would spread through the solver into every body of the partition, so
// the setters refuse it: a level-12 warning naming the operation, and the
// record keeps its value.
#define KDT_REFUSE_NAN(x, opName, ...)                                                                   \
    do {                                                                                                 \
        if (std::isnan(x)) {                                                                             \
            KaWarning(12, "%s: value is not a number; ignored.\n", opName);                              \
            return __VA_ARGS__;                                                                          \
        }                                                                                                \
    } while (0)

#endif
