#!/usr/bin/env bash
# Installs the built plug-in bundle as ~/.vst3/Ziru.vst3, where Linux hosts
# look for VST 3 plug-ins. The new bundle is copied next to the old one first
# and then renamed into place, so a host never finds half a bundle.
# Argument: the build folder.
set -euo pipefail
build="${1:?usage: $0 <build folder>}"
source_bundle="$build/Ziru.vst3"
if [ ! -f "$source_bundle/Contents/x86_64-linux/Ziru.so" ]; then
  echo "30-install-bundle: $source_bundle is missing; build the target ziru_bundle first" >&2
  exit 1
fi
folder="${HOME:?}/.vst3"
target="$folder/Ziru.vst3"
mkdir -p "$folder"
fresh="$(mktemp -d "$folder/.Ziru.vst3.new.XXXXXX")"
old=""
cleanup() { rm -rf "$fresh"; [ -z "$old" ] || rm -rf "$old"; }
trap cleanup EXIT
cp -R "$source_bundle/." "$fresh/"
chmod 755 "$fresh"
if [ -e "$target" ]; then
  old="$folder/.Ziru.vst3.old.$$"
  mv -T "$target" "$old"
fi
mv -T "$fresh" "$target"
echo "installed $target"
