// QR corpus runner: one row per set (the corpus's qrcode-* sets and synthetic frames), our decoder
// beside zxing-cpp and zbar: images, decoded, wrong texts and milliseconds per frame. Then the same
// for DataMatrix (the corpus's datamatrix-* sets and zint symbols on camera frames), where zbar has
// no reader.
#include <qrencode.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "corpus_io.h"
#include "qr/qr_search.h"
#include "reader/synth/synth_image.h"
#include "runner.h"

namespace {

using namespace corpus;

const char kUsage[] = "usage: qr_corpus [--corpus DIR] [--extra DIR] [--interpretations FILE] [--fail-on-wrong]\n"
                      "                 [--synthetic | --no-synthetic] [--quick] [--list]\n"
                      "                 [--texts FILE] [--no-budget]\n"
                      "  --synthetic     only the synthetic sets;  --no-synthetic  only the corpus sets\n"
                      "  --quick         fewer synthetic symbols (for CI)\n"
                      "  --list          one line per image that a decoder did not read\n"
                      "  --texts FILE    one line per frame with our return code and readings\n"
                      "  --no-budget     our decoder without its time budget (to compare two builds)\n"
                      "  --fail-on-wrong exit 1 when our decoder gives any text that is not the expected one\n";

// The smallest frame DrawCase makes, and the exact size of the sheets, tilings and other frames
// without a symbol. The time targets below are worded for 640x480, so the two belong together.
constexpr int kFrameW = 640;
constexpr int kFrameH = 480;

// ---- Symbols ------------------------------------------------------------------------------------

synth::Modules FromQrencode(const QRcode* q)
{
    synth::Modules m;
    m.cols = m.rows = q->width;
    m.dark.resize(size_t(q->width) * size_t(q->width));
    // libqrencode packs several flags into each module's byte. Only the lowest bit tells dark from
    // light; the others describe the module's role and must be masked off.
    for (size_t i = 0; i < m.dark.size(); ++i) m.dark[i] = q->data[i] & 1;
    return m;
}

// A symbol of exactly `version` at level M holding about 80 % of what fits, of random printable
// ASCII (qrencode picks the segment modes). `text` receives the content.
synth::Modules MakeQrOfVersion(int version, uint32_t seed, std::string* text)
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 $%*+-./:abcdefghijklmnopqrstuvwxyz";
    // The output of mt19937 is fixed by the standard, so a seed gives the same text on every
    // platform. The minus one keeps the terminating NUL out of the choice, as it would cut the C
    // string short.
    std::mt19937 rng(seed);
    std::string pool;
    for (int i = 0; i < 3000; ++i) pool.push_back(kChars[rng() % (sizeof kChars - 1)]);
    // qrencode treats the version as a minimum and moves to a larger one when the text does not
    // fit. Success alone is therefore not enough: the version that came back has to be the one
    // asked for.
    auto fits = [&](size_t n) {
        QRcode* q = QRcode_encodeString(pool.substr(0, n).c_str(), version, QR_ECLEVEL_M, QR_MODE_8, 1);
        const bool ok = q != nullptr && q->version == version;
        QRcode_free(q);
        return ok;
    };
    // The pool of 3000 characters is longer than the 2331 bytes that version 40 at level M holds
    // in byte mode, so the upper bound does not cut the search short.
    size_t lo = 1, hi = pool.size();
    while (lo < hi) {  // largest length that still fits the version
        // Rounding up is what ends the loop. With lo = 4 and hi = 5 the middle is 5, so either
        // branch closes the gap; rounding down would give 4 and lo = mid would repeat forever.
        const size_t mid = (lo + hi + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    *text = pool.substr(0, std::max<size_t>(1, lo * 4 / 5));
    // Encoding the shortened text with the same version keeps the symbol size, since the version
    // is a minimum. A limit of 100 characters leaves 80; a limit of 1 would give 0 by integer
    // division and is raised to 1. If encoding fails, the symbol is empty.
    QRcode* q = QRcode_encodeString(text->c_str(), version, QR_ECLEVEL_M, QR_MODE_8, 1);
    synth::Modules m = q != nullptr ? FromQrencode(q) : synth::Modules{};
    QRcode_free(q);
    return m;
}

// The same symbols recur across the sets (every module size draws versions 1-40): made once each.
synth::Modules QrOfVersion(int version, uint32_t seed, std::string* text)
{
    // The seed is part of the key because the same version with another seed holds another text.
    // The map lives until the program ends and has no lock, so makers must run one at a time, as
    // RunSet does.
    static std::map<std::pair<int, uint32_t>, std::pair<synth::Modules, std::string>> made;
    auto it = made.find({version, seed});
    if (it == made.end()) {
        std::string t;
        synth::Modules m = MakeQrOfVersion(version, seed, &t);
        it = made.emplace(std::make_pair(version, seed), std::make_pair(std::move(m), std::move(t))).first;
    }
    *text = it->second.second;
    // Symbol and text are handed out as copies, so a caller may change them without spoiling the
    // stored pair.
    return it->second.first;
}

// Version 0 lets qrencode pick the smallest symbol that holds the text. If it cannot encode the
// text, the result is an empty symbol.
synth::Modules QrOfText(const std::string& text)
{
    QRcode* q = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    synth::Modules m = q != nullptr ? FromQrencode(q) : synth::Modules{};
    QRcode_free(q);
    return m;
}

// Takes over the pixel buffer instead of copying it, so the caller's image must not be used
// afterwards.
Frame ToFrame(synth::Gray&& g)
{
    Frame f;
    f.width = g.width;
    f.height = g.height;
    f.pixels = std::move(g.pixels);
    return f;
}

// How a symbol appears on its frame: pixels per module, rotation in degrees, tilt and its
// direction, then the strength of blur and noise. The defaults give a flat, upright, sharp symbol
// at 3 pixels per module, so a set only states what it varies.
struct Look {
    double module = 3;
    double angle = 0;
    double tilt = 0;
    bool tilt_vertical = false;
    double blur = 0;
    double noise = 0;
};

// The symbol drawn on a paper-grey 640×480 frame (larger when the symbol needs it), off the pixel
// grid by a fraction so that no module edge falls exactly on a pixel edge.
Case DrawCase(const std::string& label, const synth::Modules& m, const Look& look, const std::string& text,
              uint32_t seed)
{
    // The exact comparison with 0 is sound because the sets use whole-degree angles, which a
    // double holds exactly. Quarter turns need no extra room; any tilt does.
    const bool square = std::fmod(look.angle, 90.0) == 0 && look.tilt == 0;
    // The 8 extra modules are a quiet zone of 4 on each side, and 1.45 is just above the square
    // root of 2, the growth of a square turned by 45 degrees. A version 40 symbol, 177 modules
    // wide, at 10 pixels needs 1850 pixels and gets a frame of 1866 by 1866; version 1 at 3 pixels
    // needs 87 and stays at 640x480.
    const double side = (m.cols + 8) * look.module * (square ? 1.0 : 1.45);  // room for the rotation
    const int w = std::max(kFrameW, int(std::ceil(side)) + 16);
    const int h = std::max(kFrameH, int(std::ceil(side)) + 16);
    synth::Gray g(w, h, 200);
    synth::Placement pl;
    pl.module = look.module;
    pl.angle_deg = look.angle;
    pl.tilt = look.tilt;
    pl.tilt_vertical = look.tilt_vertical;
    pl.cx = w / 2.0 + 0.37;
    pl.cy = h / 2.0 + 0.21;
    synth::Draw(g, m, pl);
    // Noise comes after blur, as the sensor adds it behind the lens; the other way round the blur
    // would smooth the noise away. The seed affects the noise only.
    synth::Blur(g, look.blur);
    synth::Noise(g, look.noise, seed);
    Case c;
    c.label = label;
    c.frame = ToFrame(std::move(g));
    c.accepted = {text};
    return c;
}

using Maker = std::function<Case()>;

// A case with no symbol to read: the frame only, no accepted text.
Maker NoSymbolCase(const std::string& label, std::function<Frame()> make)
{
    // Label and maker are captured by value, because the returned function runs after this call
    // has ended.
    return [label, make] {
        Case c;
        c.label = label;
        c.frame = make();
        return c;
    };
}

// Makers hold only parameters, and a frame is drawn when its turn comes. That matters for the
// large symbols, whose frames would otherwise all be in memory together.
void RunSet(Runner& runner, const std::string& name, const std::vector<Maker>& makers)
{
    runner.BeginSet(name);
    for (const Maker& make : makers) runner.Add(make());
}

// %g drops trailing zeros: 3.0 becomes 3px and 1.5 stays 1.5px. PrintTargets looks sets up by
// names built from this, so a change of format would silently drop their targets.
std::string ModuleLabel(double module)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%gpx", module);
    return buf;
}

// ---- Synthetic sets -----------------------------------------------------------------------------

std::vector<int> SweepVersions(bool quick)
{
    std::vector<int> v;
    // The full run takes all 40 versions. The quick run steps 1, 5, 9 up to 37, which misses the
    // largest symbol.
    for (int i = 1; i <= 40; i += quick ? 4 : 1) v.push_back(i);
    // Adds version 40 to the quick run, making 11 versions; the full run already ends there.
    if (v.back() != 40) v.push_back(40);
    return v;
}

// One set per module size, so the table shows where reading starts to fail as modules shrink.
void ModuleSizeSets(Runner& runner, bool quick)
{
    for (double module : {1.5, 2.0, 3.0, 4.0, 6.0, 10.0}) {
        std::vector<Maker> makers;
        for (int version : SweepVersions(quick)) {
            // Capturing by value is required: the makers run in RunSet, after the loop variable
            // version has gone.
            makers.push_back([=] {
                std::string text;
                // The constant seed 31 gives every module size the same symbols, so the sizes
                // compare directly and each symbol is encoded once.
                const synth::Modules m = QrOfVersion(version, 31, &text);
                Look look;
                look.module = module;
                return DrawCase("v" + std::to_string(version), m, look, text, 1);
            });
        }
        RunSet(runner, "synth-" + ModuleLabel(module), makers);
    }
}

// Three versions turned through the full circle: 24 angles and 72 cases in steps of 15 degrees, or
// 8 angles and 24 cases in the quick run's steps of 45.
void RotationSet(Runner& runner, bool quick)
{
    std::vector<Maker> makers;
    for (int version : {2, 7, 15})
        for (int angle = 0; angle < 360; angle += quick ? 45 : 15)
            makers.push_back([=] {
                std::string text;
                const synth::Modules m = QrOfVersion(version, uint32_t(100 + version), &text);
                Look look;
                look.module = 3;
                look.angle = angle;
                return DrawCase("v" + std::to_string(version) + "-r" + std::to_string(angle), m, look, text, 1);
            });
    RunSet(runner, "synth-rotation", makers);
}

// Two versions, four tilts, two directions and three angles make 48 cases. The quick run keeps
// only the 20 degree angle, for 16 cases, so tilt and rotation are still tested together.
void PerspectiveSet(Runner& runner, bool quick)
{
    std::vector<Maker> makers;
    for (int version : {3, 10})
        for (double tilt : {0.1, 0.2, 0.3, 0.4})
            for (bool vertical : {false, true})
                for (double angle : quick ? std::vector<double>{20} : std::vector<double>{0, 20, 135}) {
                    makers.push_back([=] {
                        std::string text;
                        const synth::Modules m = QrOfVersion(version, uint32_t(200 + version), &text);
                        Look look;
                        look.module = 3;
                        look.tilt = tilt;
                        look.tilt_vertical = vertical;
                        look.angle = angle;
                        char label[64];
                        std::snprintf(label, sizeof label, "v%d-t%.1f%s-r%g", version, tilt, vertical ? "v" : "h",
                                      angle);
                        return DrawCase(label, m, look, text, 1);
                    });
                }
    RunSet(runner, "synth-perspective", makers);
}

// Each blur strength is tried at 3 and 4 pixels per module, because the same blur hurts small
// modules more. That makes 24 cases, or 16 in the quick run.
void BlurSet(Runner& runner, bool quick)
{
    std::vector<Maker> makers;
    for (int version : quick ? std::vector<int>{2, 10} : std::vector<int>{2, 6, 12})
        for (double module : {3.0, 4.0})
            for (double sigma : {0.5, 1.0, 1.5, 2.0})
                makers.push_back([=] {
                    std::string text;
                    const synth::Modules m = QrOfVersion(version, uint32_t(300 + version), &text);
                    Look look;
                    look.module = module;
                    look.blur = sigma;
                    char label[64];
                    std::snprintf(label, sizeof label, "v%d-%gpx-s%.1f", version, module, sigma);
                    return DrawCase(label, m, look, text, 1);
                });
    RunSet(runner, "synth-blur", makers);
}

// Noise is laid over a slight blur of 0.5, so module edges are not perfectly sharp as they are in
// the size sets. There are 12 cases, or 8 in the quick run.
void NoiseSet(Runner& runner, bool quick)
{
    std::vector<Maker> makers;
    for (int version : quick ? std::vector<int>{2, 10} : std::vector<int>{2, 6, 12})
        for (double sd : {5.0, 10.0, 20.0, 30.0})
            makers.push_back([=] {
                std::string text;
                const synth::Modules m = QrOfVersion(version, uint32_t(400 + version), &text);
                Look look;
                look.module = 3;
                look.blur = 0.5;
                look.noise = sd;
                char label[64];
                std::snprintf(label, sizeof label, "v%d-n%g", version, sd);
                // The noise level doubles as the seed, so the levels 5, 10, 20 and 30 get
                // different patterns that are still the same in each run.
                return DrawCase(label, m, look, text, uint32_t(sd));
            });
    RunSet(runner, "synth-noise", makers);
}

// Symbols made by zint for the character-set paths: Kanji mode, ECI, ISO 8859-1 bytes, GS1.
void CharsetSet(Runner& runner)
{
    struct Item {
        const char* label;
        const char* args;  // shell-quoted zint arguments
        std::string expected;
    };
    // The single quotes keep the shell away from spaces, dollar signs and backslashes. In the GS1
    // item the brackets are not part of the data. The 0x1D ends field 10, whose length varies,
    // while field 01 has a fixed length and needs no separator. The literal is split after \x1D
    // because the digits 21 would otherwise be read as part of the hex escape.
    const std::vector<Item> items = {
        {"kanji", "-d '漢字のテスト'", "漢字のテスト"},
        {"eci26", "--eci=26 -d 'Grüße, €'", "Grüße, €"},
        {"eci26-backslash", "--eci=26 -d 'a\\b\\\\c'", "a\\b\\\\c"},
        {"eci3", "--eci=3 -d 'Grüße'", "Grüße"},
        {"latin1", "-d 'café'", "café"},
        {"gs1", "--gs1 -d '[01]09501101530003[10]ABC123[21]XYZ'",
         "010950110153000310ABC123\x1D"
         "21XYZ"},
        {"numeric", "-d '31415926535897932384626433832795'", "31415926535897932384626433832795"},
        {"alnum", "-d 'HELLO WORLD $%*+-./:'", "HELLO WORLD $%*+-./:"},
    };
    std::vector<Maker> makers;
    for (const Item& it : items)
        makers.push_back([it] {
            const synth::Modules m = synth::ZintDump(std::string("-b QRCODE ") + it.args);
            Look look;
            look.module = 3;
            return DrawCase(it.label, m, look, it.expected, 1);
        });
    RunSet(runner, "synth-charsets", makers);
}

// Finder-like 7×7 patterns tiled over the frame with a one-module gap.
Frame FinderTiling(double module)
{
    synth::Modules m;
    // The pattern stays 8 modules short of the frame each way. At 3 pixels this gives 205 by 152
    // modules; at 2 pixels 312 by 232, which is 39 by 29 whole tiles, or 1131 finders.
    m.cols = int(kFrameW / module) - 8;
    m.rows = int(kFrameH / module) - 8;
    m.dark.assign(size_t(m.cols) * size_t(m.rows), 0);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) {
            // Each tile is 8 by 8 modules, and index 7 in either direction is the light gap.
            const int u = x % 8, v = y % 8;
            if (u == 7 || v == 7) continue;
            // The distance to the nearest edge of the 7 by 7 pattern: 0 is the dark outer ring, 1
            // the light ring, 2 and 3 the dark centre. Along the middle row the distances are 0 1
            // 2 3 2 1 0, which gives the 1:1:3:1:1 run that marks a QR finder.
            const int ring = std::min(std::min(u, v), std::min(6 - u, 6 - v));
            m.dark[size_t(y) * size_t(m.cols) + size_t(x)] = ring != 1;
        }
    synth::Gray g(kFrameW, kFrameH, 200);
    synth::Placement pl;
    pl.module = module;
    synth::Draw(g, m, pl, 20, 235, 0);
    return ToFrame(std::move(g));
}

