/*
 * Builds known QR input for the tests and runs the decoder on it. Symbols come from the zint
 * command line tool, whose hex dump becomes one byte per module; the synth functions draw those
 * modules into a grey frame, which then passes through the decoder's create, decode, free and
 * destroy calls. Error-correction codewords and module positions are worked out here as well, so
 * that a test can damage or rewrite a symbol in place. When zint fails the result is empty and the
 * width 0, which callers have to check.
 */
#include "qr_test_util.h"

#include "qr/qr_module.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qr/galois.h"
#include "qr/qr_bitstream.h"

extern char** environ;

namespace qrtest {

std::vector<uint8_t> ZintMatrix(const std::vector<std::string>& args, int* width)
{
    *width = 0;
    std::vector<std::string> all = {"zint", "--dump"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they are added, so the pipe's write end must
    // become stdout before the original descriptor is closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, "zint", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end, or the read loop below would never see end of
    // file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return {};
    }
    std::string out;
    char buf[4096];
    ssize_t got;
    while ((got = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(got));
    // The pipe is drained before waitpid: a child blocked on a full pipe would never exit.
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};

    // Each line holds one row as groups of hex digits, most significant bit first; a row whose
    // width is not a multiple of 8 ends with a single digit.
    std::vector<std::vector<uint8_t>> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<uint8_t> row;
        for (char ch : line) {
            if (!std::isxdigit(static_cast<unsigned char>(ch))) continue;
            const int v = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : (std::tolower(ch) - 'a' + 10);
            for (int b = 3; b >= 0; --b) row.push_back((v >> b) & 1);
        }
        if (!row.empty()) rows.push_back(row);
    }
    // The symbol is square, so the number of rows gives the side. Entries beyond it are filler
    // from the last hex digit: 21 modules take six digits, which is 24 entries, and the last three
    // are dropped.
    const int n = static_cast<int>(rows.size());
    if (n == 0) return {};
    std::vector<uint8_t> m;
    for (auto& row : rows) {
        if (static_cast<int>(row.size()) < n) return {};
        m.insert(m.end(), row.begin(), row.begin() + n);
    }
    *width = n;
    return m;
}

std::string ScratchPath(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::path(TALLYO_BUILD_DIR) / "qr-test-scratch";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Binary mode keeps the bytes as they are. If the file can't be opened, the write fails too and
// the result is false.
bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// Needs e of at least 1, since rem[0] is read for each data codeword. With e = 1 the generator is
// x + 1 and the result is the XOR of the data: 0x10, 0x20 gives 0x30.
std::vector<uint8_t> RsEncode(const std::vector<uint8_t>& data, int e)
{
    constexpr auto& gf = pyxora::kGf256;
    // Generator (x - a^0)(x - a^1)...(x - a^(e-1)), g[i] = coefficient of x^i.
    std::vector<unsigned> g = {1};
    for (int i = 0; i < e; ++i) {
        std::vector<unsigned> next(g.size() + 1, 0);
        for (size_t j = 0; j < g.size(); ++j) {
            next[j + 1] ^= g[j];
            next[j] ^= gf.Mul(g[j], gf.Pow(static_cast<unsigned>(i)));
        }
        g = next;
    }
    // Remainder of data(x) * x^e divided by g, by long division from the first codeword.
    std::vector<unsigned> rem(e, 0);  // rem[0] is the highest degree
    for (uint8_t d : data) {
        const unsigned factor = d ^ rem[0];
        rem.erase(rem.begin());
        rem.push_back(0);
        // The generator's leading coefficient g[e] is 1 and cancels the term just shifted out, so
        // only the e lower coefficients are applied, highest degree first.
        for (int i = 0; i < e; ++i) rem[i] ^= gf.Mul(factor, g[e - 1 - i]);
    }
    return std::vector<uint8_t>(rem.begin(), rem.end());
}

std::vector<uint8_t> BlockPolynomial(const std::vector<uint8_t>& data, const std::vector<uint8_t>& ec)
{
    // Index i is the coefficient of x^i: data d0, d1 with ec e0, e1 becomes e1, e0, d1, d0.
    std::vector<uint8_t> p(ec.rbegin(), ec.rend());
    p.insert(p.end(), data.rbegin(), data.rend());
    return p;
}

std::vector<int> PlacementOrder(int version)
{
    const int n = pyxora::QrSymbolSize(version);
    pyxora::QrCentre centres[pyxora::kQrMaxAlignmentCentres];
    const int count = pyxora::AlignmentCentres(version, centres);
    std::vector<uint8_t> map(static_cast<size_t>(n) * n);
    pyxora::BuildFunctionMap(version, n, centres, count, map.data());
    // Two-column strips from the right, zig-zagging; the timing column is not a strip column.
    std::vector<int> order;
    int strip = 0;
    for (int x = n - 1; x > 0; x -= 2, ++strip) {
        // From column 6 leftwards the strips move over by one, so the pairs become 5-4, 3-2 and
        // 1-0 and column 6 is never visited.
        const int right = x <= 6 ? x - 1 : x;
        for (int step = 0; step < n; ++step) {
            const int y = strip % 2 == 0 ? n - 1 - step : step;
            for (int c : {right, right - 1}) {
                // Function modules carry no data and are passed over. Modules left after the last
                // whole codeword are listed too, so the result can be longer than eight times the
                // codeword count.
                if (!map[y * n + c]) order.push_back(y * n + c);
            }
        }
    }
    return order;
}

}  // namespace qrtest

