#include "host.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace pyxora {

MessageHub::Queue::~Queue()
{
    for (const PyxMsg& m : messages) {
        if (m.message == kDecodeNotifyMessage && m.wParam != 0) std::free(reinterpret_cast<void*>(m.wParam));
    }
    if (fd >= 0) ::close(fd);
}

MessageHub::~MessageHub() = default;

MessageHub::Queue& MessageHub::QueueFor(PyxHwnd hwnd)
{
    const auto it = queues_.find(hwnd);
    if (it != queues_.end()) return *it->second;
    // Made before it goes into the map, so a failed allocation leaves no empty slot behind.
    auto q = std::make_unique<Queue>();
    q->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return *queues_.emplace(hwnd, std::move(q)).first->second;
}

void MessageHub::Signal(Queue& q)
{
    if (q.fd < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(q.fd, &one, sizeof one);
}

void MessageHub::Unsignal(Queue& q)
{
    if (q.fd < 0) return;
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(q.fd, &count, sizeof count);
}

bool MessageHub::Post(PyxHwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (hwnd == 0) return false;
    // Posts come from the capture thread, where an escaping exception would end the process: a post
    // that cannot be queued (out of memory) is dropped like one to a full queue.
    try {
        std::lock_guard lock(mutex_);
        Queue& q = QueueFor(hwnd);
        if (q.messages.size() >= kQueueLimit) return false;
        q.messages.push_back(PyxMsg{hwnd, message, wparam, lparam});
        // Every post counts, so the descriptor turns readable again even after a host read it empty.
        Signal(q);
    } catch (...) {
        return false;
    }
    cv_.notify_all();
    return true;
}

int32_t MessageHub::Get(PyxHwnd hwnd, PyxMsg* msg, int32_t timeout_ms)
{
    if (msg == nullptr || hwnd == 0 || timeout_ms < -1) return kPyxBadArgument;
    std::unique_lock lock(mutex_);
    Queue& q = QueueFor(hwnd);
    const auto ready = [&q] { return !q.messages.empty(); };
    if (timeout_ms == -1) {
        cv_.wait(lock, ready);
    } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
        return 0;
    }
    *msg = q.messages.front();
    q.messages.pop_front();
    if (q.messages.empty()) Unsignal(q);
    return 1;
}

int32_t MessageHub::Fd(PyxHwnd hwnd)
{
    if (hwnd == 0) return -1;
    std::lock_guard lock(mutex_);
    return QueueFor(hwnd).fd;
}

std::size_t MessageHub::Pending(PyxHwnd hwnd)
{
    std::lock_guard lock(mutex_);
    const auto it = queues_.find(hwnd);
    return it == queues_.end() ? 0 : it->second->messages.size();
}

void NoticeRelay::SetHandler(NoticeFn fn, void* user)
{
    std::lock_guard lock(mutex_);
    fn_ = fn;
    user_ = user;
}

void NoticeRelay::Notice(PyxHwnd owner, const char* utf8_text)
{
    NoticeFn fn;
    void* user;
    {
        std::lock_guard lock(mutex_);
        fn = fn_;
        user = user_;
    }
    if (fn != nullptr) {
        fn(owner, utf8_text, user);
    } else {
        std::fprintf(stderr, "pyxora: %s\n", utf8_text);
    }
}

}  // namespace pyxora
