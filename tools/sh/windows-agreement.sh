#!/usr/bin/env bash
# Do the Linux and the Windows builds agree? A small world compiled by
# terravel (Linux) and by terravel.exe (under wine) under one --seed, in
# statics modes 1, 2 and 3 with --mapz-bmp, then both extractions: every file
# and the console text equal byte for byte (except that paths the program
# makes itself show Windows's backslash); the same for a world whose folder
# and files have names with blanks and non-ASCII letters. Then tupfex FILE
# against tupfex.exe FILE on a few bitmaps.
#
#   tools/sh/windows-agreement.sh [LINUX_BIN [WINDOWS_BIN]]
#
# (defaults build/bin and build-windows/bin; run by ./test after both builds)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# Absolute, since the runs below change folders.
linux=$(cd "${1:-$root/build/bin}" && pwd)
windows=$(cd "${2:-$root/build-windows/bin}" && pwd)
wine=$(command -v wine64 || command -v wine)
export WINEDEBUG=-all

work=$(mktemp -d "${TMPDIR:-/tmp}/terravel-agree.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

fail() {
  echo "windows-agreement: $*" >&2
  exit 1
}

# Runs one build's terravel in a copy of the world; its console text in
# FOLDER.out.
run_both() {
  local name=$1
  shift
  (cd "$work/$name-linux" && "$linux/terravel" "$@" >"$work/$name-linux.out" 2>/dev/null) ||
    fail "$name: the Linux build failed"
  (cd "$work/$name-windows" && "$wine" "$windows/terravel.exe" "$@" \
    >"$work/$name-windows.out" 2>/dev/null) || fail "$name: the Windows build failed"
  # The state file records when each world file was written: the one line
  # that may differ, so its times are left out of the comparison.
  local side
  for side in linux windows; do
    [ -f "$work/$name-$side/.terravel-made" ] &&
      sed -E -i 's/^(world-file [0-9]+) -?[0-9]+ /\1 - /' "$work/$name-$side/.terravel-made"
  done
  diff -r "$work/$name-linux" "$work/$name-windows" >/dev/null ||
    fail "$name: the files differ ($(diff -rq "$work/$name-linux" "$work/$name-windows" | head -3))"
  tr '\\' / <"$work/$name-windows.out" | cmp -s "$work/$name-linux.out" - ||
    fail "$name: the console text differs"
  echo "windows-agreement: $name: the same" >&2
}

mkdir -p "$work/world"
cp -r "$root/examples/world/config.dat" "$root/examples/world/scripts" \
  "$root/examples/world/addfiles" "$work/world/"
"$linux/worldgen" --size 512 256 "$work/world" >/dev/null

for mode in 1 2 3; do
  cp -r "$work/world" "$work/statics$mode-linux"
  cp -r "$work/world" "$work/statics$mode-windows"
  run_both "statics$mode" compile --statics "$mode" --mapz-bmp --seed 20261216
done
# Both extractions read the map file that mode 1 wrote (the same in both).
mv "$work/statics1-linux" "$work/extract-linux"
mv "$work/statics1-windows" "$work/extract-windows"
run_both extract extract-karte extract-mapz

# Names with blanks and letters beyond ASCII: the world's folder, and the
# files config.dat names in a folder of such a name. Compiled, then read back.
utf="wörld ä"
for side in linux windows; do
  cp -r "$work/world" "$work/$utf-$side"
  mkdir "$work/$utf-$side/Wörld Kärte"
  { head -n 1 "$work/world/config.dat"
    printf 'Wörld Kärte/wörld.map\nWörld Kärte/stätics.dat\nWörld Kärte/stätics.idx\n'; } \
    >"$work/$utf-$side/config.dat"
done
run_both "$utf" compile --statics 1 --seed 20261216
run_both "$utf" extract-karte
[ -s "$work/$utf-windows/Wörld Kärte/wörld.map" ] && [ -s "$work/$utf-windows/bmp/karte_xxl.bmp" ] ||
  fail "$utf: the Windows build did not write the files config.dat names"

# tupfex: the painted bitmap, the extracted one and the altitude bitmap.
for bitmap in world/bmp/karte.bmp extract-linux/bmp/karte_xxl.bmp world/bmp/mapz.bmp; do
  [ -f "$work/$bitmap" ] || bitmap=world/bmp/karte.bmp
  cp "$work/$bitmap" "$work/t-linux.bmp"
  cp "$work/$bitmap" "$work/t-windows.bmp"
  "$linux/tupfex" -o "$work/t-linux-new.bmp" "$work/t-linux.bmp" >"$work/t-linux.out" 2>"$work/t-linux.err" ||
    fail "tupfex $bitmap: the Linux build failed"
  (cd "$work" && "$wine" "$windows/tupfex.exe" -o t-windows-new.bmp t-windows.bmp \
    >"$work/t-windows.out" 2>"$work/t-windows.err") || fail "tupfex $bitmap: the Windows build failed"
  cmp -s "$work/t-linux-new.bmp" "$work/t-windows-new.bmp" || fail "tupfex $bitmap: the bitmaps differ"
  cmp -s "$work/t-linux.out" "$work/t-windows.out" || fail "tupfex $bitmap: the console text differs"
  # Standard error names the file written, whole: each build its own.
  [ "$(cat "$work/t-linux.err")" = "$work/t-linux-new.bmp" ] ||
    fail "tupfex $bitmap: the Linux build named '$(cat "$work/t-linux.err")' as the file written"
  tail -n 1 "$work/t-windows.err" | tr -d '\r' | grep -q -E '^[A-Za-z]:\\.*\\t-windows-new\.bmp$' ||
    fail "tupfex $bitmap: the Windows build named '$(tail -n 1 "$work/t-windows.err")' as the file written"
  echo "windows-agreement: tupfex $bitmap: the same ($(cat "$work/t-linux.out"))" >&2
done
echo "windows-agreement: the Linux and the Windows builds agree" >&2
