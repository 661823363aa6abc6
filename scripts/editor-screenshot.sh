#!/usr/bin/env bash
# Regenerates the README's picture of the editor (docs/editor-panel.png): the
# installed bundle's editor opened by the command-line host while a chord
# plays, at its default size. Uses an X server of its own (Xvfb with Mesa's
# software GL) when DISPLAY is not set.
# Argument: the build folder (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
tool="$build/tools/vst3host/ziru-vst3host"
bundle="${HOME:?}/.vst3/Ziru.vst3"
out="docs/editor-panel.png"
if [ ! -x "$tool" ]; then
  echo "editor-screenshot: $tool is missing; build the target ziru-vst3host first" >&2
  exit 1
fi
if [ ! -d "$bundle" ]; then
  echo "editor-screenshot: $bundle is missing; run scripts/run.sh first" >&2
  exit 1
fi
mkdir -p docs
args=(--bundle "$bundle" --editor --screenshot "$out" --frames 90 --size 1040x560
  --note 0.1:48:4 --note 0.1:55:4 --note 0.1:60:4 --note 0.1:64:4)
if [ -n "${DISPLAY:-}" ]; then
  "$tool" "${args[@]}"
else
  export LIBGL_ALWAYS_SOFTWARE=1
  xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" "$tool" "${args[@]}"
fi
echo "editor-screenshot: $out"