// These frames accept no text, so anything read from them counts as wrong. They also supply the
// times for frames without a symbol.
void NoSymbolSet(Runner& runner, bool quick)
{
    std::vector<Maker> makers;
    auto add = [&](const std::string& label, std::function<Frame()> make) {
        makers.push_back(NoSymbolCase(label, std::move(make)));
    };
    add("blank", [] { return ToFrame(synth::Gray(kFrameW, kFrameH, 200)); });
    add("dark", [] { return ToFrame(synth::Gray(kFrameW, kFrameH, 15)); });
    for (uint32_t seed : {7u, 8u})
        add("noise-" + std::to_string(seed), [seed] { return ToFrame(synth::NoiseFrame(kFrameW, kFrameH, seed)); });
    for (uint32_t seed : {11u, 12u})
        add("text-" + std::to_string(seed), [seed] {
            // A slight blur softens the printed text, so its strokes have grey edges.
            synth::Gray g = synth::TextPage(kFrameW, kFrameH, seed);
            synth::Blur(g, 0.7);
            return ToFrame(std::move(g));
        });
    add("finders-3px", [] { return FinderTiling(3); });
    // About 1,100 finders: zxing-cpp needs seconds on it, so the quick run leaves it out.
    if (!quick) add("finders-2px", [] { return FinderTiling(2); });
    RunSet(runner, "no-symbol", makers);
}

