/*
 * Checks a growable array and a growable stack that hold elements of a size fixed at Init. Both
 * start with room for 50 elements and double when full, so the contents have to survive each
 * growth of the storage. Init may fail, after which the first append or push that can allocate
 * sets up the storage instead. Failed growth must leave contents and counters as they were, which
 * is checked by making allocation fail inside a scoped block.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core_alloc_guard.h"
#include "decode/grow.h"

namespace pyxora {
namespace {

using coretest::FailingAllocator;

TEST(GrowArray, GrowsPastFiftyAndKeepsElements)
{
    GrowArray a;
    ASSERT_TRUE(GrowArrayInit(&a, sizeof(int)));
    EXPECT_EQ(a.capacity, 50u);
    EXPECT_EQ(a.count, 0u);
    // Growth happens at the 51st and the 101st append, so the capacity goes 50, 100, 200.
    for (int i = 0; i < 101; ++i) ASSERT_TRUE(GrowArrayAppend(&a, &i));
    EXPECT_EQ(a.count, 101u);
    EXPECT_EQ(a.capacity, 200u);
    for (int i = 0; i < 101; ++i) ASSERT_EQ(GrowArrayItems<int>(a)[i], i);

    GrowArrayClear(&a);
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(a.capacity, 200u);
    EXPECT_NE(a.data, nullptr);

    GrowArrayFree(&a);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0u);
    EXPECT_EQ(a.count, 0u);
    // An append after Free starts over with fresh storage.
    int v = 7;
    // Append takes no element size, so Free must keep the one given to Init.
    ASSERT_TRUE(GrowArrayAppend(&a, &v));
    EXPECT_EQ(a.capacity, 50u);
    EXPECT_EQ(GrowArrayItems<int>(a)[0], 7);
    GrowArrayFree(&a);
}

TEST(GrowArray, The51stAppendDoublesCapacityTo100)
{
    GrowArray a;
    ASSERT_TRUE(GrowArrayInit(&a, sizeof(double)));
    for (int i = 0; i < 50; ++i) {
        double d = i;
        ASSERT_TRUE(GrowArrayAppend(&a, &d));
    }
    EXPECT_EQ(a.capacity, 50u);
    double d = 50;
    ASSERT_TRUE(GrowArrayAppend(&a, &d));
    EXPECT_EQ(a.capacity, 100u);
    EXPECT_EQ(a.count, 51u);
    GrowArrayFree(&a);
}

TEST(GrowArray, FailedInitLeavesAnEmptyArrayThatAppendCanRetry)
{
    GrowArray a;
    {
        // Allocations fail for the lifetime of this object; the retry below comes after its scope
        // ends.
        FailingAllocator fail;
        EXPECT_FALSE(GrowArrayInit(&a, sizeof(int)));
        EXPECT_EQ(a.data, nullptr);
        EXPECT_EQ(a.capacity, 0u);
        EXPECT_EQ(a.count, 0u);
        int v = 1;
        EXPECT_FALSE(GrowArrayAppend(&a, &v));
        EXPECT_EQ(a.count, 0u);
        EXPECT_EQ(a.data, nullptr);
    }
    int v = 3;
    ASSERT_TRUE(GrowArrayAppend(&a, &v));
    EXPECT_EQ(a.count, 1u);
    EXPECT_EQ(a.capacity, 50u);
    GrowArrayFree(&a);
}

TEST(GrowArray, FailedGrowthLeavesArrayUnchanged)
{
    GrowArray a;
    ASSERT_TRUE(GrowArrayInit(&a, sizeof(int)));
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(GrowArrayAppend(&a, &i));
    // The old block must stay in use when growth fails, so its address is compared as well as its
    // contents.
    void* before = a.data;
    {
        FailingAllocator fail;
        int v = 50;
        EXPECT_FALSE(GrowArrayAppend(&a, &v));
    }
    EXPECT_EQ(a.data, before);
    EXPECT_EQ(a.count, 50u);
    EXPECT_EQ(a.capacity, 50u);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(GrowArrayItems<int>(a)[i], i);
    GrowArrayFree(&a);
}

// top is the index of the last element, -1 when empty. 120 pushes end at 119 with capacity 200.
TEST(GrowStack, PopsInReverseOrderAcrossGrowth)
{
    GrowStack s;
    ASSERT_TRUE(GrowStackInit(&s, sizeof(int)));
    EXPECT_EQ(s.top, -1);
    int out = -1;
    EXPECT_FALSE(GrowStackPop(&s, &out));
    for (int i = 0; i < 120; ++i) ASSERT_TRUE(GrowStackPush(&s, &i));
    EXPECT_EQ(s.top, 119);
    EXPECT_EQ(s.capacity, 200u);
    for (int i = 119; i >= 0; --i) {
        ASSERT_TRUE(GrowStackPop(&s, &out));
        ASSERT_EQ(out, i);
    }
    EXPECT_FALSE(GrowStackPop(&s, &out));
    GrowStackFree(&s);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.capacity, 0u);
    EXPECT_EQ(s.top, -1);
}

TEST(GrowStack, PushAfterFailedInitOrFailedGrowthLeavesStackUnchanged)
{
    GrowStack s;
    {
        FailingAllocator fail;
        EXPECT_FALSE(GrowStackInit(&s, sizeof(int)));
        EXPECT_EQ(s.capacity, 0u);
        int v = 1;
        EXPECT_FALSE(GrowStackPush(&s, &v));
        EXPECT_EQ(s.top, -1);
        EXPECT_FALSE(GrowStackPop(&s, &v));
    }
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(GrowStackPush(&s, &i));
    {
        FailingAllocator fail;
        int v = 50;
        EXPECT_FALSE(GrowStackPush(&s, &v));
    }
    EXPECT_EQ(s.top, 49);
    int out = -1;
    // The rejected 50 left no trace: the next pop gives 49.
    ASSERT_TRUE(GrowStackPop(&s, &out));
    EXPECT_EQ(out, 49);
    GrowStackFree(&s);
}

}  // namespace
}  // namespace pyxora
