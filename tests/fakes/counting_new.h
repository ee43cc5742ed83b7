#pragma once
// Counts the heap allocations of one thread, for tests that keep a path off the heap. Including
// this header replaces the program's operator new and delete, so exactly one source of a test
// binary includes it. Counting is per thread: servers and simulators in the same process
// allocate on threads of their own and are not counted against the caller.
#include <cstdlib>
#include <new>

namespace tp7xx::test {

inline thread_local bool countingAllocations = false;
inline thread_local int countedAllocations = 0;
inline thread_local std::size_t countedBytes = 0;

// Counts the calling thread's allocations while it lives.
class AllocationCount {
public:
    AllocationCount()
    {
        countedAllocations = 0;
        countedBytes = 0;
        countingAllocations = true;
    }
    ~AllocationCount() { countingAllocations = false; }
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    int Value() const { return countedAllocations; }
    // The bytes those allocations asked for.
    std::size_t Bytes() const { return countedBytes; }
};

} // namespace tp7xx::test

void* operator new(std::size_t size)
{
    if (tp7xx::test::countingAllocations) {
        ++tp7xx::test::countedAllocations;
        tp7xx::test::countedBytes += size;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
