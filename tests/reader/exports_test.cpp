// The C exports as a host sees them, through the replay build of the library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "pyxora.h"

namespace {

// Holds the dlopen handle and resolves exports by name. It has no destructor, so the test closes
// the handle itself once the last call through it is done.
struct Library {
    void* handle = nullptr;
    template<typename T>
    T Get(const char* name)
    {
        // A missing symbol is recorded with EXPECT and comes back as null, so all lookups run and
        // report; the HasFailure check after them stops the test before a null pointer is called.
        void* p = dlsym(handle, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<T>(p);
    }
};

struct NoticeLog {
    std::string texts;
    void (*release)() = nullptr;
};

void OnNotice(PyxHwnd, const char* text, void* user)
{
    auto* log = static_cast<NoticeLog*>(user);
    log->texts += text;
    log->texts += "\n";
    if (log->release != nullptr) log->release();  // calling back must not deadlock
}

TEST(ExportsTest, HostPathOnTheReplayReader)
{
    const std::string hello = std::string(TALLYO_TEST_DATA_DIR) + "/dm/hello.pgm";
    // The two paths are joined by a colon, so the same symbol is queued twice. The variable is set
    // before dlopen, so the library can find it at any later point.
    setenv("PYXORA_REPLAY", (hello + ":" + hello).c_str(), 1);
    Library lib{dlopen(PYXORA_REPLAY_LIBRARY, RTLD_NOW | RTLD_LOCAL)};
    ASSERT_NE(lib.handle, nullptr) << dlerror();

    auto get_app_handle = lib.Get<decltype(&GetAppHandle)>("GetAppHandle");
    auto start = lib.Get<decltype(&StartDevice)>("StartDevice");
    auto release = lib.Get<decltype(&ReleaseDevice)>("ReleaseDevice");
    auto set_led = lib.Get<decltype(&SetLed)>("SetLed");
    auto set_dm = lib.Get<decltype(&setDMable)>("setDMable");
    auto get_string = lib.Get<decltype(&GetDecodeString)>("GetDecodeString");
    auto get_message = lib.Get<decltype(&PyxGetMessage)>("PyxGetMessage");
    auto message_fd = lib.Get<decltype(&PyxMessageFd)>("PyxMessageFd");
    auto free_text = lib.Get<decltype(&PyxFreeText)>("PyxFreeText");
    auto set_handler = lib.Get<decltype(&PyxSetNoticeHandler)>("PyxSetNoticeHandler");
    ASSERT_FALSE(::testing::Test::HasFailure());

    // Bad input does nothing harmful.
    PyxMsg msg{};
    get_string(nullptr);
    free_text(nullptr);
    EXPECT_EQ(get_message(5, nullptr, 0), -5);
    EXPECT_EQ(get_message(0, &msg, 0), -5);
    EXPECT_EQ(message_fd(0), -1);
    EXPECT_EQ(set_led(1), 6);
    release();

    NoticeLog log;
    set_handler(OnNotice, &log);
    EXPECT_EQ(get_app_handle(5), 5);
    set_dm(1);
    ASSERT_EQ(start(), 1);

    const int fd = message_fd(5);
    ASSERT_GE(fd, 0);
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 60000), 1);
    ASSERT_EQ(get_message(5, &msg, 0), 1);
    EXPECT_EQ(msg.hwnd, 5);
    EXPECT_EQ(msg.message, 0x7Bu);
    ASSERT_NE(msg.wParam, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(msg.wParam)), "Hello DataMatrix");
    // lParam is the text length without the NUL: 5 + 1 + 10 = 16.
    EXPECT_EQ(msg.lParam, 16);
    // The message's text is freed before GetDecodeString runs, so the comparison below also shows
    // that the library's answer does not depend on this buffer.
    free_text(reinterpret_cast<void*>(msg.wParam));
    char buf[2000];
    get_string(buf);
    EXPECT_STREQ(buf, "Hello DataMatrix");

    // A handler that releases from inside the "already started" notice.
    log.release = release;
    // The handler calls ReleaseDevice inside this call, yet it still returns 1; SetLed then gives
    // 6, as it did before the first start.
    EXPECT_EQ(start(), 1);
    // The log has been filling since the handler was set, so an exact match also proves that the
    // first start sent no notice.
    EXPECT_EQ(log.texts, "设备已启动!\n");
    EXPECT_EQ(set_led(1), 6);
    // `log` lives on this stack frame, so the handler is taken out before the pointer can dangle.
    set_handler(nullptr, nullptr);

    // The second symbol may still sit in the queue: unloading frees it.
    dlclose(lib.handle);
    unsetenv("PYXORA_REPLAY");
}

}  // namespace
