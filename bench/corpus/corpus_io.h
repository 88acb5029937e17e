// Corpus files, frames, timing and the table printer shared by the corpus runners.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace corpus {

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // row-major, stride == width
};

// Reads a binary 8-bit PGM (P5, maxval ≤ 255); false with `error` set otherwise.
bool LoadPgm(const std::string& path, Frame* frame, std::string* error);

// The frame centred in a canvas of at least `width` × `height` (each side grows only), the border
// pixels repeated outward.
Frame PadByRepeatingBorder(const Frame& f, int width, int height);

struct CorpusImage {
    std::string name;      // file name without ".pgm"
    std::string path;      // the PGM
    std::string expected;  // contents of NAME.txt, bytes as stored (UTF-8)
};

// The images of one set folder, sorted by name; empty when the folder is missing.
std::vector<CorpusImage> ListSet(const std::string& dir);

// Every folder of `root` whose name starts with `prefix`, sorted.
std::vector<std::string> SetsWithPrefix(const std::string& root, const std::string& prefix);

bool ReadFile(const std::string& path, std::string* out);

// Second symbols of corpus images that count as decoded: `dir`/SET/NAME.txt and NAME.N.txt, keyed
// by "SET/NAME".
std::map<std::string, std::vector<std::string>> LoadExtras(const std::string& dir);

// Images whose expected text is an interpretation our decoders do not make: lines "SET/NAME  reason"
// ('#' starts a comment). Keyed by "SET/NAME", the reason as value.
std::map<std::string, std::string> LoadInterpretations(const std::string& path);

// Millisecond samples of one decoder on one set.
struct Times {
    std::vector<double> ms;
    void Add(double v) { ms.push_back(v); }
    double Quantile(double q) const;  // nearest rank; 0 when empty
    double Median() const { return Quantile(0.5); }
    double P95() const { return Quantile(0.95); }
    double Max() const;
};

// Fixed-width text table: a header row, then rows; columns are right-aligned but the first.
class Table {
public:
    explicit Table(std::vector<std::string> header) : header_(std::move(header)) {}
    void Row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
    void Print() const;

private:
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

std::string Fixed(double v, int digits = 1);

}  // namespace corpus
