// pyx-host: an example host of libpyxora. It loads the library, starts the reader with every
// decoder on and prints each decoded text on its own line until interrupted.
//
//   pyx-host [--lib FILE] [--seconds N] [--budget] [--replay FILE...]
//
// --replay loads libpyxora-replay.so, whose fake reader shows each named PGM file once; the host
// then stops after one text per file or after a quiet spell. The decoders' time budgets, made for
// live frames, are off for the files unless --budget is given, so a file gives the same texts
// however busy the machine is. A file that cannot be read is named on stderr and left out, and the
// host exits 2 at the end.
#include <dlfcn.h>
#include <poll.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pyxora.h"

namespace {

#ifndef PYX_HOST_LIBRARY
#define PYX_HOST_LIBRARY "libpyxora.so"
#endif
#ifndef PYX_HOST_REPLAY_LIBRARY
#define PYX_HOST_REPLAY_LIBRARY "libpyxora-replay.so"
#endif

constexpr PyxHwnd kToken = 1;
constexpr int kQuietMs = 3000;

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
}

struct Api {
    decltype(&GetAppHandle) get_app_handle;
    decltype(&StartDevice) start_device;
    decltype(&ReleaseDevice) release_device;
    decltype(&setQRable) set_qr;
    decltype(&setDMable) set_dm;
    decltype(&setHXable) set_hx;
    decltype(&setBarcode) set_linear;
    decltype(&PyxGetMessage) get_message;
    decltype(&PyxMessageFd) message_fd;
    decltype(&PyxFreeText) free_text;
    decltype(&PyxSetNoticeHandler) set_notice_handler;
};

template<typename T>
bool Bind(void* lib, const char* name, T* out)
{
    *out = reinterpret_cast<T>(dlsym(lib, name));
    if (*out == nullptr) std::fprintf(stderr, "pyx-host: %s missing in the library\n", name);
    return *out != nullptr;
}

bool BindAll(void* lib, Api* api)
{
    bool ok = true;  // bind every name, so each missing one is reported
    ok = Bind(lib, "GetAppHandle", &api->get_app_handle) && ok;
    ok = Bind(lib, "StartDevice", &api->start_device) && ok;
    ok = Bind(lib, "ReleaseDevice", &api->release_device) && ok;
    ok = Bind(lib, "setQRable", &api->set_qr) && ok;
    ok = Bind(lib, "setDMable", &api->set_dm) && ok;
    ok = Bind(lib, "setHXable", &api->set_hx) && ok;
    ok = Bind(lib, "setBarcode", &api->set_linear) && ok;
    ok = Bind(lib, "PyxGetMessage", &api->get_message) && ok;
    ok = Bind(lib, "PyxMessageFd", &api->message_fd) && ok;
    ok = Bind(lib, "PyxFreeText", &api->free_text) && ok;
    ok = Bind(lib, "PyxSetNoticeHandler", &api->set_notice_handler) && ok;
    return ok;
}

void OnNotice(PyxHwnd, const char* text, void*)
{
    std::fprintf(stderr, "pyx-host: notice: %s\n", text);
}

// One line per text: backslash, TAB, LF and CR escaped, other control bytes as \xHH.
void PrintText(const char* text, long length)
{
    std::string line;
    for (long i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                line += hex;
            } else {
                line += static_cast<char>(c);
            }
        }
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Handles one message; returns true for a decoded text.
bool Handle(const Api& api, const PyxMsg& msg)
{
    if (msg.message == PYX_DECODE_NOTIFY) {
        const char* text = reinterpret_cast<const char*>(msg.wParam);
        PrintText(text == nullptr ? "" : text, text == nullptr ? 0 : static_cast<long>(msg.lParam));
        api.free_text(reinterpret_cast<void*>(msg.wParam));
        return true;
    }
    if (msg.message == PYX_DEVICE_MISSING) std::fprintf(stderr, "pyx-host: message 0x7C (reader missing)\n");
    return false;
}

