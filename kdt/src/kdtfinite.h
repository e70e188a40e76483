#ifndef KDTFINITE_H
#define KDTFINITE_H

#include <initializer_list>

#include "kaglobals/include/katypes.h"

// The setters of bodies, constraints and the world refuse values that are not
// finite (NaN or infinite): stored, such a value reaches every body the record
// touches within a step, and the failure then shows up far from its cause.
//
// True when every value is finite. Otherwise, in every configuration, the
// warning (level 0) "%s: refused a value that is not finite; nothing changed.\n"
// with the operation's name, and false: the caller returns without a change.
bool KdtFiniteArguments(const char *opName, std::initializer_list<KaReal> values);
// The same for n values in a row (a matrix, a vector).
bool KdtFiniteArray(const char *opName, const KaReal *values, int n);

#endif
