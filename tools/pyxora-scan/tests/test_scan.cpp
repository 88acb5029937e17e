// pyxora-scan: loading, escaping, the decoder order, and the command on the kept fixtures.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decoders/standard.h"
#include "dm/dm_module.h"
#include "hanxin/hx_entry.h"
#include "linear/linear_module.h"
#include "qr/qr_search.h"
#include "scan.h"

namespace pyxora::scan {
namespace {

namespace fs = std::filesystem;

// The bytes of a string literal, embedded NULs included.
template<std::size_t N>
std::vector<uint8_t> Bytes(const char (&s)[N])
{
    // N counts the literal's closing NUL, which is left out.
    return std::vector<uint8_t>(s, s + N - 1);
}

TEST(ScanEscape, ControlBytesAndBackslashAreEscaped)
{
    // The control-byte case passes its length of 4, because a std::string built from the bare
    // pointer would end at the leading NUL. The last case shows that a backslash and a t already
    // in the text stay distinct from an escaped TAB.
    const std::pair<std::string, std::string> cases[] = {
        {"plain text 123", "plain text 123"},
        {"a\\b", "a\\\\b"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {std::string("\x00\x01\x1f\x7f", 4), "\\x00\\x01\\x1F\\x7F"},
        {" ~", " ~"},
        {"\xc3\xa9\x80\xff", "\xc3\xa9\x80\xff"},  // bytes above 0x7F pass through
        {"\\t", "\\\\t"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(EscapeText(in.data(), in.size()), out) << out;
}

TEST(ScanLoad, PnmHeadersDepthsAndColour)
{
    // Shared by all the decodes below, so each success must replace the size and pixels left by
    // the one before.
    LumaImage img;
    std::string error;
    ASSERT_TRUE(DecodePnm(Bytes("P5\n# made by hand\n3 1 255\n\x00\x80\xff"), img, error)) << error;
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.height, 1);
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{0, 128, 255}));

    // Header fields parted by spaces on one line, and a maxval below 255: 15 scales to 255, and 5
    // to (5 * 255 + 7) / 15 = 85.
    ASSERT_TRUE(DecodePnm(Bytes("P5 2 1 15\n\x0f\x05"), img, error)) << error;
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{255, 85}));

    // Two-byte samples, high byte first: 0x8000 is 32768, and (32768 * 255 + 32767) / 65535 gives
    // 128.
    ASSERT_TRUE(DecodePnm(Bytes("P5\n2 1\n65535\n\xff\xff\x80\x00"), img, error)) << error;
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{255, 128}));

    // Colour: red, green, blue, white.
    ASSERT_TRUE(DecodePnm(Bytes("P6\n4 1\n255\n\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff"), img, error))
        << error;
    // The weights show in the pure colours: 299, 587 and 114 thousandths of 255, rounded, are 76,
    // 150 and 29.
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{76, 150, 29, 255}));
}

TEST(ScanLoad, BrokenPnmIsRefused)
{
    // Each entry fails at a different check. The 70000 x 70000 header has no samples either, but
    // 4900000000 pixels are refused before the length is looked at. The last entry ends right
    // after maxval, so the separator check fails at the end of the data.
    const std::vector<std::vector<uint8_t>> cases = {
        Bytes(""),
        Bytes("P2\n1 1 255\n0"),
        Bytes("P5\n2 2 255\n\x01\x02\x03"),  // truncated
        Bytes("P5\n0 2 255\n"),              // zero width
        Bytes("P5\n1 1 0\n\x00"),            // zero maxval
        Bytes("P5\n1 1 70000\n\x00\x00"),    // maxval too big
        Bytes("P5\n70000 70000 255\n"),      // more pixels than accepted
        Bytes("P5\n99999999999 1 255\n"),    // number overflow
        Bytes("P5\n1 1 255"),                // no sample and no separator
    };
    for (const auto& c : cases) {
        LumaImage img;
        std::string error;
        EXPECT_FALSE(DecodePnm(c, img, error)) << std::string(c.begin(), c.end());
        // The caller prints this reason after the file name, so a refusal without one would leave
        // the user with nothing to go on.
        EXPECT_FALSE(error.empty());
    }
}

