#ifndef KAMATHPRINT_H
#define KAMATHPRINT_H

#include <cstdio>

#include "kaglobals/include/katypes.h"

// Prints a rows × columns matrix stored column by column (element (i, j) at
// values[j·rows + i]), one line per row, elements separated by one space. A
// non-zero element is printed with the printf format (which takes one double,
// e.g. "%8.3f"); a zero as the integer 0 right-aligned in the width the format
// gives 0.0. A null file, values or format prints nothing.
void KaMatrixPrintToFile(FILE *file, const KaReal *values, int rows, int columns,
                         const char *format);
// The same on standard output.
void KaMatrixPrint(const KaReal *values, int rows, int columns, const char *format);

#endif
