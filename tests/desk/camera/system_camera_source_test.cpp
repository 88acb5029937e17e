#include "camera/camera_source.h"

#include <gtest/gtest.h>

namespace {

// The system source must refuse indexes it does not have and never crash, with or without cameras
// (test machines usually have none).
TEST(SystemCameraSource, RefusesIndexesOutsideTheDeviceList)
{
    auto source = makeSystemCameraSource();
    ASSERT_NE(source, nullptr);
    const int count = static_cast<int>(source->devices().size());
    for (int index : {-1, count, count + 5}) {
        EXPECT_FALSE(source->start(index)) << index;
        EXPECT_FALSE(source->isActive());
        EXPECT_EQ(source->currentIndex(), -1);
    }
    source->stop();
    source->stop();
    EXPECT_FALSE(source->isActive());
    EXPECT_TRUE(source->lastFrame().isNull());
}

}  // namespace