fs::path TempDir()
{
    // The process id keeps test runs that go on at the same time apart. Tests within one process
    // share the folder, and create_directories accepts one that already exists, so it can be
    // called again at will, also after a test has removed the folder.
    fs::path dir = fs::path(TALLYO_BUILD_DIR) / "test-pyxora-scan" / std::to_string(getpid());
    fs::create_directories(dir);
    return dir;
}

bool WritePng(const fs::path& path, uint32_t format, uint32_t w, uint32_t h, const std::vector<uint8_t>& data)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = w;
    png.height = h;
    png.format = format;
    // The first 0 writes the samples without converting them to 8 bits, the second means packed
    // rows. libpng returns 0 on failure, which becomes false here.
    return png_image_write_to_file(&png, path.c_str(), 0, data.data(), 0, nullptr) != 0;
}

TEST(ScanLoad, PngGreyColourAndAlphaOverWhite)
{
    const fs::path dir = TempDir();
    // Grey passes through the RGB path unchanged: with equal channels the weights add up to 1000,
    // so 100 gives (100000 + 500) / 1000 = 100.
    ASSERT_TRUE(WritePng(dir / "grey.png", PNG_FORMAT_GRAY, 3, 1, {0, 100, 255}));
    ASSERT_TRUE(WritePng(dir / "rgb.png", PNG_FORMAT_RGB, 2, 1, {255, 0, 0, 0, 0, 255}));
    // Two black pixels, the first fully transparent and the second opaque, so only the alpha tells
    // them apart.
    ASSERT_TRUE(WritePng(dir / "rgba.png", PNG_FORMAT_RGBA, 2, 1, {0, 0, 0, 0, 0, 0, 0, 255}));

    LumaImage img;
    std::string error;
    ASSERT_TRUE(LoadLuma(dir / "grey.png", img, error)) << error;
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{0, 100, 255}));
    ASSERT_TRUE(LoadLuma(dir / "rgb.png", img, error)) << error;
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{76, 29}));
    ASSERT_TRUE(LoadLuma(dir / "rgba.png", img, error)) << error;
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{255, 0}));  // transparent black shows the white below

    // The signature is right, so LoadLuma takes the PNG path and the refusal has to come from
    // libpng.
    std::ofstream(dir / "bad.png", std::ios::binary) << "\x89PNG\r\n\x1a\n garbage";
    EXPECT_FALSE(LoadLuma(dir / "bad.png", img, error));
    EXPECT_FALSE(LoadLuma(dir / "missing.pgm", img, error));
    EXPECT_FALSE(error.empty());
    // Cleared so that the check after the folder cannot pass on a reason left by an earlier
    // failure.
    error.clear();
    EXPECT_FALSE(LoadLuma(dir, img, error));  // a folder is not an image
    EXPECT_FALSE(error.empty());
    fs::remove_all(dir);
}

// Fake modules that tell what they saw: each answers with a fixed text; the Han Xin fake
// binarises its input in place and the DataMatrix fake reports whether its input is untouched.
std::vector<std::string> order;

DecoderHandle Create(int32_t)
{
    // Any non-null value serves as a handle, since none of the fakes looks at it.
    return reinterpret_cast<DecoderHandle>(1);
}
int32_t Destroy(DecoderHandle)
{
    return 0;
}

int32_t Answer(const char* text, DecodeResult** results)
{
    // Allocated by the library's own function because the module table built by Fake names
    // FreeDecodeResults to release it.
    DecodeResult* r = AllocDecodeResults(1);
    if (r == nullptr) return kDecodeNoMemory;
    SetDecodeResultText(r, text, std::strlen(text), 0);
    *results = r;
    return 0;
}

