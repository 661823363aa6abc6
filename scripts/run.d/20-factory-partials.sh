#!/usr/bin/env bash
# Installs the factory partials sets (the default patch plays
# "synthetic/tones/saw.ziru") into the user's Partials data folder,
# Music/Orvane/Ziru/Partials. Existing files are kept.
# Argument: the build folder.
set -euo pipefail
build="${1:?usage: $0 <build folder>}"
tool="$build/tools/make_partials/make_partials"
if [ ! -x "$tool" ]; then
  echo "20-factory-partials: $tool is missing; build the target make_partials first" >&2
  exit 1
fi
"$tool"
