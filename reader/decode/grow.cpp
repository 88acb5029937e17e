/*
 * Implements an array and a stack that store elements as raw bytes and share one growth routine.
 * An append or push first makes room through Grow, then copies the element in, and only then moves
 * the count or top, so a failed growth leaves the contents as they were. Grow takes its memory
 * from CoreAlloc, which asks the installed hook or malloc, and gives old blocks back with free.
 * Because elements are moved with memcpy, their types must be trivially copyable.
 */
#include "decode/grow.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace pyxora {
namespace {

// Null stands for plain malloc. The hook is shared by the whole process; being atomic, it can be
// swapped while other threads allocate.
std::atomic<CoreAllocFn> g_allocator{nullptr};

// Allocates storage for max(50, 2 * capacity) elements and copies `used` elements across.
// Returns false (nothing changed) when the size overflows or the allocation fails.
bool Grow(void** data, size_t* capacity, size_t elementSize, size_t used)
{
    // Capacities 0 to 25 lead to 50, and 50 leads to 100. The test against half the initial size
    // keeps the doubled value from falling below 50.
    size_t wanted = kGrowInitialCapacity;
    if (*capacity >= kGrowInitialCapacity / 2) {
        if (*capacity > SIZE_MAX / 2) return false;
        wanted = *capacity * 2;
    }
    // Dividing the limit instead of multiplying the sizes detects an overflow before it can
    // happen. An element size of 0 is refused here, which is what makes both init functions fail
    // for it.
    if (elementSize == 0 || wanted > SIZE_MAX / elementSize) return false;
    void* fresh = CoreAlloc(wanted * elementSize);
    if (fresh == nullptr) return false;
    if (*data != nullptr && used > 0) std::memcpy(fresh, *data, used * elementSize);
    // The old block goes only after the copy succeeded. Pointers into it, such as those from
    // GrowArrayItems, are invalid once a growth has happened.
    std::free(*data);
    *data = fresh;
    *capacity = wanted;
    return true;
}

}  // namespace

CoreAllocFn SetCoreAllocator(CoreAllocFn allocator)
{
    return g_allocator.exchange(allocator);
}

void* CoreAlloc(size_t bytes)
{
    CoreAllocFn fn = g_allocator.load();
    if (fn != nullptr) return fn(bytes);
    // malloc(0) may return null, which callers would take for out of memory, so one byte is
    // requested. An installed hook gets the size unchanged.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

bool GrowArrayInit(GrowArray* array, size_t elementSize)
{
    if (array == nullptr) return false;
    // The old pointer is overwritten, not freed, so a container that already holds storage must be
    // freed before it is initialised again.
    array->data = nullptr;
    array->elementSize = elementSize;
    array->count = 0;
    array->capacity = 0;
    return Grow(&array->data, &array->capacity, elementSize, 0);
}

void GrowArrayClear(GrowArray* array)
{
    if (array != nullptr) array->count = 0;
}

void GrowArrayFree(GrowArray* array)
{
    if (array == nullptr) return;
    std::free(array->data);
    array->data = nullptr;
    array->count = 0;
    array->capacity = 0;
}

bool GrowArrayAppend(GrowArray* array, const void* element)
{
    if (array == nullptr || element == nullptr) return false;
    // Free keeps elementSize, so a freed array can be appended to again without another init.
    if (array->data == nullptr) {
        array->count = 0;
        array->capacity = 0;
    }
    if (array->count >= array->capacity && !Grow(&array->data, &array->capacity, array->elementSize, array->count)) {
        return false;
    }
    std::memcpy(static_cast<unsigned char*>(array->data) + array->count * array->elementSize, element,
                array->elementSize);
    ++array->count;
    return true;
}

bool GrowStackInit(GrowStack* stack, size_t elementSize)
{
    if (stack == nullptr) return false;
    stack->data = nullptr;
    stack->elementSize = elementSize;
    stack->top = -1;
    stack->capacity = 0;
    return Grow(&stack->data, &stack->capacity, elementSize, 0);
}

void GrowStackFree(GrowStack* stack)
{
    if (stack == nullptr) return;
    std::free(stack->data);
    stack->data = nullptr;
    stack->top = -1;
    stack->capacity = 0;
}

bool GrowStackPush(GrowStack* stack, const void* element)
{
    if (stack == nullptr || element == nullptr) return false;
    if (stack->data == nullptr) {
        stack->top = -1;
        stack->capacity = 0;
    }
    // With top -1 the next slot is 0. The same number is the count of held elements, so it also
    // tells Grow how many to copy.
    size_t next = static_cast<size_t>(stack->top + 1);
    if (next >= stack->capacity && !Grow(&stack->data, &stack->capacity, stack->elementSize, next)) {
        return false;
    }
    std::memcpy(static_cast<unsigned char*>(stack->data) + next * stack->elementSize, element, stack->elementSize);
    stack->top = static_cast<ptrdiff_t>(next);
    return true;
}

bool GrowStackPop(GrowStack* stack, void* element)
{
    if (stack == nullptr || stack->data == nullptr || stack->top < 0) return false;
    // A null element simply drops the top.
    if (element != nullptr) {
        std::memcpy(element,
                    static_cast<const unsigned char*>(stack->data) +
                        static_cast<size_t>(stack->top) * stack->elementSize,
                    stack->elementSize);
    }
    --stack->top;
    return true;
}

}  // namespace pyxora
