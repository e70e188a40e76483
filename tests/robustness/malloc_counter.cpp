#include "malloc_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gCount{0};

void count()
{
    if (gCounting.load(std::memory_order_relaxed))
        gCount.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)

// The sanitizer runtime's hook interface (its header is not installed here).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void *, size_t),
                                                         void (*onFree)(const volatile void *));

namespace {

void onMalloc(const volatile void *, size_t) { count(); }
void onFree(const volatile void *) {}

struct InstallHooks {
    InstallHooks() { __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree); }
} gInstall;

} // namespace

#else

// The C library's own entry points, which the definitions below forward to.
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);

void *malloc(size_t size)
{
    count();
    return __libc_malloc(size);
}

void *calloc(size_t n, size_t size)
{
    count();
    return __libc_calloc(n, size);
}

void *realloc(void *block, size_t size)
{
    count();
    return __libc_realloc(block, size);
}

void *memalign(size_t alignment, size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment % sizeof(void *) != 0)
        return EINVAL;
    count();
    void *block = __libc_memalign(alignment, size);
    if (!block && size != 0)
        return ENOMEM;
    *out = block;
    return 0;
}
} // extern "C"

#endif

namespace malloc_counter {

void start()
{
    gCount.store(0);
    gCounting.store(true);
}

long stop()
{
    gCounting.store(false);
    return gCount.load();
}

bool active()
{
    // One allocation through a pointer the compiler cannot see through, so
    // that the pair is not optimised away.
    static void *(*volatile allocate)(size_t) = std::malloc;
    static void (*volatile release)(void *) = std::free;
    start();
    release(allocate(24));
    return stop() == 1;
}

} // namespace malloc_counter
