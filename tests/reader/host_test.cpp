/*
 * Tests the two channels towards a host: messages queued per token, and notices passed to a
 * handler. MessageHub is driven through Post and Get together with the descriptor from Fd, which
 * turns readable on a post and quiet once Get has emptied that token's queue. A Get timeout of 0
 * polls, and -1 waits until something is posted, which a second thread does here. NoticeRelay is
 * tried first with a handler and its user pointer, then without one, when the text goes to stderr.
 */
#include "host.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace pyxora {
namespace {

bool Readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    // A zero timeout makes this a pure check: it returns at once and leaves the descriptor's
    // counter as it was.
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

char* Text(const char* s)
{
    // The text needs its own heap block, terminator included, because ownership passes to the hub
    // when the pointer is posted as wParam.
    char* t = static_cast<char*>(std::malloc(std::strlen(s) + 1));
    std::strcpy(t, s);
    return t;
}

TEST(MessageHubTest, QueuesPerTokenInOrderWithDescriptor)
{
    MessageHub hub;
    const int fd = hub.Fd(7);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(Readable(fd));
    EXPECT_TRUE(hub.Post(7, 0x7C, 0, 0));
    EXPECT_TRUE(hub.Post(8, 0x7C, 1, 1));
    EXPECT_TRUE(hub.Post(7, 0x7C, 2, 2));
    EXPECT_TRUE(Readable(fd));

    PyxMsg m{};
    ASSERT_EQ(hub.Get(7, &m, 0), 1);
    EXPECT_EQ(m.hwnd, 7);
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_TRUE(Readable(fd));  // one left
    ASSERT_EQ(hub.Get(7, &m, 0), 1);
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_FALSE(Readable(fd));
    EXPECT_EQ(hub.Get(7, &m, 0), 0);
    // A bounded wait that runs out gives the same 0 as an empty poll, not an error.
    EXPECT_EQ(hub.Get(7, &m, 20), 0);
    EXPECT_EQ(hub.Pending(8), 1u);
    EXPECT_NE(hub.Fd(8), fd);

    // A host that reads the descriptor itself (the usual eventfd habit) still hears of the next post.
    EXPECT_TRUE(hub.Post(7, 0x7C, 3, 3));
    uint64_t count = 0;
    ASSERT_EQ(::read(fd, &count, sizeof count), static_cast<ssize_t>(sizeof count));
    EXPECT_FALSE(Readable(fd));
    EXPECT_TRUE(hub.Post(7, 0x7C, 4, 4));
    EXPECT_TRUE(Readable(fd));
    // The direct read took only the signal, so messages 3 and 4 are both still queued and it takes
    // two calls to reach 4.
    ASSERT_EQ(hub.Get(7, &m, 0), 1);
    ASSERT_EQ(hub.Get(7, &m, 0), 1);
    EXPECT_EQ(m.wParam, 4u);
    EXPECT_FALSE(Readable(fd));
}

TEST(MessageHubTest, BadArgumentsAndTokenZero)
{
    MessageHub hub;
    PyxMsg m{};
    EXPECT_EQ(hub.Get(1, nullptr, 0), -5);
    EXPECT_EQ(hub.Get(0, &m, 0), -5);
    // -1 is the wait-forever value, so -2 is the first timeout to be refused.
    EXPECT_EQ(hub.Get(1, &m, -2), -5);
    EXPECT_EQ(hub.Fd(0), -1);
    EXPECT_FALSE(hub.Post(0, 0x7C, 0, 0));
}

TEST(MessageHubTest, WaitForeverWakesOnPost)
{
    MessageHub hub;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        hub.Post(3, 0x7C, 0, 0);
    });
    PyxMsg m{};
    EXPECT_EQ(hub.Get(3, &m, -1), 1);
    EXPECT_EQ(m.message, 0x7Cu);
    poster.join();
}

TEST(MessageHubTest, BoundedQueueAndTextsFreedAtTheEnd)
{
    // Texts left in the queue are freed with the hub (the leak checker of the sanitizer run sees it).
    auto hub = std::make_unique<MessageHub>();
    for (std::size_t i = 0; i < kQueueLimit; ++i) ASSERT_TRUE(hub->Post(5, 0x7C, 0, 0));
    EXPECT_FALSE(hub->Post(5, 0x7C, 0, 0));
    PyxMsg m{};
    // Taking one message out frees exactly the slot that the next post needs.
    ASSERT_EQ(hub->Get(5, &m, 0), 1);
    EXPECT_TRUE(hub->Post(5, 0x7B, reinterpret_cast<uintptr_t>(Text("left behind")), 11));
    // Token 6 has a queue of its own, so the full queue of token 5 does not block it.
    EXPECT_TRUE(hub->Post(6, 0x7B, reinterpret_cast<uintptr_t>(Text("other token")), 11));
    hub.reset();
}

TEST(NoticeRelayTest, HandlerGetsOwnerAndText)
{
    NoticeRelay relay;
    struct Seen {
        PyxHwnd owner = 0;
        std::string text;
    } seen;
    relay.SetHandler(
        [](PyxHwnd owner, const char* text, void* user) {
            auto* s = static_cast<Seen*>(user);
            s->owner = owner;
            s->text = text;
        },
        &seen);
    relay.Notice(42, "设备已启动!");
    EXPECT_EQ(seen.owner, 42);
    EXPECT_EQ(seen.text, "设备已启动!");

    relay.SetHandler(nullptr, nullptr);
    ::testing::internal::CaptureStderr();
    relay.Notice(0, "设备初始化失败!");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("设备初始化失败!\n"), std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

}  // namespace
}  // namespace pyxora
