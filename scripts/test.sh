#!/usr/bin/env bash
# Runs every test: the normal build and an ASan + UBSan build, both under CTest,
# with a private X server (Xvfb, Mesa software GL) for the GUI tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Every C++ file of ours follows .clang-format.
if ! git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run --Werror; then
  echo "Unformatted files: run  git ls-files '*.h' '*.cpp' | xargs clang-format -i" >&2
  exit 1
fi

jobs=$(nproc)
configure() {  # configure <dir> <extra cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}
build() {  # build <dir> <extra cmake args...>
  configure "$@"
  cmake --build "$1" -j "$jobs"
}

# Every name follows .clang-tidy: clang-tidy over the release build's compile
# commands, which configuring writes (no generated header is needed).
configure build/release
if ! bash scripts/check-names.sh --jobs "$jobs" build/release; then
  echo "Misnamed identifiers: run  bash scripts/check-names.sh --fix build/release" >&2
  exit 1
fi

build build/release
build build/asan -DZIRU_SANITIZE=ON -DZIRU_BUILD_BENCH=OFF

# The runtime's own record of dynamic thread-local blocks goes wrong for the
# LLVM library that Mesa's software GL loads (its leak scan at exit then reads
# a bogus range and crashes); without it the blocks are still found through
# the threads' own tables. No library of ours has dynamic thread-local data.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LIBGL_ALWAYS_SOFTWARE=1
# Mesa's software renderer draws on the calling thread and keeps no shader-cache
# thread: fewer threads alive at exit keeps LeakSanitizer's scan reliable.
export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true
status=0
for dir in build/release build/asan; do
  echo "== tests in $dir"
  xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=1
done

# The benchmarks run briefly to show they still work; their times never fail the run.
if [ -x scripts/bench.sh ]; then bash scripts/bench.sh --quick build/release || status=1; fi
exit $status