int32_t LinearDecode(DecoderHandle, int32_t*, DecodeImage*, DecodeResult** results, int32_t*)
{
    order.push_back("linear");
    // The same text as the QR fake gives, so that the test can tell the linear prefix rule from a
    // rule applied to all texts.
    return Answer("]C10456", results);
}
int32_t QrDecode(DecoderHandle, int32_t*, DecodeImage*, DecodeResult** results, int32_t*)
{
    order.push_back("qr");
    return Answer("]C10456", results);
}
int32_t HxDecode(DecoderHandle, int32_t*, DecodeImage* image, DecodeResult** results, int32_t*)
{
    order.push_back("hx");
    // Stands for a decoder that spoils its input: the test's pixels of 100 turn into 0, which the
    // DataMatrix fake would notice if the buffer were shared.
    for (int32_t i = 0; i < image->width * image->height; ++i) image->pixels[i] = image->pixels[i] < 128 ? 0 : 255;
    return Answer("hx", results);
}
int32_t DmDecode(DecoderHandle, int32_t*, DecodeImage* image, DecodeResult** results, int32_t*)
{
    order.push_back("dm");
    // Looks for exactly 100, the value the test fills its image with.
    return Answer(image->pixels[0] == 100 ? "dm untouched" : "dm binarised", results);
}
int32_t DmNoText(DecoderHandle, int32_t*, DecodeImage*, DecodeResult**, int32_t*)
{
    // Reports success but leaves results untouched, the case that must come out as an empty text.
    return 0;
}

constexpr DecoderModule Fake(int32_t (*decode)(DecoderHandle, int32_t*, DecodeImage*, DecodeResult**, int32_t*))
{
    // The values are positional and must follow the field order of DecoderModule. The fake modules
    // differ in the decode function alone and share Create, Destroy and FreeDecodeResults.
    return {kDecoderModuleMagic, 0,      2, 2, 0, nullptr, nullptr, nullptr, &Create, &Destroy, nullptr, decode,
            &FreeDecodeResults,  nullptr};
}
const DecoderModule kLinear = Fake(&LinearDecode);
const DecoderModule kQr = Fake(&QrDecode);
const DecoderModule kHx = Fake(&HxDecode);
const DecoderModule kDm = Fake(&DmDecode);
const DecoderModule kDmNoText = Fake(&DmNoText);

TEST(ScanImage, PipelineOrderPrefixRuleAndScratchCopy)
{
    DecoderSet set;
    set.linear = &kLinear;
    set.qr = &kQr;
    set.hanxin = &kHx;
    set.datamatrix = &kDm;
    // 100 lies below the Han Xin fake's threshold of 128, so binarising changes it and any damage
    // shows.
    LumaImage img{2, 2, {100, 100, 100, 100}};

    order.clear();
    // Only the first text loses its "]C1"; "dm untouched" proves that Han Xin worked on a copy.
    EXPECT_EQ(ScanImage(set, Selection{}, img), (std::vector<std::string>{"0456", "]C10456", "hx", "dm untouched"}));
    EXPECT_EQ(order, (std::vector<std::string>{"linear", "qr", "hx", "dm"}));
    // The caller's image is const for ScanImage and must still hold its values after the Han Xin
    // fake has written to its input.
    EXPECT_EQ(img.pixels[0], 100);

    order.clear();
    // The flags are in the order of Selection's fields: linear, qr, hanxin, datamatrix.
    EXPECT_EQ(ScanImage(set, Selection{false, true, false, true}, img),
              (std::vector<std::string>{"]C10456", "dm untouched"}));
    EXPECT_EQ(order, (std::vector<std::string>{"qr", "dm"}));

    set.datamatrix = &kDmNoText;  // success without a text is reported as an empty text
    EXPECT_EQ(ScanImage(set, Selection{false, false, false, true}, img), std::vector<std::string>{""});
    set.datamatrix = nullptr;  // an empty slot reports nothing
    EXPECT_TRUE(ScanImage(set, Selection{false, false, false, true}, img).empty());
}

