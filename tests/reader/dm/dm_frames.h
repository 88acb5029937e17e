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
inline ModuleGrid ZintDataMatrix(const std::string& text, const std::vector<std::string>& extra = {}) {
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
                                        uint8_t light = 210, uint8_t dark = 35) {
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

// Reads a binary PGM (P5, maxval 255, no comments); false when it is not one.
inline bool ReadPgm(const std::string& path, int& width, int& height, std::vector<uint8_t>& pixels) {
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
