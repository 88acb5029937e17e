/*
 * Turns the texts of QR, DataMatrix and linear symbols into UTF-8 so that they can be compared
 * byte for byte. The QR and DataMatrix functions strip the symbology prefix, undo the escapes and
 * cut the data into stretches that share one ECI. ConvertStretch then converts a stretch with
 * iconv under the name from EciCharset, and falls back to guessing when that fails. The guess
 * works on whole stretches, so a stretch must be complete before it is converted. The single-form
 * functions return the first entry of their list-returning counterparts, which therefore must not
 * return an empty list.
 */
#include "text_norm.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <vector>

#include "decode/module.h"

namespace corpus {

bool IsValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes the lead byte asks for, cp the code point built
        // from the payload bits. Lead bytes C0, C1 and F5 upwards match no branch, since they
        // could only start overlong forms or values past the Unicode range.
        std::size_t n = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // i + n is the index of the last continuation byte: E3 81 at the end of a text has i = 0,
        // n = 2 and size 2, so it is rejected before s[i + k] reads past the end.
        if (i + n >= s.size()) return false;  // sequence cut off
        for (std::size_t k = 1; k <= n; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

std::string Latin1ToUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            // The top two bits go into the lead byte and the low six into the second: E9 becomes
            // C3 A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::optional<std::string> ToUtf8(std::string_view bytes, const char* from)
{
    if (from == nullptr) return std::nullopt;
    iconv_t cd = iconv_open("UTF-8", from);
    // A set that this iconv does not know gives the same empty result as invalid bytes, so
    // ConvertStretch guesses in both cases.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // iconv takes a non-const input pointer, hence the copy.
    std::string in(bytes);
    std::vector<char> out(in.size() * 4 + 16);
    char* ip = in.data();
    std::size_t il = in.size();
    char* op = out.data();
    std::size_t ol = out.size();
    bool ok = true;
    while (il > 0) {
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                // resize may move the buffer, so the write position is kept as an offset and op is
                // rebuilt from it. iconv has already advanced ip and il past what it converted,
                // and the next call resumes there.
                const std::size_t used = static_cast<std::size_t>(op - out.data());
                out.resize(out.size() * 2);
                op = out.data() + used;
                ol = out.size() - used;
                continue;
            }
            ok = false;  // EILSEQ or EINVAL: not a text of this character set
            break;
        }
    }
    // A call without input writes out whatever the conversion state still holds; leaving it out
    // could lose the end of a text in a stateful character set.
    if (ok && iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<std::size_t>(-1)) ok = false;
    iconv_close(cd);
    if (!ok) return std::nullopt;
    return std::string(out.data(), static_cast<std::size_t>(op - out.data()));
}

const char* EciCharset(int eci)
{
    // Designators without a case, such as 14 or 899, give null, which ToUtf8 turns into "no
    // conversion".
    switch (eci) {
    case 0:
    case 2:
        return "CP437";
    case 1:
    case 3:
        return "ISO-8859-1";
    case 4:
        return "ISO-8859-2";
    case 5:
        return "ISO-8859-3";
    case 6:
        return "ISO-8859-4";
    case 7:
        return "ISO-8859-5";
    case 8:
        return "ISO-8859-6";
    case 9:
        return "ISO-8859-7";
    case 10:
        return "ISO-8859-8";
    case 11:
        return "ISO-8859-9";
    case 12:
        return "ISO-8859-10";
    case 13:
        return "ISO-8859-11";
    case 15:
        return "ISO-8859-13";
    case 16:
        return "ISO-8859-14";
    case 17:
        return "ISO-8859-15";
    case 18:
        return "ISO-8859-16";
    case 20:
        return "CP932";
    case 21:
        return "CP1250";
    case 22:
        return "CP1251";
    case 23:
        return "CP1252";
    case 24:
        return "CP1256";
    case 25:
        return "UTF-16BE";
    case 26:
        return "UTF-8";
    case 27:
    case 170:
        return "US-ASCII";
    case 28:
        return "BIG5";
    case 29:
        return "GB2312";
    case 30:
        return "EUC-KR";
    case 31:
        return "GBK";
    case 32:
        return "GB18030";
    case 33:
        return "UTF-16LE";
    case 34:
        return "UTF-32BE";
    case 35:
        return "UTF-32LE";
    default:
        return nullptr;
    }
}

// CP932 is the Shift JIS that keeps 0x5C and 0x7E as backslash and tilde.
std::string GuessToUtf8(std::string_view bytes)
{
    return GuessForms(bytes).front();
}

std::vector<std::string> GuessForms(std::string_view bytes)
{
    std::vector<std::string> forms;
    // UTF-8 comes first because its multi-byte sequences can also pass as Shift JIS or GB 2312.
    if (IsValidUtf8(bytes)) return {std::string(bytes)};
    if (auto s = ToUtf8(bytes, "CP932")) forms.push_back(*s);
    if (auto s = ToUtf8(bytes, "GB2312")) forms.push_back(*s);
    // Latin-1 accepts every byte, so the list is never empty and front() in the callers is valid.
    if (forms.empty()) forms.push_back(Latin1ToUtf8(bytes));
    return forms;
}

