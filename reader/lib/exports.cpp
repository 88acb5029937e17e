// The library's C face: every export forwards to one process-wide ReaderLibrary and lets no C++
// exception through.
#include <cstdlib>
#include <memory>

#include "host.h"
#include "library.h"
#include "lib/process.h"
#include "pyxora.h"

namespace pyxora {
namespace {

// Members are built in declaration order, so the hub and the relay exist when MakeProcessPlatform
// takes them. The platform shares their ownership.
struct Process {
    std::shared_ptr<MessageHub> hub = std::make_shared<MessageHub>();
    std::shared_ptr<NoticeRelay> relay = std::make_shared<NoticeRelay>();
    // Declared last: destroyed first, so the capture thread is gone before the hub frees its queues.
    std::unique_ptr<ReaderLibrary> library = std::make_unique<ReaderLibrary>(MakeProcessPlatform(hub, relay));
};

// Built on the first call that needs it. If construction throws, the static stays unset and the
// next call tries again, so callers reach this from inside Guard.
Process& TheProcess()
{
    static Process process;
    return process;
}

// The type of `fallback` sets the return type, which is why callers spell it out, as in
// int32_t{-1}. The fallback is returned for whatever exception f throws.
template<typename F, typename R>
R Guard(F&& f, R fallback) noexcept
{
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}

// Chosen by the missing second argument, for exports that return nothing; an exception just ends
// the call.
template<typename F>
void Guard(F&& f) noexcept
{
    try {
        f();
    } catch (...) {
    }
}

}  // namespace
}  // namespace pyxora

using pyxora::Guard;
using pyxora::TheProcess;

extern "C" {

// The fallback equals the normal result, so the caller cannot tell the two apart.
PYX_API PyxHwnd GetAppHandle(PyxHwnd hwnd)
{
    return Guard([&] { return TheProcess().library->GetAppHandle(hwnd); }, hwnd);
}
// An exception gives the same -1 as a search that finds no reader.
PYX_API int32_t GetDevice(void)
{
    return Guard([] { return TheProcess().library->GetDevice(); }, int32_t{-1});
}
PYX_API uint8_t StartDevice(void)
{
    return Guard([] { return TheProcess().library->StartDevice(); }, uint8_t{0});
}
PYX_API void ReleaseDevice(void)
{
    Guard([] { TheProcess().library->ReleaseDevice(); });
}
PYX_API void ReleaseLostDevice(void)
{
    Guard([] { TheProcess().library->ReleaseLostDevice(); });
}
PYX_API int32_t SetLed(int32_t on)
{
    return Guard([&] { return TheProcess().library->SetLed(on); }, int32_t{pyxora::kRegNoInterface});
}
PYX_API int32_t SetBeep(int32_t on)
{
    return Guard([&] { return TheProcess().library->SetBeep(on); }, int32_t{pyxora::kRegNoInterface});
}
PYX_API void SoundLong(void)
{
    Guard([] { TheProcess().library->SoundLong(); });
}
PYX_API int32_t setQRable(int32_t on)
{
    return Guard([&] { return TheProcess().library->setQRable(on); }, int32_t{0});
}
PYX_API int32_t setDMable(int32_t on)
{
    return Guard([&] { return TheProcess().library->setDMable(on); }, int32_t{0});
}
PYX_API int32_t setHXable(int32_t on)
{
    return Guard([&] { return TheProcess().library->setHXable(on); }, int32_t{0});
}
PYX_API int32_t setBarcode(int32_t on)
{
    return Guard([&] { return TheProcess().library->setBarcode(on); }, int32_t{0});
}
PYX_API int32_t SetBeepTime(int32_t ms)
{
    return Guard([&] { return TheProcess().library->SetBeepTime(ms); }, ms);
}
PYX_API int32_t SetDeodeTime(int32_t ms)
{
    return Guard([&] { return TheProcess().library->SetDeodeTime(ms); }, ms);
}
PYX_API void GetDecodeString(char* buffer)
{
    Guard([&] { TheProcess().library->GetDecodeString(buffer); });
}
// Goes to the hub directly and takes no lock of the library, so one thread can wait here while
// another starts or releases the device.
PYX_API int32_t PyxGetMessage(PyxHwnd hwnd, PyxMsg* msg, int32_t timeout_ms)
{
    return Guard([&] { return TheProcess().hub->Get(hwnd, msg, timeout_ms); }, int32_t{pyxora::kPyxBadArgument});
}
PYX_API int32_t PyxMessageFd(PyxHwnd hwnd)
{
    return Guard([&] { return TheProcess().hub->Fd(hwnd); }, int32_t{-1});
}
// Pairs with the std::free that the hub uses for texts still queued. It needs no Process, and null
// is accepted.
PYX_API void PyxFreeText(void* text)
{
    std::free(text);
}
// A null fn brings back the relay's output to stderr.
PYX_API void PyxSetNoticeHandler(PyxNoticeFn fn, void* user)
{
    Guard([&] { TheProcess().relay->SetHandler(fn, user); });
}

}  // extern "C"
