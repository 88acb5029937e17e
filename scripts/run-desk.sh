#!/usr/bin/env bash
# Installs what is missing, builds the desk and starts it on its embedded database.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYO_BUILD_TESTS=OFF -DTALLYO_BUILD_BENCH=OFF
cmake --build "$root/build" --target tallyo -j "$(nproc)"
exec "$root/build/desk/tallyo" "$@"
