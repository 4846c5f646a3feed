#pragma once
// Counts a benchmark's heap allocations while `benchalloc::counting` is on: every malloc, calloc
// and realloc of the program (Qt's containers and strings allocate with malloc, C++'s new too).
// It replaces those three functions, so one source of a benchmark program includes it, once.
#include <atomic>
#include <cstddef>

extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t n, size_t size);
extern "C" void *__libc_realloc(void *ptr, size_t size);

namespace benchalloc {
inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};

inline void note()
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace benchalloc

extern "C" void *malloc(size_t size)
{
    benchalloc::note();
    return __libc_malloc(size);
}
extern "C" void *calloc(size_t n, size_t size)
{
    benchalloc::note();
    return __libc_calloc(n, size);
}
extern "C" void *realloc(void *ptr, size_t size)
{
    benchalloc::note();
    return __libc_realloc(ptr, size);
}