struct RunResult {
    // Stays -1 in RunScan when the child did not exit normally, for instance when a signal ended
    // it, so a crash cannot pass for an exit code.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the real command in a child process with its output sent to two files, then reads them once
// the child has ended. Files, unlike pipes, need no reading while the child runs, so a long output
// cannot block it. Each call overwrites the files of the one before.
RunResult RunScan(const std::vector<std::string>& args)
{
    const fs::path dir = TempDir();
    const std::string out_path = dir / "out.txt";
    const std::string err_path = dir / "err.txt";
    RunResult r;
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leaves with _exit on failure, so it does not run the exit handlers or flush
        // the stdio buffers it inherited from the test process.
        if (!freopen(out_path.c_str(), "w", stdout) || !freopen(err_path.c_str(), "w", stderr)) _exit(126);
        std::vector<std::string> all = {PYXORA_SCAN_BIN};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers are taken after the last insertion, because growing the vector moves its
        // strings and can leave earlier pointers dangling. The strings must live until execv has
        // copied them.
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(PYXORA_SCAN_BIN, argv.data());
        // Reached only when execv fails, as it does not return on success.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::stringstream o, e;
    // An empty file sets the failbit of o, since nothing was inserted, but str() still gives the
    // empty string wanted here.
    o << std::ifstream(out_path).rdbuf();
    e << std::ifstream(err_path).rdbuf();
    r.out = o.str();
    r.err = e.str();
    return r;
}

std::string Fixture(const std::string& name)
{
    return std::string(TALLYO_TEST_DATA_DIR) + "/dm/" + name;
}

TEST(ScanCommand, FixturesPrintTheirExpectedLines)
{
    // expected.tsv: NAME<TAB>escaped text; the command prints the path as given.
    std::ifstream expected(Fixture("expected.tsv"));
    std::vector<std::string> args = {"--dm"};
    std::string want;
    for (std::string line; std::getline(expected, line);) {
        // The text in the table is already escaped, so the part from the TAB on is taken as it
        // stands and only the name is turned into the full path the command will print.
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        args.push_back(Fixture(line.substr(0, tab)));
        want += Fixture(line.substr(0, tab)) + line.substr(tab) + "\n";
    }
    // The flag plus at least three fixtures; a missing or nearly empty table fails here instead of
    // comparing next to nothing.
    ASSERT_GE(args.size(), 4u);
    // Adds nothing to want: an image without a symbol prints no line and still counts as success.
    args.push_back(Fixture("blank.pgm"));
    const RunResult r = RunScan(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.err, "");
}

TEST(ScanCommand, SelectionAndUnreadableFiles)
{
    const std::string hello = Fixture("hello.pgm");
    // No flag: every decoder; only DataMatrix exists here, so the same line.
    RunResult r = RunScan({hello});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, hello + "\tHello DataMatrix\n");

    // A flag naming other decoders leaves DataMatrix out.
    r = RunScan({"--qr", "--linear", hello});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");

    // An unreadable file is named on stderr, the others are still scanned, exit 2.
    const std::string missing = Fixture("no-such-file.pgm");
    r = RunScan({"--dm", missing, hello});
    // The missing file comes first on purpose: the later success must neither be skipped nor clear
    // the status.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, hello + "\tHello DataMatrix\n");
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;

    // No files at all and an unknown option are both command-line errors, found before any image
    // is opened.
    EXPECT_EQ(RunScan({}).status, 2);
    EXPECT_EQ(RunScan({"--nope", hello}).status, 2);
}

