/*
 * Screens setter arguments for NaN and infinity. The check stops at the first bad value and issues
 * one warning that names the operation.
 */
#include "kdt/src/kdtfinite.h"

#include <cmath>

#include "kaglobals/include/kamessage.h"

namespace {

void reportNonFinite(const char *opName)
{
    // A null operation name prints as an empty string.
    KaWarning(0, "%s: refused a value that is not finite; nothing changed.\n", opName ? opName : "");
}

} // namespace

bool KdtFiniteArguments(const char *opName, std::initializer_list<KaReal> values)
{
    for (KaReal v : values) {
        if (!std::isfinite(v)) {
            reportNonFinite(opName);
            return false;
        }
    }
    return true;
}

bool KdtFiniteArray(const char *opName, const KaReal *values, int n)
{
    // A null array, or n of zero or less, has nothing to screen and passes.
    for (int i = 0; values && i < n; ++i) {
        if (!std::isfinite(values[i])) {
            reportNonFinite(opName);
            return false;
        }
    }
    return true;
}
