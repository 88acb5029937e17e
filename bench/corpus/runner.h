// What both corpus runners share: options, judging a decoder's readings against the accepted
// texts, and the per-set tallies of ours, zxing-cpp and zbar.
#pragma once

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corpus_io.h"
#include "decoders.h"

namespace corpus {

struct Options {
    std::string corpus = CORPUS_DEFAULT_DIR;
    std::string extra = CORPUS_EXTRA_DIR;
    std::string interpretations = CORPUS_INTERPRETATIONS;
    bool fail_on_wrong = false;
    bool synthetic_only = false;  // --synthetic: the synthetic sets alone
    bool no_synthetic = false;    // --no-synthetic: the corpus sets alone
    bool quick = false;
    bool list = false;  // one line per image that not every decoder read
    // --texts FILE: one line per frame with our return code and readings, to compare two builds.
    std::string texts;
    // --no-budget: our decoder without its per-call time budget, so that what it reads does not
    // depend on the machine's load (for comparing two builds; its times are then not the frame's).
    bool no_budget = false;
};

// Parses the command line; prints usage and returns nothing on a bad or --help argument.
std::optional<Options> ParseOptions(int argc, char** argv, const char* usage);

// One frame to decode and the texts that count as decoded (normalised UTF-8). An image listed as an
// interpretation counts neither as read nor as wrong. `timing` (optional) is the frame the times
// are taken on instead of `frame` (linear images padded to a camera frame).
struct Case {
    std::string label;
    Frame frame;
    std::vector<std::string> accepted;
    bool interpretation = false;
    std::optional<Frame> timing;
};

enum class Verdict { Read, Other, Nothing, Interpretation };

// Read when a reading (in any of its forms) is accepted, Other when there are readings but none is, else Nothing.
// `wrong` is set when any reading is not accepted.
Verdict Judge(const Outcome& outcome, const std::vector<std::string>& accepted, bool* wrong);

struct Tally {
    int images = 0;
    int read = 0;
    int other = 0;
    int nothing = 0;
    int interpretation = 0;
    int wrong = 0;  // frames with a reading that is not accepted (timing frames included)
    Times times;
};

struct SetTallies {
    std::string name;
    std::vector<Tally> by_decoder;  // in the order of Runner::decoders()
};

class Runner {
public:
    Runner(Family family, const Options& options);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    const std::vector<std::unique_ptr<Decoder>>& decoders() const { return decoders_; }
    const Options& options() const { return options_; }

    void BeginSet(const std::string& name);
    void Add(const Case& c);
    const std::vector<SetTallies>& sets() const { return sets_; }

    // Frames where ours gave a text that is not accepted, over every set.
    int OursWrong() const;

    // Times on camera-sized frames (exactly 640×480) over every set, per decoder, for frames with one
    // symbol and with none; and a summary of them, one line per decoder.
    const Times& CameraTimes(size_t decoder, bool with_symbol) const { return camera_[decoder][with_symbol ? 1 : 0]; }
    void PrintCameraTimes() const;

    // Our verdict on each frame, keyed "SET/LABEL".
    const std::map<std::string, Verdict>& OursVerdicts() const { return ours_; }

private:
    Family family_;
    Options options_;
    std::vector<std::unique_ptr<Decoder>> decoders_;
    std::vector<SetTallies> sets_;
    std::vector<std::array<Times, 2>> camera_;
    std::map<std::string, Verdict> ours_;
    std::FILE* texts_ = nullptr;
};

// Shortened for a table or a listing: control bytes shown as \xNN, at most `max` bytes.
std::string Printable(const std::string& text, size_t max = 40);

// One line of a targets list: "met" or "MISS", then the target with its measure.
void PrintTarget(bool met, const std::string& what);

}  // namespace corpus
