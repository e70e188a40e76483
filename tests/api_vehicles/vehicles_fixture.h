/*
 * Brings constraint_fixture's Capture into this namespace and adds a scope guard that makes the
 * memory hooks' create return null until the guard is destroyed, which puts the saved hook table
 * back.
 */
#ifndef TESTS_API_VEHICLES_VEHICLES_FIXTURE_H
#define TESTS_API_VEHICLES_VEHICLES_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "api/foundation/zkmessages.h"
#include "api_constraints/constraint_fixture.h"
#include "kaglobals/include/kamemory.h"

namespace vehicles_fixture {

using constraint_fixture::Capture;

// Refuses every allocation through the memory hooks while it lives.
class RefusedMemory {
public:
    RefusedMemory() : mSaved(KaMemoryAPI) { KaMemoryAPI.create = [](size_t) -> void * { return nullptr; }; }
    ~RefusedMemory() { KaMemoryAPI = mSaved; }
    // Not copyable, so only one destructor restores the saved table.
    RefusedMemory(const RefusedMemory &) = delete;
    RefusedMemory &operator=(const RefusedMemory &) = delete;

private:
    KaMemoryAPIType mSaved;
};

} // namespace vehicles_fixture

#endif