TEST(ScanCommand, ZintPngDecodes)
{
    const fs::path dir = TempDir();
    const std::string png = dir / "dm.png";
    const pid_t pid = fork();
    if (pid == 0) {
        // Coloured on purpose, to take the symbol through the luma conversion: the foreground
        // 203070 becomes 51 and the background F0E8C0 becomes 230, which leaves the contrast the
        // decoder needs. The cast at the end gives the variable argument list a closing null of
        // pointer type.
        execlp("zint", "zint", "-b", "DATAMATRIX", "--scale=3", "--whitesp=3", "--vwhitesp=3", "--fg=203070",
               "--bg=F0E8C0", "--filetype=PNG", "-o", png.c_str(), "-d", "png: colour in", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // zint has to be on the PATH; without it the child exits with 127 and the test fails rather
    // than being skipped.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "zint failed";
    const RunResult r = RunScan({"--dm", png});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, png + "\tpng: colour in\n");
}

// zint draws `data` as a PNG in the test's folder; the path, or "" when zint failed.
std::string ZintPng(const std::string& name, std::vector<std::string> args, const std::string& data)
{
    const std::string png = (fs::path(TempDir()) / name).string();
    std::vector<std::string> all = {"zint", "--filetype=PNG", "-o", png};
    // The symbol's own options go before -d, so that data stays the last argument, directly after
    // the option it belongs to.
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("-d");
    all.push_back(data);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("zint", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The empty path lets the caller report the failure, as an ASSERT cannot be used in a function
    // that returns a value.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? png : "";
}

// A clock that runs a second every time it is read: the machine as busy as it gets.
int64_t RacingClock()
{
    static std::atomic<int64_t> now{0};
    // The first read gives 1'000'000'000, the next 2'000'000'000, so time passes with the number
    // of reads and not with the real speed of the machine. The atomic keeps the count right if
    // reads come from several threads.
    return now += 1'000'000'000;
}

// Installs the racing clock in every decoder for the scope's life.
struct RacingClocks {
    RacingClocks()
    {
        // The setters hand back the clock they replace, which is kept for the destructor.
        linear_ = linear::SetLinearClock(&RacingClock);
        hanxin_ = SetHanXinClock(&RacingClock);
        dm_ = SetDataMatrixClock(&RacingClock);
        // For QR the clock is part of the budget, so the whole budget is saved and a copy with
        // another clock installed; its limits stay as they were.
        qr_ = GetQrTimeBudget();
        QrTimeBudget racing = qr_;
        racing.clock = &RacingClock;
        SetQrTimeBudget(racing);
    }
    // These settings outlive the test, so they are put back even when a failed ASSERT leaves the
    // scope early. The budgets end up on, whatever they were before.
    ~RacingClocks()
    {
        linear::SetLinearClock(linear_);
        SetHanXinClock(hanxin_);
        SetDataMatrixClock(dm_);
        SetQrTimeBudget(qr_);
        SetDecodeBudgets(true);
    }
    linear::LinearClock linear_;
    HanXinClock hanxin_;
    DataMatrixClock dm_;
    QrTimeBudget qr_;
};

// With the budgets off, as the tools decode files, every decoder reads the same texts however slow
// the machine seems; with them on, the racing clocks cost texts (so they do reach the decoders).
TEST(ScanImage, BudgetsOffGiveTheSameTextsOnTheBusiestMachine)
{
    struct Symbol {
        std::string file;
        std::string text;
    };
    // One symbol for each decoder. The DataMatrix one has no margin at all.
    const std::vector<Symbol> symbols = {
        {ZintPng("qr.png", {"-b", "QRCODE", "--scale=3"}, "Same every time"), "Same every time"},
        {ZintPng("code128.png", {"-b", "CODE128", "--scale=2", "--height=40"}, "RACE-128"), "RACE-128"},
        {ZintPng("hanxin.png", {"-b", "HANXIN", "--scale=5", "--whitesp=20", "--vwhitesp=20"}, "HX 1234"), "HX 1234"},
        {ZintPng("dm.png", {"-b", "DATAMATRIX", "--scale=4", "--whitesp=0", "--vwhitesp=0"}, "cropped tight"),
         "cropped tight"},
    };
    const DecoderSet set = ScanDecoders();
    int with_budgets = 0;
    for (const Symbol& symbol : symbols) {
        ASSERT_FALSE(symbol.file.empty()) << "zint failed";
        LumaImage image;
        std::string error;
        ASSERT_TRUE(LoadLuma(symbol.file, image, error)) << error;

        SetDecodeBudgets(false);
        // The reference run, made with the clocks that were installed before.
        const std::vector<std::string> calm = ScanImage(set, Selection{}, image);
        // Searched for rather than compared as a whole, since all the decoders run over each image
        // and another one may add a text of its own.
        EXPECT_NE(std::find(calm.begin(), calm.end(), symbol.text), calm.end()) << symbol.file;

        // Built after the calm run and destroyed at the end of each round, so the next symbol's
        // reference run has the former clocks again.
        RacingClocks racing;
        // The budgets are still off here, so changing the clocks must change nothing.
        EXPECT_EQ(ScanImage(set, Selection{}, image), calm) << symbol.file;
        SetDecodeBudgets(true);
        // The same image and clocks with the budgets on, so a text missing now was lost to the
        // time limits.
        const std::vector<std::string> hurried = ScanImage(set, Selection{}, image);
        with_budgets += static_cast<int>(std::count(hurried.begin(), hurried.end(), symbol.text));
    }
    // Asks for at least one lost text out of the four, not for all to be lost. Without this,
    // clocks that never reached the decoders would let the comparison above pass for nothing.
    EXPECT_LT(with_budgets, static_cast<int>(symbols.size()));
}

}  // namespace
}  // namespace pyxora::scan
