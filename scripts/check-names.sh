#!/usr/bin/env bash
# Checks the names in our C++ code against the rules of .clang-tidy
# (readability-identifier-naming, as CONTRIBUTING.md states them), running
# clang-tidy over the compile commands of a configured build.
#
#   bash scripts/check-names.sh [--fix] [--jobs N] [BUILD_DIR]
#
# BUILD_DIR defaults to build/release and must have been configured (it
# holds compile_commands.json). Prints every name that breaks a rule, once,
# and fails when there is one. --fix renames each such name and every use of
# it in the files the build compiles; build and test afterwards, and run
# clang-format over the changed files.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
fix=()
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case $1 in
    --fix) fix=(-fix); shift ;;
    --jobs) jobs=$2; shift 2 ;;
    *) build=$1; shift ;;
  esac
done
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check-names: no $build/compile_commands.json: configure that build first" >&2
  exit 2
fi

# Our own sources only: not the SDK, the third-party code or generated files.
root=$(pwd)
areas='bench|controller|core|editor|gui|link|params|partials|plugin|processor|resources|tests|tools|vst3'
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
# GCC-only warning options in the compile commands mean nothing to clang.
run-clang-tidy -p "$build" -j "$jobs" -quiet "${fix[@]}" \
  -extra-arg=-Wno-unknown-warning-option "^$root/($areas)/" >"$log" 2>&1 || status=$?

# Each header's findings come once for every file that includes it: one line each.
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '(error|warning): ' | sed "s|^$root/||" | sort -u >"$log.found" || true
if [ -s "$log.found" ]; then
  cat "$log.found"
  echo "check-names: $(wc -l <"$log.found") names break the rules in .clang-tidy" >&2
  [ ${#fix[@]} -eq 0 ] && echo "check-names: bash scripts/check-names.sh --fix $build renames them" >&2
elif [ "$status" -ne 0 ]; then
  # clang-tidy failed without a finding (e.g. a file did not parse): show why.
  sed 's/\x1b\[[0-9;]*m//g' "$log" >&2
fi
rm -f "$log.found"
exit "$status"
