// Linear corpus runner: per set of the corpus's linear images, what our decoder, zxing-cpp and zbar
// read (the expected text), read otherwise (another text) or did not read, and milliseconds per
// 640×480 frame (the images padded by repeating their border, plus frames without a bar code); then
// synthetic close-ups (closeups.h) and the thin scans one by one.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "closeups.h"
#include "corpus_io.h"
#include "reader/synth/synth_image.h"
#include "runner.h"

namespace {

using namespace corpus;

const char kUsage[] =
    "usage: linear_corpus [--corpus DIR] [--extra DIR] [--interpretations FILE] [--fail-on-wrong]\n"
    "                     [--quick] [--list] [--synthetic | --no-synthetic]\n"
    "  --list          one line per image that a decoder did not read\n"
    "  --quick         fewer close-ups\n"
    "  --synthetic     the frames without a symbol and the close-ups alone; --no-synthetic: no close-ups\n"
    "  --fail-on-wrong exit 1 when our decoder gives any text that is not the expected one\n";

// The size of the frames without a symbol, and the least size to which corpus images are padded
// for timing.
constexpr int kFrameW = 640;
constexpr int kFrameH = 480;

// Corpus scans thinner than the scan-line search reads (1, 4, 8 and 11 pixels along the bars);
// they are listed one by one under the table, and misses among them are shown apart in the targets.
const char* const kThinImages[] = {"ean8-1/single-line", "itf-1/with-tail", "itf-1/#220", "ean13-1/#526"};

// The name is the folder below the corpus root, the row label in the table and the first half of
// the "SET/NAME" keys, so renaming a set also affects the thin image list and the side files.
struct LinearSet {
    const char* name;
    LinearKind kind;  // how the expected texts are normalised
};

const LinearSet kSets[] = {
    {"codabar-1", LinearKind::Codabar}, {"code128-1", LinearKind::Code128}, {"code39-1", LinearKind::Code39},
    {"code93-1", LinearKind::Code93},   {"ean13-1", LinearKind::Ean13},     {"ean8-1", LinearKind::Ean8},
    {"itf-1", LinearKind::Itf},         {"upca-1", LinearKind::UpcA},       {"upce-1", LinearKind::UpcE},
};

// Takes over the pixel buffer without copying it; `g` must not be used for its pixels afterwards.
Frame ToFrame(synth::Gray&& g)
{
    Frame f;
    f.width = g.width;
    f.height = g.height;
    f.pixels = std::move(g.pixels);
    return f;
}

// Stripes like a woven or printed texture: bars of random widths, at an angle, softened.
Frame Stripes(uint32_t seed, double angle_deg, int min_w, int max_w)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> profile;
    bool dark = false;
    while (profile.size() < 2000) {
        // Both ends are included: 2 and 9 give 2 + (0 to 7), and equal limits give regular
        // stripes. `max_w` must not be below `min_w`, and widths must be positive or the profile
        // would not grow to its full length.
        const int w = min_w + int(rng() % uint32_t(max_w - min_w + 1));
        // Dark bars lie between 40 and 79 and light ones between 170 and 229, so neighbours always
        // differ clearly before the blur.
        const uint8_t level = uint8_t(dark ? 40 + rng() % 40 : 170 + rng() % 60);
        profile.insert(profile.end(), size_t(w), level);
        dark = !dark;
    }
    synth::Gray g(kFrameW, kFrameH);
    const double th = angle_deg * M_PI / 180.0, c = std::cos(th), s = std::sin(th);
    for (int y = 0; y < kFrameH; ++y)
        for (int x = 0; x < kFrameW; ++x) {
            // Position along the profile: at 0 degrees it follows x and gives upright bars, at 90
            // it follows y and gives level ones. The offset of 900 starts inside the profile; at
            // 30 degrees u runs from 900 to about 1693, within the 2000 entries. The clamp holds
            // angles that would leave that range.
            const double u = x * c + y * s + 900;
            g.at(x, y) = profile[size_t(std::clamp(u, 0.0, double(profile.size() - 1)))];
        }
    synth::Blur(g, 0.8);
    synth::Noise(g, 4, seed);
    return ToFrame(std::move(g));
}

// These cases carry no accepted text, since nothing in the frames is meant to be read. They
// already have the full frame size and so set no padded timing frame. Fixed seeds give the same
// frames on each run.
void NoSymbolSet(Runner& runner)
{
    runner.BeginSet("no-symbol");
    auto add = [&](const std::string& label, Frame f) {
        Case c;
        c.label = label;
        c.frame = std::move(f);
        runner.Add(c);
    };
    add("blank", ToFrame(synth::Gray(kFrameW, kFrameH, 200)));
    for (uint32_t seed : {11u, 12u}) {
        synth::Gray g = synth::TextPage(kFrameW, kFrameH, seed);
        synth::Blur(g, 0.7);
        add("text-" + std::to_string(seed), ToFrame(std::move(g)));
    }
    add("noise", ToFrame(synth::NoiseFrame(kFrameW, kFrameH, 7)));
    add("stripes-0", Stripes(21, 0, 2, 9));
    add("stripes-90", Stripes(22, 90, 1, 6));
    add("stripes-30", Stripes(23, 30, 2, 12));
    add("stripes-regular", Stripes(24, 0, 4, 4));
}