namespace qrtest {

synth::Modules QrModules(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"-b", "QRCODE"};
    all.insert(all.end(), args.begin(), args.end());
    int width = 0;
    const std::vector<uint8_t> dump = ZintMatrix(all, &width);
    synth::Modules m;
    if (dump.empty() || width <= 0) return m;
    m.cols = width;
    m.rows = static_cast<int>(dump.size()) / width;
    m.dark = dump;
    return m;
}

synth::Gray QrFrame(const synth::Modules& m, int width, int height, const synth::Placement& placement)
{
    synth::Gray g(width, height, 235);
    synth::Draw(g, m, placement);
    return g;
}

int DecodeQrFrame(const synth::Gray& frame, std::string* text)
{
    const pyxora::DecoderModule* module = pyxora::QRCode2D_Decoder();
    void* handle = module->CreateDecoder(0);
    std::vector<uint8_t> pixels = frame.pixels;
    pyxora::DecodeImage image;
    image.width = frame.width;
    image.height = frame.height;
    image.stride = frame.width;
    image.pixels = pixels.data();
    pyxora::DecodeResult* results = nullptr;
    int32_t count = 0;
    const int rc = module->Decode(handle, nullptr, &image, &results, &count);
    // Only the first result is copied, by its length so that zero bytes survive, and before
    // FreeResults releases it. Without a result the caller's text stays as it was.
    if (results != nullptr && results->text != nullptr && text != nullptr)
        text->assign(results->text, static_cast<size_t>(results->length));
    module->FreeResults(results, count);
    module->DestroyDecoder(handle);
    return rc;
}

}  // namespace qrtest

namespace qrtest {

synth::Gray FinderTiling(int width, int height, double module)
{
    synth::Gray g(width, height, 235);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int mx = static_cast<int>(x / module) % 8, my = static_cast<int>(y / module) % 8;
            if (mx == 7 || my == 7) continue;
            // Distance in rings from the centre of the 7 x 7 pattern: 0 and 1 form the dark core,
            // 2 is the light ring, 3 the dark outer one. A line through the centre thus gives runs
            // of 1, 1, 3, 1, 1.
            const int ring = std::max(std::abs(mx - 3), std::abs(my - 3));
            if (ring != 2) g.at(x, y) = 20;
        }
    return g;
}

}  // namespace qrtest
