#ifndef TESTS_ROBUSTNESS_MALLOC_COUNTER_H
#define TESTS_ROBUSTNESS_MALLOC_COUNTER_H

// Counts allocations made through the C library (malloc, calloc, realloc,
// the aligned forms, and operator new, which calls malloc), from every
// thread, while counting is on. Under AddressSanitizer the sanitizer's own
// allocation hook counts them (the sanitizer owns malloc there); otherwise
// this test program defines malloc and its relatives over the C library's.

namespace malloc_counter {

// Starts counting from 0.
void start();
// Stops counting; returns the allocations seen since start().
long stop();
// Whether the counting works in this program (it always should).
bool active();

} // namespace malloc_counter

#endif
