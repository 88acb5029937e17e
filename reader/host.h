// The host side of the library: one message queue per token and the notice handler.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform.h"

namespace pyxora {

inline constexpr uint32_t kDecodeNotifyMessage = PYX_DECODE_NOTIFY;
inline constexpr uint32_t kDeviceMissingMessage = PYX_DEVICE_MISSING;
inline constexpr std::size_t kQueueLimit = 10000;

inline constexpr int32_t kPyxBadArgument = -5;

// Message queues keyed by token. Each queue has an eventfd that is readable while the queue holds
// messages. Texts of 0x7B messages still queued when the hub goes away are freed.
class MessageHub : public HostChannel {
public:
    MessageHub() = default;
    MessageHub(const MessageHub&) = delete;
    MessageHub& operator=(const MessageHub&) = delete;
    ~MessageHub() override;

    bool Post(PyxHwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) override;
    // 1 taken, 0 none within the timeout (-1 waits forever), kPyxBadArgument for a null message,
    // token 0 or a timeout below -1.
    int32_t Get(PyxHwnd hwnd, PyxMsg* msg, int32_t timeout_ms);
    // The queue's eventfd; -1 for token 0 or when none could be made.
    int32_t Fd(PyxHwnd hwnd);
    std::size_t Pending(PyxHwnd hwnd);

private:
    struct Queue {
        Queue() = default;
        Queue(const Queue&) = delete;
        Queue& operator=(const Queue&) = delete;
        ~Queue();
        std::deque<PyxMsg> messages;
        int fd = -1;
    };
    Queue& QueueFor(PyxHwnd hwnd);  // mutex_ held
    static void Signal(Queue& q);
    static void Unsignal(Queue& q);

    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<PyxHwnd, std::unique_ptr<Queue>> queues_;
};

using NoticeFn = PyxNoticeFn;

// Hands notices to the host's handler, or writes one line to stderr when none is set. The handler
// is called on the notifying thread with no lock held.
class NoticeRelay : public NoticeSink {
public:
    void SetHandler(NoticeFn fn, void* user);
    void Notice(PyxHwnd owner, const char* utf8_text) override;

private:
    std::mutex mutex_;
    NoticeFn fn_ = nullptr;
    void* user_ = nullptr;
};

}  // namespace pyxora
