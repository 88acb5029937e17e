// DataMatrix test frames: symbols from the zint command line (`--dump`), drawn into luma frames.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pyxora::testing {

using ModuleGrid = std::vector<std::vector<bool>>;  // rows of modules, true = dark

// Runs zint (no shell) and returns the symbol's modules; empty when zint fails.
inline ModuleGrid ZintDataMatrix(const std::string& text, const std::vector<std::string>& extra = {})
{
    std::vector<std::string> args = {"zint", "-b", "DATAMATRIX", "--dump"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("-d");
    args.push_back(text);
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("zint", argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};

    std::vector<std::string> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::string bits;
        for (char c : line) {
            if (c == ' ') continue;
            const int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (v < 0) return {};
            for (int b = 3; b >= 0; --b) bits.push_back(((v >> b) & 1) ? '1' : '0');
        }
        if (!bits.empty()) rows.push_back(bits);
    }
    if (rows.empty()) return {};
    // The bottom row of a DataMatrix symbol is solid: its run of dark modules is the width.
    const size_t width = rows.back().find('0') == std::string::npos ? rows.back().size() : rows.back().find('0');
    ModuleGrid grid;
    for (const auto& r : rows) {
        std::vector<bool> row;
        for (size_t x = 0; x < width && x < r.size(); ++x) row.push_back(r[x] == '1');
        grid.push_back(row);
    }
    return grid;
}

// Draws `grid` centred on a light `width` x `height` frame, `scale` pixels per module.
inline std::vector<uint8_t> RenderFrame(const ModuleGrid& grid, int width = 640, int height = 480, int scale = 6,
                                        uint8_t light = 210, uint8_t dark = 35)
{
    std::vector<uint8_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height), light);
    if (grid.empty()) return frame;
    const int rows = static_cast<int>(grid.size());
    const int cols = static_cast<int>(grid[0].size());
    const int x0 = (width - cols * scale) / 2;
    const int y0 = (height - rows * scale) / 2;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            if (!grid[static_cast<size_t>(y)][static_cast<size_t>(x)]) continue;
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx) {
                    const int px = x0 + x * scale + dx;
                    const int py = y0 + y * scale + dy;
                    if (px >= 0 && px < width && py >= 0 && py < height) {
                        frame[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)] = dark;
                    }
                }
            }
        }
    }
    return frame;
}

// One symbol of the zint table: zint's arguments (the data last, after -d) and the text the module
// hands on for it.
struct ZintCase {
    std::string label;
    std::vector<std::string> args;
    std::string data;
    std::string text;
};

// DataMatrix symbols across the sizes (10 x 10 to 144 x 144, the rectangles), GS1, ECI and binary
// data with NUL bytes.
inline std::vector<ZintCase> ZintTable()
{
    std::string long_text;
    for (int i = 0; long_text.size() < 1000; ++i) long_text += "Line " + std::to_string(i) + ": DataMatrix 144. ";
    return {
        {"10x10", {"--vers=1"}, "123456", "123456"},
        {"14x14", {"--vers=3"}, "ABCDEFG", "ABCDEFG"},
        {"20x20", {"--vers=6"}, "Twenty by twenty", "Twenty by twenty"},
        {"32x32", {"--vers=10"}, "https://example.org/dm?32", "https://example.org/dm?32"},
        {"64x64", {"--vers=15"}, long_text.substr(0, 200), long_text.substr(0, 200)},
        {"104x104", {"--vers=20"}, long_text.substr(0, 600), long_text.substr(0, 600)},
        {"144x144", {"--vers=24"}, long_text, long_text},
        {"8x18", {"--vers=25"}, "AB12", "AB12"},
        {"12x26", {"--vers=27"}, "rect 12x26", "rect 12x26"},
        {"16x48", {"--vers=30"}, "sixteen by forty-eight", "sixteen by forty-eight"},
        {"gs1",
         {"--gs1"},
         "[01]09501101530003[10]ABC123[21]XYZ",
         "010950110153000310ABC123\x1D"
         "21XYZ"},
        {"eci-latin1",
         {"--eci=3"},
         "Gr\xC3\xBC\xC3\x9F"
         "e \\o/",
         "]d4\\000003Gr\xFC\xDF"
         "e \\\\o/"},
        {"eci-utf8", {"--eci=26"}, "\xE6\xB1\x89\xE5\xAD\x97", "]d4\\000026\xE6\xB1\x89\xE5\xAD\x97"},
        {"binary-nul", {"--binary", "--esc"}, "A\\0B\\x01\\xFFz\\0", std::string("A\0B\x01\xFFz\0", 7)},
    };
}

// Reads a binary PGM (P5, maxval 255, no comments); false when it is not one.
inline bool ReadPgm(const std::string& path, int& width, int& height, std::vector<uint8_t>& pixels)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> width >> height >> maxval) || magic != "P5" || maxval != 255 || width <= 0 || height <= 0) {
        return false;
    }
    in.get();
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return static_cast<size_t>(in.gcount()) == pixels.size();
}

}  // namespace pyxora::testing