// Sheets of 20 small symbols (5 × 4 cells of a 640×480 frame); any of the 20 texts counts.
void SheetSet(Runner& runner)
{
    std::vector<Maker> makers;
    for (double module : {1.5, 2.0, 2.5})
        makers.push_back([module] {
            synth::Gray g(kFrameW, kFrameH, 200);
            Case c;
            c.label = "sheet-" + ModuleLabel(module);
            // The cells are 128 by 120 pixels, and i / 5 is meant as integer division. For i = 7,
            // column 2 and row 1, the centre is at 320.3, 180.2. The texts need at most version 2,
            // so even at 2.5 pixels a symbol with its quiet zone takes 33 x 2.5 = 82.5 pixels and
            // stays inside its cell.
            for (int i = 0; i < 20; ++i) {
                const std::string text = "SHEET " + ModuleLabel(module) + " #" + std::to_string(i + 1);
                const synth::Modules m = QrOfText(text);
                synth::Placement pl;
                pl.module = module;
                pl.cx = (i % 5) * 128 + 64 + 0.3;
                pl.cy = (i / 5) * 120 + 60 + 0.2;
                synth::Draw(g, m, pl);
                c.accepted.push_back(text);
            }
            // Blurred once, after all 20 symbols are drawn; inside the loop the first symbols
            // would be blurred again with each later one.
            synth::Blur(g, 0.5);
            c.frame = ToFrame(std::move(g));
            return c;
        });
    RunSet(runner, "sheet-20", makers);
}