// Compares the whole "SET/NAME" key, so an image of the same name in another set does not match.
bool IsThin(const std::string& key)
{
    return std::find(std::begin(kThinImages), std::end(kThinImages), key) != std::end(kThinImages);
}

// Loads and runs the corpus sets; the thin images are also kept in `thin`.
bool CorpusSets(Runner& runner, const Options& o, std::vector<Case>* thin)
{
    // A set without images is reported and skipped, but an image that does not load ends the whole
    // run with false. The result is also false when no set had any image, so a wrong corpus path
    // cannot pass as an empty success.
    const auto extras = LoadExtras(o.extra);
    const auto interpretations = LoadInterpretations(o.interpretations);
    bool any = false;
    for (const LinearSet& set : kSets) {
        const auto images = ListSet(o.corpus + "/" + set.name);
        if (images.empty()) {
            std::fprintf(stderr, "linear_corpus: no images in %s/%s\n", o.corpus.c_str(), set.name);
            continue;
        }
        any = true;
        runner.BeginSet(set.name);
        for (const CorpusImage& img : images) {
            Case c;
            c.label = img.name;
            std::string error;
            if (!LoadPgm(img.path, &c.frame, &error)) {
                std::fprintf(stderr, "linear_corpus: %s: %s\n", img.path.c_str(), error.c_str());
                return false;
            }
            // The padded copy goes into `timing` while `frame` keeps the scan at its own size.
            // Padding only grows a side, so a scan larger than 640x480 is not cut.
            c.timing = PadByRepeatingBorder(c.frame, kFrameW, kFrameH);
            const std::string key = std::string(set.name) + "/" + img.name;
            c.accepted.push_back(NormaliseLinearText(set.kind, img.expected, Bytes::Utf8));
            // Extra texts are further accepted answers for the same image and go through the same
            // normalising as the main one; otherwise equal content could compare as different.
            if (auto it = extras.find(key); it != extras.end())
                for (const std::string& e : it->second)
                    c.accepted.push_back(NormaliseLinearText(set.kind, e, Bytes::Utf8));
            c.interpretation = interpretations.count(key) != 0;
            runner.Add(c);
            if (IsThin(key)) {
                // The copy is relabelled after the case went to the runner, so the runner has the
                // bare image name and the thin list the full key, which tells sets apart in its
                // own table.
                thin->push_back(c);
                thin->back().label = key;
            }
        }
    }
    return any;
}

// Read, other and nothing in the order of the r/o/n column heading: 40 read, 1 other and 3 nothing
// print as "40/1/3".
std::string Rates(const Tally& t)
{
    return std::to_string(t.read) + "/" + std::to_string(t.other) + "/" + std::to_string(t.nothing);
}

void PrintTable(const Runner& runner)
{
    const auto& decs = runner.decoders();
    // The headings assume the decoder order ours, zxing, zbar. A row has 3 leading cells, 5 for
    // ours and 2 for each peer, 12 in all; a change to the loop below needs the same change here.
    Table t({"set", "images", "interp", "ours r/o/n", "wrong", "med ms", "p95 ms", "max ms", "zxing r/o/n", "med ms",
             "zbar r/o/n", "med ms"});
    for (const SetTallies& s : runner.sets()) {
        // The image and interpretation counts are taken from the first decoder's tally and stand
        // for the whole row.
        std::vector<std::string> row = {s.name, std::to_string(s.by_decoder[0].images),
                                        std::to_string(s.by_decoder[0].interpretation)};
        for (size_t d = 0; d < decs.size(); ++d) {
            const Tally& x = s.by_decoder[d];
            const bool present = decs[d]->Present();
            row.push_back(Rates(x));
            if (d == 0) row.push_back(std::to_string(x.wrong));
            // A decoder that is not in the build shows a dash, since a time of 0 would look like a
            // very fast one.
            row.push_back(present ? Fixed(x.times.Median(), 2) : "-");
            if (d == 0) {
                row.push_back(present ? Fixed(x.times.P95(), 2) : "-");
                row.push_back(present ? Fixed(x.times.Max(), 2) : "-");
            }
        }
        t.Row(row);
    }
    t.Print();
    runner.PrintCameraTimes();
    if (!decs[0]->Present()) std::printf("ours: no linear decoder in this build (empty slot): it decodes nothing.\n");
    std::printf("r/o/n = read the expected text / another text / nothing; interp = listed interpretations, counted in\n"
                "none of the three; wrong = images where ours gave another text (the padded frame included);\n"
                "times per frame padded to at least 640x480 by repeating the border.\n");
}

