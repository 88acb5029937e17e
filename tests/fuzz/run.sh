#!/usr/bin/env bash
# Runs every fuzz_* binary in BUILD_DIR for SECONDS each, on a seed corpus made afresh in a
# temporary folder. Any finding (crash, sanitizer report, leak, time-out) fails the run; the input
# that caused it is kept in BUILD_DIR/artifacts.
#
# A target may run longer than SECONDS: tests/fuzz/<target>.seconds holds its own time.
#
# Seeds: a function seeds_<target> below writes them for its target (a target without one starts
# from an empty corpus), and files in tests/fuzz/seeds/<target>/ are added when that folder exists.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One QR symbol from zint as a fuzz_qr_matrix input: the version byte, then one '0'/'1' character
# per module, row after row.
qr_matrix_seed() {  # OUT VERSION LEVEL MASK ZINT-ARGS...
  local out=$1 version=$2 level=$3 mask=$4
  shift 4
  local n=$((4 * version + 17))
  printf "\\x$(printf %02x $((version - 1)))" > "$out"
  zint -b QRCODE --dump "--vers=$version" "--secure=$level" "--mask=$mask" "$@" |
    LC_ALL=C awk -v n="$n" '
      BEGIN { split("0000 0001 0010 0011 0100 0101 0110 0111 1000 1001 1010 1011 1100 1101 1110 1111", b, " ")
              for (i = 0; i < 16; i++) bits[substr("0123456789ABCDEF", i + 1, 1)] = b[i + 1] }
      { row = ""; for (i = 1; i <= length($0); i++) { c = toupper(substr($0, i, 1)); if (c in bits) row = row bits[c] }
        printf "%s", substr(row, 1, n) }' >> "$out"
}

seeds_fuzz_qr_matrix() {
  local dir=$1
  qr_matrix_seed "$dir/v1m" 1 2 0 -d 01234567
  qr_matrix_seed "$dir/v2l" 2 1 3 -d "HELLO WORLD 123"
  qr_matrix_seed "$dir/v3h-eci" 3 4 5 --eci=26 -d 'a\b'
  qr_matrix_seed "$dir/v4q-gs1" 4 3 6 --gs1 -d "[01]09501101530003[10]ABC123"
  qr_matrix_seed "$dir/v5m-sa" 5 2 1 --structapp=2,3,17 -d "Structured append part two"
  qr_matrix_seed "$dir/v7l" 7 1 7 -d "Version seven symbol with version information"
  qr_matrix_seed "$dir/v10h" 10 4 2 -d "$(printf 'QR%.0s' $(seq 1 60))"
}

seeds_fuzz_qr_segments() {
  local dir=$1
  # Version byte, then data codewords.
  printf '\x00\x10\x20\x0C\x56\x61\x80\xEC\x11\xEC\x11\xEC\x11\xEC\x11\xEC\x11' > "$dir/numeric"
  printf '\x00\x71\xA4\x02\x61\x62\x00\xEC\x11' > "$dir/eci-byte"
  printf '\x00\x52\x01\x1C\xE0\xEC\x11' > "$dir/fnc1-alnum"
  printf '\x00\x31\x35\x54\x01\x61\x00\xEC' > "$dir/structured-append"
  printf '\x00\x80\x10\x00\x00\xEC\x11' > "$dir/kanji"
  printf '\x00\xD1\x01\x1E\x00\x00\xEC\x11' > "$dir/chinese"
  printf '\x09\x40\x00\x36\x16\x26\x30\x00\xEC' > "$dir/byte-v10"
  printf '\x00\x92\x54\x01\x78\x00\xEC\x11' > "$dir/fnc1-second"
}

# One DataMatrix symbol from zint as a fuzz_dm_entry input: width, height, no extra stride, then
# one byte per pixel (2 x 2 pixels a module, two light modules around the symbol).
dm_entry_seed() {  # OUT ZINT-ARGS...
  local out=$1
  shift
  zint -b DATAMATRIX --dump "$@" |
    LC_ALL=C awk '
      BEGIN { split("0000 0001 0010 0011 0100 0101 0110 0111 1000 1001 1010 1011 1100 1101 1110 1111", b, " ")
              for (i = 0; i < 16; i++) bits[substr("0123456789ABCDEF", i + 1, 1)] = b[i + 1] }
      { row = ""; for (i = 1; i <= length($0); i++) { c = toupper(substr($0, i, 1)); if (c in bits) row = row bits[c] }
        rows[n++] = row }
      END { last = rows[n - 1]; w = index(last, "0") ? index(last, "0") - 1 : length(last)
            W = 2 * (w + 4); H = 2 * (n + 4)
            printf "%c%c%c", W - 1, H - 1, 0
            for (y = 0; y < H; y++) for (x = 0; x < W; x++) {
              my = int(y / 2) - 2; mx = int(x / 2) - 2
              dark = my >= 0 && my < n && mx >= 0 && mx < w && substr(rows[my], mx + 1, 1) == "1"
              printf "%c", dark ? 32 : 224 } }' > "$out"
}

seeds_fuzz_dm_entry() {
  local dir=$1
  dm_entry_seed "$dir/10x10" --vers=1 -d 123456
  dm_entry_seed "$dir/18x18-eci" --eci=26 -d 'a\b'
  dm_entry_seed "$dir/8x18" --vers=25 -d AB12
  dm_entry_seed "$dir/gs1" --gs1 -d "[01]09501101530003"
}

mkdir -p "$build_dir/artifacts"
status=0
found=0
for bin in "$build_dir"/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] || continue
  name=$(basename "$bin")
  found=$((found + 1))
  corpus="$work/$name"
  mkdir -p "$corpus"
  if declare -F "seeds_$name" > /dev/null; then
    "seeds_$name" "$corpus"
  fi
  if [ -d "$here/seeds/$name" ]; then
    cp "$here/seeds/$name"/* "$corpus"/ 2> /dev/null || true
  fi
  run_for=$seconds
  if [ -f "$here/$name.seconds" ]; then
    run_for=$(tr -dc 0-9 < "$here/$name.seconds")
  fi
  echo "== $name: $(ls "$corpus" | wc -l) seeds, ${run_for} s"
  if ! "$bin" -max_total_time="$run_for" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build_dir/artifacts/$name-" "$corpus" > "$work/$name.log" 2>&1; then
    tail -n 60 "$work/$name.log" >&2
    echo "== $name: FINDING (input kept under $build_dir/artifacts)" >&2
    status=1
  else
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$name.log" || true
  fi
done
if [ "$found" -eq 0 ]; then
  echo "no fuzz_* binaries in $build_dir" >&2
  exit 1
fi
exit $status
