#include "kaglobals/include/kamathprint.h"

void KaMatrixPrintToFile(FILE *file, const KaReal *values, int rows, int columns,
                         const char *format)
{
    if (file == nullptr || values == nullptr || format == nullptr)
        return;
    // Zeros print as a bare "0" padded to the width of a formatted zero, so that
    // sparse matrices stay readable and the columns still line up.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int zeroWidth = std::snprintf(nullptr, 0, format, 0.0);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            if (j > 0)
                std::fputc(' ', file);
            const KaReal x = values[j * rows + i];
            if (x != 0.0)
                std::fprintf(file, format, x);
            else
                std::fprintf(file, "%*d", zeroWidth, 0);
        }
        std::fputc('\n', file);
    }
#pragma GCC diagnostic pop
}

void KaMatrixPrint(const KaReal *values, int rows, int columns, const char *format)
{
    KaMatrixPrintToFile(stdout, values, rows, columns, format);
}