// ---- Corpus sets --------------------------------------------------------------------------------

bool CorpusSets(Runner& runner, const Options& o, const std::string& prefix)
{
    const auto sets = SetsWithPrefix(o.corpus, prefix);
    // A missing corpus is an error and not an empty result: false makes main exit with 2, so a
    // wrong directory cannot pass as a good run.
    if (sets.empty()) {
        std::fprintf(stderr, "qr_corpus: no %s* sets in %s\n", prefix.c_str(), o.corpus.c_str());
        return false;
    }
    const auto extras = LoadExtras(o.extra);
    const auto interpretations = LoadInterpretations(o.interpretations);
    for (const std::string& set : sets) {
        runner.BeginSet(set);
        for (const CorpusImage& img : ListSet(o.corpus + "/" + set)) {
            Case c;
            c.label = img.name;
            std::string error;
            // One unreadable image ends the run. Skipping it would shrink the set and make its
            // counts incomparable with those of other runs.
            if (!LoadPgm(img.path, &c.frame, &error)) {
                std::fprintf(stderr, "qr_corpus: %s: %s\n", img.path.c_str(), error.c_str());
                return false;
            }
            // The extras and interpretations files are looked up by set and image name together,
            // as two sets may use the same image name.
            const std::string key = set + "/" + img.name;
            c.accepted.push_back(img.expected);
            // Extra texts are accepted in addition to the expected one, for images that show more
            // than one symbol.
            if (auto it = extras.find(key); it != extras.end())
                c.accepted.insert(c.accepted.end(), it->second.begin(), it->second.end());
            c.interpretation = interpretations.count(key) != 0;
            runner.Add(c);
        }
    }
    return true;
}

