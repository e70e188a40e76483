/*
 * Sends a failed check's expression to the runtime's fatal-error report.
 */
#include "kcd/src/util/kasfcore.h"

#include "kaglobals/include/kamessage.h"

void LokcReportAssertionFailure(const char *expression)
{
    KaFatalError(0, "Assertion failed: %s\n", expression);
}
