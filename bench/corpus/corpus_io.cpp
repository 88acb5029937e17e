/*
 * Loads corpus images with their expected texts and side lists, and formats the numbers and tables
 * that report on them. A set is a folder of PGM files, each paired with a text file of the same
 * stem; the side lists refer to an image as "SET/NAME", so their keys must match the folder and
 * file names exactly. A folder that cannot be opened yields an empty result instead of an error,
 * which leaves it to the caller to notice. Directory order is unspecified, so image and set lists
 * are sorted to keep runs comparable.
 */
#include "corpus_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corpus {

namespace fs = std::filesystem;

namespace {

// Next header token of a PGM, skipping blanks and comments; -1 when there is none.
long PgmNumber(std::FILE* f)
{
    int c = std::fgetc(f);
    for (;;) {
        while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = std::fgetc(f);
        // Blanks and comments may alternate, so after each comment the loop goes back to skipping
        // blanks.
        if (c != '#') break;
        while (c != '\n' && c != EOF) c = std::fgetc(f);
    }
    if (c < '0' || c > '9') return -1;
    long v = 0;
    while (c >= '0' && c <= '9') {
        v = v * 10 + (c - '0');
        // The cap ends a long run of digits before `v` can overflow.
        if (v > 1000000) return -1;
        c = std::fgetc(f);
    }
    return v;  // the single blank after the number has been read
}

}  // namespace

// The frame is sized before its pixels are read, so after "short pixel data" it has already been
// changed although the result is false.
bool LoadPgm(const std::string& path, Frame* frame, std::string* error)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = "cannot open";
        return false;
    }
    bool ok = false;
    char magic[2] = {};
    if (std::fread(magic, 1, 2, f) == 2 && magic[0] == 'P' && magic[1] == '5') {
        // The declarators are evaluated from left to right, which matches the header order. The
        // last call also consumes the single blank after maxval, leaving the file at the first
        // pixel byte.
        const long w = PgmNumber(f), h = PgmNumber(f), maxval = PgmNumber(f);
        if (w > 0 && h > 0 && maxval > 0 && maxval <= 255 && w * h <= (1L << 28)) {
            frame->width = static_cast<int>(w);
            frame->height = static_cast<int>(h);
            frame->pixels.assign(static_cast<size_t>(w * h), 0);
            ok = std::fread(frame->pixels.data(), 1, frame->pixels.size(), f) == frame->pixels.size();
            if (!ok) *error = "short pixel data";
        } else {
            *error = "bad header";
        }
    } else {
        *error = "not a binary PGM";
    }
    std::fclose(f);
    return ok;
}

// `f` must not be empty, since the clamps need an upper bound of at least 0. A 100 pixel wide
// frame in a 640 canvas gets ox = 270: columns 0 to 269 repeat column 0, 370 to 639 repeat column
// 99. An odd remainder goes to the right or the bottom.
Frame PadByRepeatingBorder(const Frame& f, int width, int height)
{
    Frame out;
    out.width = std::max(width, f.width);
    out.height = std::max(height, f.height);
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    const int ox = (out.width - f.width) / 2, oy = (out.height - f.height) / 2;
    for (int y = 0; y < out.height; ++y) {
        const int sy = std::clamp(y - oy, 0, f.height - 1);
        for (int x = 0; x < out.width; ++x) {
            const int sx = std::clamp(x - ox, 0, f.width - 1);
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = f.pixels[size_t(sy) * size_t(f.width) + size_t(sx)];
        }
    }
    return out;
}

// False only when the file does not open; an empty file gives true and an empty string.
bool ReadFile(const std::string& path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

std::vector<CorpusImage> ListSet(const std::string& dir)
{
    std::vector<CorpusImage> images;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (!e.is_regular_file() || e.path().extension() != ".pgm") continue;
        CorpusImage img;
        img.name = e.path().stem().string();
        img.path = e.path().string();
        fs::path txt = e.path();
        txt.replace_extension(".txt");
        if (!ReadFile(txt.string(), &img.expected)) continue;  // an image without its text is not part of a set
        images.push_back(std::move(img));
    }
    std::sort(images.begin(), images.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return images;
}

std::vector<std::string> SetsWithPrefix(const std::string& root, const std::string& prefix)
{
    std::vector<std::string> sets;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root, ec)) {
        const std::string n = e.path().filename().string();
        if (e.is_directory() && n.rfind(prefix, 0) == 0) sets.push_back(n);
    }
    std::sort(sets.begin(), sets.end());
    return sets;
}

