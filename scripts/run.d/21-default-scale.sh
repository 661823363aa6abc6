#!/usr/bin/env bash
# Installs the default tuning "12-equal.scl" (twelve-tone equal temperament,
# named by the default patch) into the Scales data folder,
# Music/Orvane/Scales. A file the user already has under that name is kept.
# Argument: the build folder (not needed by this step).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source_file="$here/../../resources/scales/12-equal.scl"
if [ ! -f "$source_file" ]; then
  echo "21-default-scale: $source_file is missing" >&2
  exit 1
fi

# The Music folder: XDG_MUSIC_DIR from user-dirs.dirs (the last assignment
# wins; "$HOME" expanded; "$HOME/" alone or a relative value count as
# unset), else $HOME/Music.
music_folder() {
  local config="${XDG_CONFIG_HOME:-}"
  case "$config" in /*) ;; *) config="${HOME:-}/.config" ;; esac
  local file="$config/user-dirs.dirs" music="" line raw value
  if [ -n "${HOME:-}" ] && [ -r "$file" ]; then
    while IFS= read -r line || [ -n "$line" ]; do
      line="${line#"${line%%[![:space:]]*}"}"
      case "$line" in XDG_MUSIC_DIR=*) ;; *) continue ;; esac
      raw="${line#XDG_MUSIC_DIR=}"
      raw="${raw%"${raw##*[![:space:]]}"}"
      value="$raw"
      if [ "${#raw}" -ge 2 ] && [ "${raw:0:1}" = '"' ] && [ "${raw: -1}" = '"' ]; then
        value="${raw:1:${#raw}-2}"
        value="$(printf '%s' "$value" | sed 's/\\\(.\)/\1/g')"
      fi
      case "$value" in
        '$HOME' | '$HOME/' | '$HOME//') music="" ;;
        '$HOME/'*) music="$HOME/${value#\$HOME/}" ;;
        /*) music="$value" ;;
        *) music="" ;;
      esac
    done < "$file"
  fi
  if [ -z "$music" ]; then
    [ -n "${HOME:-}" ] || { echo "21-default-scale: HOME is not set" >&2; return 1; }
    music="$HOME/Music"
  fi
  printf '%s\n' "$music"
}

music="$(music_folder)"
scales="$music/Orvane/Scales"
target="$scales/12-equal.scl"
mkdir -p "$scales"
if [ -e "$target" ]; then
  echo "21-default-scale: $target exists, kept"
  exit 0
fi
# Copy beside the target, then move without replacing: no half-written file
# and no overwrite if one appeared meanwhile.
tmp="$(mktemp "$scales/.12-equal.scl.XXXXXX")"
trap 'rm -f "$tmp"' EXIT
cp "$source_file" "$tmp"
chmod 644 "$tmp"
mv -n "$tmp" "$target"
if cmp -s "$source_file" "$target"; then
  echo "21-default-scale: installed $target"
else
  echo "21-default-scale: $target exists, kept"
fi
