// Installs a decode-core allocator that fails after a given number of successful allocations,
// and restores the previous allocator when it goes out of scope.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "decode/grow.h"

namespace pyxora::coretest {

class FailingAllocator {
public:
    explicit FailingAllocator(int successes = 0)
    {
        remaining_ = successes;
        previous_ = SetCoreAllocator(&Allocate);
    }
    ~FailingAllocator() { SetCoreAllocator(previous_); }
    FailingAllocator(const FailingAllocator&) = delete;
    FailingAllocator& operator=(const FailingAllocator&) = delete;

private:
    static void* Allocate(size_t bytes)
    {
        if (remaining_ <= 0) return nullptr;
        --remaining_;
        return std::malloc(bytes == 0 ? 1 : bytes);
    }
    static inline int remaining_ = 0;
    CoreAllocFn previous_;
};

}  // namespace pyxora::coretest