int Usage()
{
    std::fprintf(stderr, "usage: pyx-host [--lib FILE] [--seconds N] [--budget] [--replay FILE...]\n");
    return 2;
}

// True when `path` holds a binary PGM the replay library shows: "P5", width and height of 1 to
// 20000, a maximum value of 1 to 255, and every sample present.
bool ReadablePgm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char magic[2] = {};
    if (!in.read(magic, 2) || magic[0] != 'P' || magic[1] != '5') return false;
    long fields[3] = {};
    for (long& field : fields) {
        for (int c = in.peek(); c == '#' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = in.peek()) {
            if (c == '#') {
                std::string comment;
                std::getline(in, comment);
            } else {
                in.get();
            }
        }
        if (!(in >> field)) return false;
    }
    const long width = fields[0], height = fields[1], maxval = fields[2];
    if (width <= 0 || height <= 0 || width > 20000 || height > 20000 || maxval <= 0 || maxval > 255) return false;
    in.get();
    const std::streamoff start = in.tellg();
    in.seekg(0, std::ios::end);
    return start >= 0 && in.tellg() - start >= static_cast<std::streamoff>(width) * height;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string lib_path;
    std::vector<std::string> replay;
    bool replaying = false;
    bool budget = false;
    long seconds = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (replaying) {
            replay.push_back(arg);
        } else if (arg == "--replay") {
            replaying = true;
        } else if (arg == "--budget") {
            budget = true;
        } else if (arg == "--lib" && i + 1 < argc) {
            lib_path = argv[++i];
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::strtol(argv[++i], nullptr, 10);
        } else {
            return Usage();
        }
    }
    bool unreadable = false;
    if (replaying) {
        if (replay.empty()) return Usage();
        std::vector<std::string> readable;
        for (const std::string& f : replay) {
            if (ReadablePgm(f)) {
                readable.push_back(f);
            } else {
                std::fprintf(stderr, "pyx-host: cannot read %s\n", f.c_str());
                unreadable = true;
            }
        }
        replay = readable;
        std::string list;
        for (const std::string& f : replay) list += (list.empty() ? "" : ":") + f;
        setenv("PYXORA_REPLAY", list.c_str(), 1);
        if (!budget) setenv("PYXORA_REPLAY_BUDGETS", "off", 1);
    }
    if (lib_path.empty()) lib_path = replaying ? PYX_HOST_REPLAY_LIBRARY : PYX_HOST_LIBRARY;

    void* lib = dlopen(lib_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "pyx-host: cannot load %s: %s\n", lib_path.c_str(), dlerror());
        return 1;
    }
    Api api{};
    if (!BindAll(lib, &api)) {
        dlclose(lib);
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    api.set_notice_handler(OnNotice, nullptr);
    api.get_app_handle(kToken);
    api.set_qr(1);
    api.set_dm(1);
    api.set_hx(1);
    api.set_linear(1);
    const int started = api.start_device();
    std::fprintf(stderr, "pyx-host: StartDevice = %d\n", started);

    PyxMsg msg;
    if (started != 0) {
        const int fd = api.message_fd(kToken);
        std::size_t texts = 0;
        const auto begin = std::chrono::steady_clock::now();
        auto last = begin;
        while (g_stop == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (seconds >= 0 && now - begin >= std::chrono::seconds(seconds)) break;
            if (replaying && (texts >= replay.size() || now - last >= std::chrono::milliseconds(kQuietMs))) break;
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, fd >= 0 ? 1 : 0, 100);
            while (api.get_message(kToken, &msg, 0) == 1) {
                if (Handle(api, msg)) {
                    ++texts;
                    last = std::chrono::steady_clock::now();
                }
            }
        }
    }
    api.release_device();
    while (api.get_message(kToken, &msg, 0) == 1) Handle(api, msg);
    api.set_notice_handler(nullptr, nullptr);
    dlclose(lib);
    if (started == 0) return 1;
    return unreadable ? 2 : 0;
}
