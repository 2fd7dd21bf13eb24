#!/usr/bin/env bash
# Installs what is missing, builds everything into build/test with
# AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors, and
# runs every test; ends with CTest's summary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUISTREL_SANITIZE=ON -DQUISTREL_WERROR=ON -DQUISTREL_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300
