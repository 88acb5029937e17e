// zint as the reference encoder for the Han Xin matrix tests (zint 2.11.1, the Debian package).
#pragma once

#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reader/synth/synth_image.h"

namespace hxtest {

// Quotes `s` for /bin/sh.
inline std::string ShellQuote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// A Han Xin symbol from zint: level 1..4 as zint counts them, mask 0..3; `extra` is passed as is.
inline synth::Modules ZintHanXin(int version, int level, int mask, const std::string& extra)
{
    return synth::ZintDump("-b HANXIN --vers=" + std::to_string(version) + " --secure=" + std::to_string(level) +
                           " --mask=" + std::to_string(mask) + " " + extra);
}

// UTF-8 to GB 18030, the bytes zint encodes for text given without an ECI.
inline std::string ToGb18030(const std::string& utf8)
{
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string in = utf8;
    std::string out(in.size() * 4 + 16, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size();
    size_t ol = out.size();
    const size_t rc = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return {};
    out.resize(out.size() - ol);
    return out;
}

}  // namespace hxtest
