// QR decoder back end: a clean version 10-M symbol, and a version 40-H symbol with the largest
// correctable number of wrong codewords in every block. The symbols come from the zint CLI.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qr/qr_bitstream.h"

extern char** environ;

namespace {

using namespace pyxora;

// zint --dump output as one byte per module; empty when zint is missing or refuses.
std::vector<uint8_t> ZintMatrix(std::vector<std::string> args) {
  args.insert(args.begin(), {"zint", "-b", "QRCODE", "--dump"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid;
  const int rc = posix_spawnp(&pid, "zint", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(got));
  }
  close(fds[0]);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  std::vector<std::vector<uint8_t>> rows(1);
  for (char ch : out) {
    if (ch == '\n') {
      rows.emplace_back();
    } else if (std::isxdigit(static_cast<unsigned char>(ch))) {
      const int v = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::tolower(ch) - 'a' + 10;
      for (int b = 3; b >= 0; --b) rows.back().push_back((v >> b) & 1);
    }
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  const size_t n = rows.size();
  std::vector<uint8_t> m;
  for (auto& r : rows) {
    if (r.size() < n) return {};
    m.insert(m.end(), r.begin(), r.begin() + static_cast<long>(n));
  }
  return m;
}

// Module index of every data bit in placement order.
std::vector<int> PlacementOrder(int version) {
  const int n = QrSymbolSize(version);
  QrCentre centres[kQrMaxAlignmentCentres];
  std::vector<uint8_t> map(static_cast<size_t>(n) * n);
  BuildFunctionMap(version, n, centres, AlignmentCentres(version, centres), map.data());
  std::vector<int> order;
  int strip = 0;
  for (int x = n - 1; x > 0; x -= 2, ++strip) {
    const int right = x <= 6 ? x - 1 : x;
    for (int step = 0; step < n; ++step) {
      const int y = strip % 2 == 0 ? n - 1 - step : step;
      for (int c : {right, right - 1}) {
        if (!map[y * n + c]) order.push_back(y * n + c);
      }
    }
  }
  return order;
}

std::string Filler(size_t length) {
  std::mt19937 rng(99);
  std::string s;
  while (s.size() < length) s.push_back(static_cast<char>('A' + rng() % 26));
  return s;
}

void RunDecode(benchmark::State& state, const std::vector<uint8_t>& symbol, int version) {
  if (symbol.empty()) {
    state.SkipWithError("zint gave no symbol");
    return;
  }
  std::vector<uint8_t> work(symbol.size());
  for (auto _ : state) {
    std::memcpy(work.data(), symbol.data(), symbol.size());
    char* text = nullptr;
    int length = 0;
    const int rc = QrDecodeBitstream(work.data(), version, &text, &length, nullptr);
    if (rc != 0) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(text);
    std::free(text);
  }
}

void BM_QrDecodeBitstream_V10M_Clean(benchmark::State& state) {
  static const auto symbol = ZintMatrix({"--vers=10", "--secure=2", "-d", Filler(250)});
  RunDecode(state, symbol, 10);
}
BENCHMARK(BM_QrDecodeBitstream_V10M_Clean)->Unit(benchmark::kMicrosecond);

void BM_QrDecodeBitstream_V40H_MaxErrors(benchmark::State& state) {
  static const auto symbol = [] {
    auto m = ZintMatrix({"--vers=40", "--secure=4", "-d", Filler(1800)});
    if (m.empty()) return m;
    // t wrong codewords in every block, picked at random among its data and error-correction
    // codewords.
    QrBlockShape s;
    BlockStructure(40, kQrLevelH, &s);
    const int t = CorrectableErrors(40, kQrLevelH);
    const int blocks = s.b1 + s.b2;
    const int dataTotal = DataCodewordCount(40, kQrLevelH);
    const auto order = PlacementOrder(40);
    std::mt19937 rng(5);
    for (int b = 0; b < blocks; ++b) {
      const int k = b < s.b1 ? s.k1 : s.k2;
      std::vector<int> pick(k + s.e);
      for (int i = 0; i < k + s.e; ++i) pick[i] = i;
      std::shuffle(pick.begin(), pick.end(), rng);
      for (int i = 0; i < t; ++i) {
        const int j = pick[i];
        const int cw = j < s.k1 ? j * blocks + b : j < k ? s.k1 * blocks + (b - s.b1) : dataTotal + (j - k) * blocks + b;
        const unsigned value = 1 + rng() % 255;
        for (int bit = 0; bit < 8; ++bit) {
          if ((value >> (7 - bit)) & 1) m[order[8 * cw + bit]] ^= 1;
        }
      }
    }
    return m;
  }();
  RunDecode(state, symbol, 40);
}
BENCHMARK(BM_QrDecodeBitstream_V40H_MaxErrors)->Unit(benchmark::kMicrosecond);

}  // namespace
