/*
 * Thin forwards from ZkMemory to the KaMemoryAPI hook table, one call per entry point. Each hook
 * is looked up when the call is made.
 */
#include "api/foundation/zkmemory.h"

#include "kaglobals/include/kamemory.h"

void *ZkMemory::create(size_t size) { return KaMemoryAPI.create(size); }

void *ZkMemory::createZeroed(size_t size) { return KaMemoryAPI.createZeroed(size); }

void *ZkMemory::createAligned(size_t size, size_t alignment) { return KaMemoryAPI.createAligned(size, alignment); }

void *ZkMemory::resize(void *block, size_t size) { return KaMemoryAPI.resize(block, size); }

void ZkMemory::destroy(void *block) { KaMemoryAPI.destroy(block); }

void ZkMemory::destroyAligned(void *block) { KaMemoryAPI.destroyAligned(block); }
