#!/usr/bin/env bash
# Runs every benchmark of a build and prints its figures.
# Usage: scripts/bench.sh [--quick] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
if [ "${1:-}" = "--quick" ]; then quick=1; shift; fi
dir=${1:-build/release}
if [ ! -d "$dir/bench" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" -j "$(nproc)"
fi
args=()
if [ $quick = 1 ]; then args+=(--benchmark_min_time=0.01); fi
found=0
while IFS= read -r exe; do
  found=1
  echo "== $(basename "$exe")"
  "$exe" "${args[@]}"
done < <(find "$dir/bench" -type f -executable -name 'bench_*' | sort)
[ $found = 1 ] || echo "no benchmarks built"