std::map<std::string, std::vector<std::string>> LoadExtras(const std::string& dir)
{
    std::map<std::string, std::vector<std::string>> extras;
    std::error_code ec;
    for (const auto& set : fs::directory_iterator(dir, ec)) {
        if (!set.is_directory()) continue;
        for (const auto& e : fs::directory_iterator(set.path(), ec)) {
            if (!e.is_regular_file() || e.path().extension() != ".txt") continue;
            std::string stem = e.path().stem().string();  // NAME or NAME.N
            // Only a suffix of digits is cut: "a.2" becomes "a", while "a.b" stays whole. The size
            // test keeps a stem that ends in a dot, for which the digit search finds nothing to
            // object to either.
            if (const auto dot = stem.rfind('.'); dot != std::string::npos &&
                                                  stem.find_first_not_of("0123456789", dot + 1) == std::string::npos &&
                                                  dot + 1 < stem.size())
                stem.erase(dot);
            std::string text;
            if (ReadFile(e.path().string(), &text)) extras[set.path().filename().string() + "/" + stem].push_back(text);
        }
    }
    return extras;
}

std::map<std::string, std::string> LoadInterpretations(const std::string& path)
{
    std::map<std::string, std::string> list;
    std::string all;
    if (!ReadFile(path, &all)) return list;
    std::istringstream in(all);
    std::string line;
    while (std::getline(in, line)) {
        // Only a '#' in the first column starts a comment, because image names may contain one, as
        // in "itf-1/#220".
        if (const auto hash = line.find('#'); hash == 0) continue;
        const auto sp = line.find_first_of(" \t");
        // Empty lines and lines that begin with a blank have no key and are skipped.
        if (line.empty() || sp == 0) continue;
        const std::string key = line.substr(0, sp);
        std::string reason = sp == std::string::npos ? "" : line.substr(line.find_first_not_of(" \t", sp));
        // A key listed twice keeps the later reason.
        list[key] = reason;
    }
    return list;
}

// Sorts a copy, so the samples keep their order. With 10 samples the median has rank 5, the fifth
// smallest, and P95 has rank ceil(9.5) = 10. The clamp keeps q = 0 at the first sample.
double Times::Quantile(double q) const
{
    if (ms.empty()) return 0;
    std::vector<double> s = ms;
    std::sort(s.begin(), s.end());
    const size_t rank = size_t(std::ceil(q * double(s.size())));
    return s[std::clamp<size_t>(rank, 1, s.size()) - 1];
}

double Times::Max() const
{
    return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
}

std::string Fixed(double v, int digits)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// The header fixes the number of columns and must have at least one: extra cells of a row are
// dropped, missing ones print blank. Widths are counted in bytes.
void Table::Print() const
{
    std::vector<size_t> w(header_.size(), 0);
    auto widen = [&](const std::vector<std::string>& r) {
        for (size_t i = 0; i < r.size() && i < w.size(); ++i) w[i] = std::max(w[i], r[i].size());
    };
    widen(header_);
    for (const auto& r : rows_) widen(r);
    auto print = [&](const std::vector<std::string>& r) {
        std::string line;
        for (size_t i = 0; i < w.size(); ++i) {
            const std::string cell = i < r.size() ? r[i] : "";
            const std::string pad(w[i] - cell.size(), ' ');
            line += i == 0 ? cell + pad : "  " + pad + cell;
        }
        std::printf("%s\n", line.c_str());
    };
    print(header_);
    size_t total = 0;
    for (size_t x : w) total += x + 2;
    // The sum counts a gap of 2 for each column, but the first has none before it: widths 3 and 5
    // add up to 12, and the lines are 10 wide.
    std::printf("%s\n", std::string(total - 2, '-').c_str());
    for (const auto& r : rows_) print(r);
}

}  // namespace corpus
