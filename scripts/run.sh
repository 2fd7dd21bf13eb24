#!/usr/bin/env bash
# Installs what is missing, builds the program and its tools, and starts it
# from its own folder (where it finds qs, zb, qsm, qscmd, qsm.ini and qs.htm).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUISTREL_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j"$(nproc)"
cd "$root/build/release/bin"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: starting under xvfb-run."
  exec xvfb-run -a ./quistrel "$@"
fi
exec ./quistrel "$@"
