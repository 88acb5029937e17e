// Growable containers of fixed-size elements on the C heap, and the allocation hook that the
// decode core's primitives allocate through.
//
// Invariant of both containers: whenever data is NULL the capacity is 0 (count 0, top -1), both
// after a failed init and after Free, so a later Append or Push simply tries to allocate again.
// Growth goes to max(50, 2 * capacity) elements with overflow-checked sizes.
#pragma once

#include <cstddef>

namespace pyxora {

// Allocation hook: every allocation of the decode core (containers, block statistics, solver
// work space, flood-fill stack) goes through CoreAlloc. Memory is released with std::free, so a
// replacement must return memory from malloc or NULL. Tests install a failing allocator to reach
// the out-of-memory paths; nullptr restores malloc. Returns the previous allocator.
using CoreAllocFn = void* (*)(size_t bytes);
CoreAllocFn SetCoreAllocator(CoreAllocFn allocator);
void* CoreAlloc(size_t bytes);

inline constexpr size_t kGrowInitialCapacity = 50;

struct GrowArray {
    void* data = nullptr;
    size_t elementSize = 0;
    size_t count = 0;     // elements held
    size_t capacity = 0;  // elements the storage holds
};

struct GrowStack {
    void* data = nullptr;
    size_t elementSize = 0;
    ptrdiff_t top = -1;  // index of the top element, -1 when empty
    size_t capacity = 0;
};

// Sets the element size and allocates room for 50 elements. False when that failed (the array is
// then empty with capacity 0) or the element size is 0.
bool GrowArrayInit(GrowArray* array, size_t elementSize);
// count := 0; the storage is kept.
void GrowArrayClear(GrowArray* array);
// Frees the storage; data NULL, count and capacity 0.
void GrowArrayFree(GrowArray* array);
// Copies one element to the end. False (array unchanged) when growing failed.
bool GrowArrayAppend(GrowArray* array, const void* element);

// Typed view of the elements (the caller knows the element type it initialised with).
template<class T>
T* GrowArrayItems(const GrowArray& array)
{
    return static_cast<T*>(array.data);
}

bool GrowStackInit(GrowStack* stack, size_t elementSize);
void GrowStackFree(GrowStack* stack);
// Pushes a copy of one element. False (stack unchanged) when growing failed.
bool GrowStackPush(GrowStack* stack, const void* element);
// False when empty; otherwise copies the top element out and removes it.
bool GrowStackPop(GrowStack* stack, void* element);

}  // namespace pyxora
