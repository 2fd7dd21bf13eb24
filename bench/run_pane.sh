#!/usr/bin/env bash
# The output pane during a run: the program's tick beside a tick that rebuilds
# the whole pane text, for an engine printing many lines fast (offscreen).
# Usage: bench/run_pane.sh [build folder] [lines]   (default: build/release, 200000)
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repository/build/release}" && pwd)
driver=$build/bench/bench_run_pane
[[ -x $driver ]] || { echo "no $driver: build the target bench_run_pane first" >&2; exit 1; }
"$driver" "${2:-200000}" 2>&1 | grep -v -e '^QStandardPaths' -e 'propagateSizeHints'
