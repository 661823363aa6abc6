#!/usr/bin/env bash
# Installs the tunings into the user's Scales data folder, Music/Orvane/Scales:
# the default "12-equal.scl" (twelve-tone equal temperament, named by the
# default patch) and a few other standard ones, each written by our own
# generator from its ratios and cents. Files the user already has are kept;
# running the step again installs only what is missing.
# Argument: the build folder.
set -euo pipefail
build="${1:?usage: $0 <build folder>}"
tool="$build/tools/make_scales/make_scales"
if [ ! -x "$tool" ]; then
  echo "21-default-scale: $tool is missing; build the target make_scales first" >&2
  exit 1
fi
"$tool"
