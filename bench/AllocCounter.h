// Counts the allocations a benchmark makes while it measures, through the
// global operator new. Include it in exactly one source file of a benchmark
// program: it replaces the program's operator new and delete.
//
//     g_allocations = 0;
//     g_counting = true;
//     ... the part that must not allocate ...
//     g_counting = false;
#pragma once
#include <atomic>
#include <cstdlib>
#include <new>

// The replacement operators below pair malloc with free; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long> g_allocations{0};
std::atomic<bool> g_counting{false};
}  // namespace

void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
