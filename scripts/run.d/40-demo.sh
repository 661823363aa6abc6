#!/usr/bin/env bash
# Renders a short demo through the installed bundle with the command-line
# host: a phrase of notes with the factory partials, written as a 16-bit
# stereo 48 kHz WAV file next to the build folder (build/demo/ziru-demo.wav).
# Argument: the build folder.
set -euo pipefail
build="${1:?usage: $0 <build folder>}"
tool="$build/tools/vst3host/ziru-vst3host"
bundle="${HOME:?}/.vst3/Ziru.vst3"
if [ ! -x "$tool" ]; then
  echo "40-demo: $tool is missing; build the target ziru-vst3host first" >&2
  exit 1
fi
if [ ! -d "$bundle" ]; then
  echo "40-demo: $bundle is missing; run 30-install-bundle.sh first" >&2
  exit 1
fi
out_dir="$(cd "$build/.." && pwd)/demo"
mkdir -p "$out_dir"
out="$out_dir/ziru-demo.wav"
notes=()
t=0.1
for key in 48 55 60 64 67 72 67 64; do
  notes+=(--note "$t:$key:0.32:0.8")
  t=$(awk -v t="$t" 'BEGIN { printf "%.2f", t + 0.36 }')
done
for key in 48 60 63 67; do
  notes+=(--note "3.1:$key:2.2:0.7")
done
"$tool" --bundle "$bundle" --out "$out" --rate 48000 --seconds 6.5 "${notes[@]}"
echo "demo: $out"
