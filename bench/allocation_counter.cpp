/*
 * Sends each form of operator new defined here through Allocate or AllocateAligned, which raise
 * the calling thread's counter before they ask the C library for memory. ThreadAllocations reads
 * that counter; deletes leave it alone, so a caller takes the difference of two readings made on
 * one thread. Both paths hand out memory that std::free takes back, so the two sides must change
 * together.
 */
#include "bench/allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {

// Per thread: the responders and sinks of a benchmark allocate on their own threads, and must
// not be counted against the caller's call.
thread_local std::uint64_t allocations = 0;

void* Allocate(std::size_t size)
{
    ++allocations;
    // malloc may return null for size 0, which would be taken for a failure, so one byte is asked
    // for.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    ++allocations;
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size + align - 1) / align * align;
    // Size 20 with alignment 16 rounds to 35 / 16 * 16 = 32; size 0 rounds to 0 and takes one
    // whole alignment instead.
    void* memory = std::aligned_alloc(align, rounded == 0 ? align : rounded);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

} // namespace

namespace tp7xx::bench {

std::uint64_t ThreadAllocations() { return allocations; }

} // namespace tp7xx::bench

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The bad_alloc of Allocate must become null here: leaving a noexcept function, it would end
    // the program.
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, alignment);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
