#!/usr/bin/env bash
# Makes the pictures of the docs (docs/images/*.png) from the example world,
# with the project's own tools: worldgen paints a quarter-size example world,
# terravel compiles, extracts and compares it, tupfex cleans it, bmp2png cuts,
# shrinks or zooms the bitmaps into small PNG files; bmp2png also draws the
# transition slots from the compile's own patterns and terravel's menu from the
# text terravel prints. The same sources give the same pictures. Run it after a
# change that shows in them, and commit them.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
bin=$top/build/bin
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target terravel tupfex worldgen bmp2png >/dev/null
out=$top/docs/images
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TERRAVEL_SEED=20261215 LANGUAGE=en

# A quarter-size world: 1536 x 1024 painted pixels, the map's top left corner.
old=$work/old
mkdir -p "$old"
cp -r examples/world/config.dat examples/world/scripts examples/world/addfiles "$old/"
"$bin/worldgen" --size 1536 1024 "$old" >/dev/null
"$bin/terravel" -C "$old" --quiet compile --factor 1000 --mapz-bmp extract-karte
bmp=$old/bmp

echo "painted-and-extracted.png: karte.bmp beside what extract-karte reads back" >&2
"$bin/bmp2png" "$out/painted-and-extracted.png" --shrink 4 "$bmp/karte.bmp" \
  "$bmp/karte_xxl.bmp@0,0,1536,1024"

# The same world whose dirt roads take the paved tiles (a group of as many tiles,
# so the random choices elsewhere stay as they were), compiled again.
echo "diff.png: terravel diff's picture of the change" >&2
new=$work/new
cp -r "$old" "$new"
sed -i 's/^8A6E4C 25 0 1 /8A6E4C 35 0 1 /' "$new/scripts/color_area.txt"
"$bin/terravel" -C "$new" --quiet compile --factor 1000
"$bin/terravel" --quiet diff "$old" "$new" --image "$work/changes.bmp" >/dev/null || [ $? -eq 1 ]
"$bin/bmp2png" "$out/diff.png" --shrink 2 "$work/changes.bmp@0,0,1536,1024"

echo "mountain-rings.png: a ridge's painted colours, its rings in mapz_xxl.bmp" >&2
"$bin/bmp2png" "$out/mountain-rings.png" "$bmp/karte_xxl.bmp@460,150,420,150"
"$bin/bmp2png" "$out/mountain-altitudes.png" --stretch "$bmp/mapz_xxl.bmp@460,150,420,150"

echo "tupfex-before-after.png: one-pixel errors, and the bitmap tupfex writes" >&2
"$bin/tupfex" -o "$bmp/cleaned.bmp" "$bmp/karte.bmp" >/dev/null
"$bin/bmp2png" "$out/tupfex-before-after.png" --zoom 6 "$bmp/karte.bmp@1232,264,48,32" \
  "$bmp/cleaned.bmp@1232,264,48,32"

echo "transition-slots.png: the neighbours each slot's test looks at" >&2
"$bin/bmp2png" "$out/transition-slots.png" --zoom 2 --slots

# The menu as terravel draws it; a function key (byte 0) quits at once.
echo "menu.png: terravel's menu" >&2
(cd "$old" && printf '\0' | "$bin/terravel" >"$work/menu.txt")
"$bin/bmp2png" "$out/menu.png" --zoom 2 --text "$work/menu.txt"

ls -l "$out"/*.png >&2
