#ifndef KASFCORE_H
#define KASFCORE_H

#include "kaglobals/include/kaconfig.h"

// Checks of the collision module's debug configuration. A failed check is
// reported like the runtime's own checks, as the fatal error
// "Assertion failed: <expression>\n": the default fatal handler ends the
// process, and when a host fatal handler returns the caller goes on with its
// failure path. The release configuration checks nothing.

// Reports the failed check `expression` (debug configuration only).
void LokcReportAssertionFailure(const char *expression);

// Returns the condition. In the debug configuration a false condition is
// reported with the expression text "inExpression".
inline bool LokcReportAssertion(bool inExpression)
{
#if KA_DEBUG
    if (!inExpression)
        LokcReportAssertionFailure("inExpression");
#endif
    return inExpression;
}

// A check that names its expression; compiled, but never evaluated, in the
// release configuration.
#define LOKC_ASSERT(expression)                                                                     \
    ((void)(KA_DEBUG && !(expression) && (LokcReportAssertionFailure(#expression), true)))

#endif