// The thin scans one by one (they are counted in their sets above): size and each decoder's verdict.
void PrintThin(Runner& runner, const std::vector<Case>& thin)
{
    if (thin.empty()) return;
    // Indexed by the numeric value of the verdict, so the words must keep the order in which
    // Verdict declares its values.
    static const char* const kWords[] = {"read", "other", "nothing", "interp"};
    Table t({"thin scan", "size", "ours", "zxing", "zbar"});
    for (const Case& c : thin) {
        std::vector<std::string> row = {c.label, std::to_string(c.frame.width) + "x" + std::to_string(c.frame.height)};
        for (const auto& dec : runner.decoders()) {
            bool wrong = false;
            // Decodes the scan again at its own size, without padding. The `wrong` flag is
            // required by Judge but not used here, and these calls add nothing to the tallies
            // printed above.
            row.push_back(kWords[static_cast<int>(Judge(dec->Decode(c.frame), c.accepted, &wrong))]);
        }
        t.Row(row);
    }
    t.Print();
}

// Lists the thin images that ours was judged on with any verdict but Read. A key without a
// verdict, as when its set was not run, is left out instead of being counted as a miss.
std::vector<std::string> ThinMisses(const Runner& runner)
{
    std::vector<std::string> misses;
    for (const char* key : kThinImages)
        if (auto it = runner.OursVerdicts().find(key); it != runner.OursVerdicts().end() && it->second != Verdict::Read)
            misses.push_back(key);
    return misses;
}

// Per set: ours reads at least as many images as the better peer (a shortfall made up only of thin
// images is named); no wrong text; the median time per 640x480 frame.
void PrintTargets(const Runner& runner, const std::vector<std::string>& thin_misses)
{
    if (!runner.decoders()[0]->Present()) return;
    std::printf("targets:\n");
    PrintTarget(runner.OursWrong() == 0, "no wrong text (" + std::to_string(runner.OursWrong()) + ")");
    for (const SetTallies& s : runner.sets()) {
        // There is nothing to read in these frames, so comparing read counts would say nothing.
        if (s.name == "no-symbol") continue;
        const int ours = s.by_decoder[0].read;
        // Index 0 is ours; 1 and 2 are the two peers.
        const int best = std::max(s.by_decoder[1].read, s.by_decoder[2].read);
        std::string what = s.name + ": ours " + std::to_string(ours) + " >= best peer " + std::to_string(best);
        if (ours >= best) {
            PrintTarget(true, what);
            continue;
        }
        std::string thin;
        int n = 0;
        for (const std::string& key : thin_misses)
            if (key.rfind(s.name + "/", 0) == 0) {
                thin += (thin.empty() ? "" : ", ") + key;
                ++n;
            }
        // With ours at 30, the best peer at 31 and one thin miss, 30 + 1 reaches 31 and the thin
        // image is named. The target still prints as missed; the note only explains the shortfall.
        if (ours + n >= best) what += " but for thin images: " + thin;
        PrintTarget(false, what);
    }
    // Both groups of samples are merged first, so the median is taken over all of them and not
    // from two separate medians.
    Times all = runner.CameraTimes(0, true);
    for (double v : runner.CameraTimes(0, false).ms) all.Add(v);
    if (!all.ms.empty())
        PrintTarget(all.Median() <= 5, "640x480 frames: median " + Fixed(all.Median(), 2) + " <= 5 ms");
}

}  // namespace

// Returns 2 when the options or the corpus cannot be used, 1 for wrong texts under
// --fail-on-wrong, and 0 otherwise; missed targets alone do not change the status.
int main(int argc, char** argv)
{
    auto options = ParseOptions(argc, argv, kUsage);
    if (!options) return 2;
    if (options->synthetic_only && options->no_synthetic) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    Runner runner(Family::Linear, *options);
    std::vector<Case> thin;
    // Runs before the reports because it fills `thin`. With --synthetic it is skipped, `thin`
    // stays empty and the thin table is not printed.
    if (!options->synthetic_only && !CorpusSets(runner, *options, &thin)) return 2;
    NoSymbolSet(runner);
    if (!options->no_synthetic) CloseupSet(runner, options->quick);
    PrintTable(runner);
    PrintThin(runner, thin);
    PrintTargets(runner, ThinMisses(runner));
    // Read only after all sets have been added, so it covers the frames without a symbol and the
    // close-ups as well as the corpus.
    const int wrong = runner.OursWrong();
    if (options->fail_on_wrong && wrong > 0) {
        std::printf("FAIL: our decoder gave %d wrong text%s\n", wrong, wrong == 1 ? "" : "s");
        return 1;
    }
    return 0;
}