namespace {

bool Digits(std::string_view s, std::size_t at, std::size_t n)
{
    // Lets callers pass an offset at or past the end of the text without a check of their own.
    if (at + n > s.size()) return false;
    for (std::size_t i = at; i < at + n; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

int Number(std::string_view s, std::size_t at, std::size_t n)
{
    // The range must have passed Digits first; six digits reach 999999 at most, which fits an int.
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

// An application indicator written with "%3d": up to three characters, leading blanks.
std::string Trimmed(std::string_view s)
{
    std::size_t a = 0;
    while (a < s.size() && s[a] == ' ') ++a;
    return std::string(s.substr(a));
}

// An ECI prefix starting at `at` ("]Q2\eeeeee", "]Q4\eeeeee" or "]Q6" ai "\eeeeee"): its length, the
// designator and the application indicator it carries; 0 when there is none.
std::size_t EciPrefixAt(std::string_view s, std::size_t at, int* eci, std::string* ai)
{
    // `at` must not exceed the size, or substr throws. The outputs are written only on a match,
    // and `ai` only for "]Q6".
    if (s.substr(at, 2) != "]Q" || at + 3 > s.size()) return 0;
    const char m = s[at + 2];
    if ((m == '2' || m == '4') && at + 4 <= s.size() && s[at + 3] == '\\' && Digits(s, at + 4, 6)) {
        *eci = Number(s, at + 4, 6);
        // Three characters of identifier, the backslash and six digits.
        return 10;
    }
    if (m == '6' && at + 7 <= s.size() && s[at + 6] == '\\' && Digits(s, at + 7, 6)) {
        *ai = Trimmed(s.substr(at + 3, 3));
        *eci = Number(s, at + 7, 6);
        // As above plus the three-character indicator: "]Q6 37\000026" sets ai to "37" and eci to
        // 26.
        return 13;
    }
    return 0;
}

std::string ConvertStretch(std::string_view bytes, int eci)
{
    // Also guesses when the bytes are not valid in the set the ECI names, so a mislabelled text
    // still gives something to compare.
    if (auto s = ToUtf8(bytes, EciCharset(eci))) return *s;
    return GuessToUtf8(bytes);
}

}  // namespace

std::string NormaliseQrText(std::string_view raw)
{
    return NormaliseQrTextForms(raw).front();
}

std::vector<std::string> NormaliseQrTextForms(std::string_view raw)
{
    int eci = -1;
    std::string ai;
    std::size_t pos = 0;
    if (raw.substr(0, 3) == "]Q3") {
        pos = 3;
    } else if (raw.substr(0, 3) == "]Q5" && raw.size() >= 7 && raw[6] == ' ') {
        // The indicator fills three characters and a blank ends it: "]Q5 37 ABC" leaves "37" in ai
        // and "ABC" as data.
        ai = Trimmed(raw.substr(3, 3));
        pos = 7;
    } else if (std::size_t n = EciPrefixAt(raw, 0, &eci, &ai)) {
        pos = n;
    }
    // The indicator is part of the text, so it goes in front of the data: "37ABC".
    std::string out = ai;
    if (eci < 0) {
        // Without an ECI no escapes exist, so backslashes stay as they are.
        std::vector<std::string> forms = GuessForms(raw.substr(pos));
        for (std::string& f : forms) f = out + f;
        return forms;
    }

    // With an ECI in effect every backslash of the data is doubled, so a single one starts an escape.
    std::string stretch;
    while (pos < raw.size()) {
        int next = -1;
        std::string next_ai;
        // Tested at each position before the backslash rule. Data that merely looks like a prefix
        // has its backslash doubled, so Digits meets the second backslash and the match fails.
        if (std::size_t n = EciPrefixAt(raw, pos, &next, &next_ai)) {
            // The finished stretch is converted under the old ECI, so this must come before eci is
            // replaced.
            out += ConvertStretch(stretch, eci);
            out += next_ai;
            stretch.clear();
            eci = next;
            pos += n;
            continue;
        }
        if (raw[pos] == '\\' && pos + 1 < raw.size() && raw[pos + 1] == '\\') {
            stretch.push_back('\\');
            pos += 2;
            continue;
        }
        stretch.push_back(raw[pos]);
        ++pos;
    }
    out += ConvertStretch(stretch, eci);
    // Just one form, even for an ECI without a character set, because ConvertStretch takes the
    // first guess.
    return {out};
}

namespace {

std::string DefaultDataMatrixStretch(std::string_view bytes)
{
    // Unlike the QR guess this tries no Asian character set: C3 DE becomes two Latin-1 letters
    // here, but half-width katakana in a QR text.
    return IsValidUtf8(bytes) ? std::string(bytes) : Latin1ToUtf8(bytes);
}

}  // namespace

std::string NormaliseDataMatrixText(std::string_view raw)
{
    // Without the mark a backslash is plain data, so nothing is unescaped.
    if (raw.substr(0, 3) != "]d4" && raw.substr(0, 3) != "]d5") return DefaultDataMatrixStretch(raw);
    int eci = -1;
    std::string out;
    std::string stretch;
    // Closes the current stretch under the ECI in effect; it has to run before eci changes and
    // once more at the end, or the last stretch is lost.
    auto flush = [&] {
        out += eci < 0 ? DefaultDataMatrixStretch(stretch) : ConvertStretch(stretch, eci);
        stretch.clear();
    };
    std::size_t pos = 3;
    while (pos < raw.size()) {
        if (raw[pos] == '\\' && pos + 1 < raw.size() && raw[pos + 1] == '\\') {
            // Both backslashes are consumed together; otherwise the second, if six digits
            // followed, would be taken for the start of an ECI.
            stretch.push_back('\\');
            pos += 2;
        } else if (raw[pos] == '\\' && Digits(raw, pos + 1, 6)) {
            flush();
            eci = Number(raw, pos + 1, 6);
            // Skips the backslash and its six digits. In "]d4\000003\xB6\000007\xB6" the same byte
            // B6 is thus converted once as ISO-8859-1 and once as ISO-8859-5.
            pos += 7;
        } else {
            stretch.push_back(raw[pos]);
            ++pos;
        }
    }
    flush();
    return out;
}

std::string ExpandUpcE(std::string_view t)
{
    if (t.size() != 8 || !Digits(t, 0, 8)) return {};
    const std::string_view d = t.substr(1, 6);
    std::string body;
    // The last of the six digits tells where the zeros were left out; each branch rebuilds ten
    // digits. "01234565" has d = "123456", so the default branch gives "1234500006" and the result
    // is "012345000065".
    switch (d[5]) {
    case '0':
    case '1':
    case '2':
        body = std::string(d.substr(0, 2)) + d[5] + "0000" + std::string(d.substr(2, 3));
        break;
    case '3':
        body = std::string(d.substr(0, 3)) + "00000" + std::string(d.substr(3, 2));
        break;
    case '4':
        body = std::string(d.substr(0, 4)) + "00000" + d[4];
        break;
    default:
        body = std::string(d.substr(0, 5)) + "0000" + d[5];
        break;
    }
    // The number system and check digit are carried over unchanged; the check digit is not
    // verified.
    return t[0] + body + t[7];
}

std::string NormaliseLinearText(LinearKind kind, std::string_view text, Bytes bytes)
{
    std::string t(text);
    switch (kind) {
    case LinearKind::Code128:
        // A prefix length of 0 leaves the text whole.
        t.erase(0, pyxora::Code128PrefixLength(t.data(), t.size()));
        break;
    case LinearKind::Codabar: {
        auto start_stop = [](char c) { return (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd'); };
        // Both ends must be start or stop letters, and the size check keeps a lone "A" from
        // counting as both.
        if (t.size() >= 2 && start_stop(t.front()) && start_stop(t.back())) t = t.substr(1, t.size() - 2);
        break;
    }
    case LinearKind::UpcA:
        // A text that already has 13 digits passes unchanged, so both forms of one symbol compare
        // equal.
        if (t.size() == 12 && Digits(t, 0, 12)) t = "0" + t;
        break;
    case LinearKind::UpcE:
        // ExpandUpcE returns an empty string for anything but eight digits, which leaves an
        // already expanded text alone.
        if (std::string e = ExpandUpcE(t); !e.empty()) t = "0" + e;
        break;
    default:
        break;
    }
    // The character set is handled last, after the symbology rules have worked on the raw bytes.
    // Utf8 is passed on without a validity check.
    switch (bytes) {
    case Bytes::Latin1:
        return Latin1ToUtf8(t);
    case Bytes::Utf8:
        return t;
    case Bytes::Guess:
        return IsValidUtf8(t) ? t : Latin1ToUtf8(t);
    }
    return t;
}

const char* LinearKindName(LinearKind kind)
{
    switch (kind) {
    case LinearKind::Code128:
        return "Code 128";
    case LinearKind::Code39:
        return "Code 39";
    case LinearKind::Code93:
        return "Code 93";
    case LinearKind::Ean13:
        return "EAN-13";
    case LinearKind::Ean8:
        return "EAN-8";
    case LinearKind::UpcA:
        return "UPC-A";
    case LinearKind::UpcE:
        return "UPC-E";
    case LinearKind::Itf:
        return "ITF";
    case LinearKind::Codabar:
        return "Codabar";
    case LinearKind::Other:
        return "other";
    }
    // Reached only with a value outside the enumerators, as each of them returns above.
    return "other";
}

}  // namespace corpus