void PrintTable(const Runner& runner, const char* family)
{
    // The headings fix the order of the decoders: 0 is ours, 1 is zxing-cpp and 2 is zbar. The 13
    // columns are 2 for the set, 5 for ours and 3 for each peer, so a change in the loop below
    // needs the same change in the headings.
    const auto& decs = runner.decoders();
    Table t({"set", "images", "ours ok", "wrong", "med ms", "p95 ms", "max ms", "zxing ok", "wrong", "med ms",
             "zbar ok", "wrong", "med ms"});
    for (const SetTallies& s : runner.sets()) {
        std::vector<std::string> row = {s.name, std::to_string(s.by_decoder[0].images)};
        for (size_t d = 0; d < decs.size(); ++d) {
            const Tally& x = s.by_decoder[d];
            // A decoder that cannot read this family shows a dash, which keeps it apart from one
            // that tried and read 0.
            const bool present = decs[d]->Present();
            row.push_back(present ? std::to_string(x.read) : "-");
            row.push_back(present ? std::to_string(x.wrong) : "-");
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
    if (!decs[0]->Present())
        std::printf("ours: no %s decoder in this build (empty slot): it decodes nothing.\n", family);
    std::printf("ok = the expected text (or a listed second symbol) was read; wrong = frames with any other text.\n");
    if (decs[2]->Present())
        std::printf("zbar hands out UTF-8 of its own making: where its character-set guess differs (Shift JIS\n"
                    "half-width katakana, some Kanji), its text counts as wrong.\n");
}

// The decode-rate, wrong-text and time targets of our QR decoder, one line each.
void PrintTargets(const Runner& runner)
{
    // Without our decoder in the build there is nothing to measure, so no target is printed as met
    // or missed.
    if (!runner.decoders()[0]->Present()) return;
    std::printf("targets:\n");
    PrintTarget(runner.OursWrong() == 0, "no wrong text (" + std::to_string(runner.OursWrong()) + ")");
    for (const SetTallies& s : runner.sets()) {
        const int ours = s.by_decoder[0].read, zxing = s.by_decoder[1].read;
        // rfind with position 0 matches only at the start of the name, so this picks the corpus
        // sets and leaves the synthetic ones out.
        if (s.name.rfind("qrcode-", 0) == 0)
            PrintTarget(ours >= zxing,
                        s.name + ": ours " + std::to_string(ours) + " >= zxing-cpp " + std::to_string(zxing));
        // The 1.5 pixel set is left out on purpose of this list: it appears in the table but has
        // no target of reading every symbol.
        static const char* const kClean[] = {"synth-2px", "synth-3px", "synth-4px", "synth-6px", "synth-10px"};
        for (const char* clean : kClean)
            if (s.name == clean)
                PrintTarget(ours == s.by_decoder[0].images, s.name + ": every clean symbol (" + std::to_string(ours) +
                                                                " of " + std::to_string(s.by_decoder[0].images) + ")");
    }
    const Times& one = runner.CameraTimes(0, true);
    const Times& none = runner.CameraTimes(0, false);
    // The three time lines are printed together or not at all, as the last one takes the maximum
    // over both groups.
    if (one.ms.empty() || none.ms.empty()) return;  // no camera-sized frames in this run
    PrintTarget(one.Median() <= 8, "640x480 with one symbol: median " + Fixed(one.Median(), 2) + " <= 8 ms");
    PrintTarget(none.Median() <= 2, "640x480 without a symbol: median " + Fixed(none.Median(), 2) + " <= 2 ms");
    const double worst = std::max(one.Max(), none.Max());
    PrintTarget(worst <= 15, "640x480 every frame: max " + Fixed(worst, 2) + " <= 15 ms");
}

// ---- DataMatrix ---------------------------------------------------------------------------------

// A DataMatrix symbol from zint (`args` shell-quoted). Its bottom row is solid, so the run of dark
// modules there is the width, which a rectangle's dump does not tell otherwise.
synth::Modules DataMatrixOf(const std::string& args)
{
    std::string dump;
    // The shell runs this command, so args must come quoted, and its error output is dropped. If
    // zint is missing or refuses the arguments, the dump is empty and an empty symbol is returned
    // below.
    if (FILE* p = popen(("zint --dump -b DATAMATRIX " + args + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) dump.append(buf, n);
        pclose(p);
    }
    const synth::Modules rows = synth::ParseDump(dump, 1);  // one column per row: just the row count
    if (rows.rows == 0) return {};
    // Finds the last line, whatever newlines follow it. For a dump of AB, newline, CD, newline,
    // end is 4 and start is 2, so the bottom row begins at 3. With a single line rfind finds
    // nothing and the row begins at 0.
    const size_t end = dump.find_last_not_of("\n");
    const size_t start = dump.rfind('\n', end);
    const synth::Modules bottom = synth::ParseDump(dump.substr(start == std::string::npos ? 0 : start + 1, end + 1));
    return synth::ParseDump(dump, bottom.cols);
}

// zint symbols drawn on camera frames: sizes, rectangles, GS1 and an ECI, at several module sizes
// and angles, with a little blur; and frames without a symbol.
void DataMatrixSynthSets(Runner& runner, bool quick)
{
    struct Item {
        const char* label;
        const char* args;  // shell-quoted zint arguments
        std::string expected;
    };
    // The GS1 text has no 0x1D here: field 10 comes last, and a separator is only needed between
    // fields.
    const std::vector<Item> items = {
        {"10x10", "--vers=1 -d 123456", "123456"},
        {"24x24", "--vers=8 -d 'Pyxora DataMatrix 24'", "Pyxora DataMatrix 24"},
        {"44x44", "--vers=13 -d 'https://example.org/tallyo/datamatrix?size=44'",
         "https://example.org/tallyo/datamatrix?size=44"},
        {"12x36", "--vers=28 -d 'RECT-12x36'", "RECT-12x36"},
        {"gs1", "--gs1 -d '[01]09501101530003[10]ABC123'",
         "0109501101530003"
         "10ABC123"},
        {"eci", "--eci=26 -d 'Grüße'", "Grüße"},
    };
    // Six symbols at three module sizes and four angles make 72 cases; the quick run has 12.
    std::vector<Maker> makers;
    for (const Item& it : items)
        for (double module : quick ? std::vector<double>{3} : std::vector<double>{2, 3, 5})
            for (double angle : quick ? std::vector<double>{0, 30} : std::vector<double>{0, 30, 90, 200})
                makers.push_back([it, module, angle] {
                    // Unlike the QR symbols these are not kept between cases, so each case runs
                    // zint again.
                    const synth::Modules m = DataMatrixOf(it.args);
                    Look look;
                    look.module = module;
                    look.angle = angle;
                    look.blur = 0.6;
                    char label[64];
                    std::snprintf(label, sizeof label, "%s-%gpx-r%g", it.label, module, angle);
                    return DrawCase(label, m, look, it.expected, 1);
                });
    RunSet(runner, "synth-datamatrix", makers);

    // Small images cropped to the symbol's own edge, as a reader that crops its frames hands them on.
    std::vector<Maker> crops;
    // DrawCase would put the symbol on a full camera frame, so these cases draw their own small
    // one. There are 24, or 12 in the quick run.
    for (const Item& it : items)
        for (double module : quick ? std::vector<double>{2} : std::vector<double>{2, 4})
            for (int quiet : {0, 1})
                crops.push_back([it, module, quiet] {
                    const synth::Modules m = DataMatrixOf(it.args);
                    // The frame ends right at the symbol or one module beyond it. A 10x10 symbol
                    // at 2 pixels with one quiet module gives (10 + 2) x 2 = 24 pixels a side.
                    // Columns and rows are sized separately, since one of the items is a
                    // rectangle.
                    synth::Gray g(int((m.cols + 2 * quiet) * module), int((m.rows + 2 * quiet) * module), 235);
                    synth::Placement pl;
                    pl.module = module;
                    synth::Draw(g, m, pl, 20, 235, quiet);
                    synth::Blur(g, 0.5);
                    Case c;
                    char label[64];
                    std::snprintf(label, sizeof label, "%s-%gpx-q%d", it.label, module, quiet);
                    c.label = label;
                    c.frame = ToFrame(std::move(g));
                    c.accepted = {it.expected};
                    return c;
                });
    RunSet(runner, "crop-datamatrix", crops);

    std::vector<Maker> none;
    auto add = [&](const std::string& label, std::function<Frame()> make) {
        none.push_back(NoSymbolCase(label, std::move(make)));
    };
    add("blank", [] { return ToFrame(synth::Gray(kFrameW, kFrameH, 200)); });
    add("noise-7", [] { return ToFrame(synth::NoiseFrame(kFrameW, kFrameH, 7)); });
    add("text-11", [] {
        synth::Gray g = synth::TextPage(kFrameW, kFrameH, 11);
        synth::Blur(g, 0.7);
        return ToFrame(std::move(g));
    });
    // A QR symbol that the DataMatrix decoder must leave alone. Only the frame is kept from
    // DrawCase; its empty accepted text is dropped, so the case accepts nothing.
    add("qr", [] {
        Look look;
        return DrawCase("qr", QrOfText("NOT A DATAMATRIX"), look, "", 1).frame;
    });
    RunSet(runner, "no-datamatrix", none);
}

void PrintDataMatrixTargets(const Runner& runner)
{
    if (!runner.decoders()[0]->Present()) return;
    std::printf("targets:\n");
    PrintTarget(runner.OursWrong() == 0, "no wrong text (" + std::to_string(runner.OursWrong()) + ")");
    for (const SetTallies& s : runner.sets()) {
        // A fixed floor of 26 images for this one set, where the QR targets measure against
        // zxing-cpp instead.
        if (s.name == "datamatrix-1")
            PrintTarget(s.by_decoder[0].read >= 26,
                        s.name + ": ours " + std::to_string(s.by_decoder[0].read) + " >= 26");
    }
    const Times& none = runner.CameraTimes(0, false);
    const Times& one = runner.CameraTimes(0, true);
    // Each time target stands alone here, so a run with only one kind of camera frame still prints
    // its line.
    if (!one.ms.empty())
        PrintTarget(one.Median() <= 3, "640x480 with one symbol: median " + Fixed(one.Median(), 2) + " <= 3 ms");
    if (!none.ms.empty())
        PrintTarget(none.Median() <= 3, "640x480 without a symbol: median " + Fixed(none.Median(), 2) + " <= 3 ms");
}

}  // namespace

int main(int argc, char** argv)
{
    const auto options = ParseOptions(argc, argv, kUsage);
    if (!options) return 2;
    // The current budget is read, changed and written back so that its other settings survive.
    // This has to happen before the first frame is decoded.
    if (options->no_budget) {
        pyxora::QrTimeBudget budget = pyxora::GetQrTimeBudget();
        budget.enabled = false;
        pyxora::SetQrTimeBudget(budget);
    }
    Runner runner(Family::Qr, *options);
    if (!options->synthetic_only && !CorpusSets(runner, *options, "qrcode-")) return 2;
    // Each of these calls decodes its frames before it returns, so the tables below see complete
    // counts.
    if (!options->no_synthetic) {
        ModuleSizeSets(runner, options->quick);
        RotationSet(runner, options->quick);
        PerspectiveSet(runner, options->quick);
        BlurSet(runner, options->quick);
        NoiseSet(runner, options->quick);
        CharsetSet(runner);
        SheetSet(runner);
        NoSymbolSet(runner, options->quick);
    }
    PrintTable(runner, "QR");
    PrintTargets(runner);

    // A second runner keeps the DataMatrix counts and times apart from the QR ones. Its corpus
    // sets can still end the program with 2, after the QR results are printed.
    Runner dm(Family::DataMatrix, *options);
    if (!options->synthetic_only && !CorpusSets(dm, *options, "datamatrix-")) return 2;
    if (!options->no_synthetic) DataMatrixSynthSets(dm, options->quick);
    std::printf("\nDataMatrix\n");
    PrintTable(dm, "DataMatrix");
    PrintDataMatrixTargets(dm);

    const int wrong = runner.OursWrong() + dm.OursWrong();
    // Only wrong texts can fail the run, and only when the option asks for it. Missed targets and
    // unread symbols are printed but leave the exit code at 0.
    if (options->fail_on_wrong && wrong > 0) {
        std::printf("FAIL: our decoder gave %d wrong text%s\n", wrong, wrong == 1 ? "" : "s");
        return 1;
    }
    return 0;
}
