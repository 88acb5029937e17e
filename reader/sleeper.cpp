/*
 * Provides sleeps that another thread can cut short: Raise sets a flag under the mutex and wakes
 * the waiters, and WaitFor returns at once if the flag is already set.
 */
#include <algorithm>
#include <chrono>

#include "platform.h"

namespace pyxora {

void Interrupt::Raise()
{
    {
        std::lock_guard lock(mutex_);
        raised_ = true;
    }
    cv_.notify_all();
}

bool Interrupt::Raised() const
{
    std::lock_guard lock(mutex_);
    return raised_;
}

void Interrupt::WaitFor(int64_t ms)
{
    if (ms <= 0) return;
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return raised_; });
}

void RealSleeper::Sleep(int32_t ms, Interrupt& interrupt)
{
    interrupt.WaitFor(std::max<int32_t>(ms, 0));
}

}  // namespace pyxora
