/*
 * Gives the library's version and build as one fixed string.
 */
#include "kaglobals/include/kaversion.h"

const char *KaVersionString(void) { return "5.0.2 (build 823)"; }
