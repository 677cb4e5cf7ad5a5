#!/usr/bin/env bash
# The viewer in a real browser: compiles the example world, starts
# `terravel view` on a free port and drives the page in headless chromium
# with puppeteer-core (tools/web/, installed here with npm ci when missing);
# then `terravel view --watch` on a small world, whose bitmap and tables the
# page test edits, `terravel view --against` an older state of the example
# world, and `terravel view` on a world of 2304 x 1600 cells.
#   run.sh TERRAVEL WORLDGEN OUTDIR [--docs]
# Writes the screenshots to OUTDIR, and with --docs also to docs/images/.
# Fails (never skips) when chromium or node cannot be found.
set -euo pipefail
terravel=$(realpath "$1") worldgen=$(realpath "$2") out=$(realpath -m "$3") docs=${4:-}
top=$(cd "$(dirname "$0")/../../../.." && pwd)
browser=${TERRAVEL_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [ -z "$browser" ]; then
  echo "browser test: chromium is not installed (apt-get install chromium, or set TERRAVEL_CHROMIUM)" >&2
  exit 1
fi
command -v node >/dev/null && command -v npm >/dev/null || {
  echo "browser test: node and npm are not installed (apt-get install nodejs npm)" >&2
  exit 1
}
web="$top/tools/web"
if [ ! -f "$web/node_modules/puppeteer-core/package.json" ] ||
   [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
  (cd "$web" && npm ci --prefer-offline --ignore-scripts --no-audit --no-fund >&2)
fi

work=$(mktemp -d)
server="" live="" against="" island=""
cleanup() {
  for pid in $server $live $against $island; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/world"
cp -r "$top/examples/world/." "$work/world/"
rm -f "$work"/world/*.map "$work"/world/statics.* "$work"/world/bmp/*.bmp
"$worldgen" "$work/world" >/dev/null
(cd "$work/world" && TERRAVEL_SEED=21 "$terravel" --quiet compile)

# An older state of the same world for --against: its dirt roads took the
# paved tiles (a group of as many tiles, so the other choices stay).
mkdir -p "$work/older"
cp -r "$work/world/config.dat" "$work/world/scripts" "$work/world/addfiles" "$work/world/bmp" "$work/older/"
sed -i 's/^8A6E4C 25 0 1 /8A6E4C 35 0 1 /' "$work/older/scripts/color_area.txt"
(cd "$work/older" && TERRAVEL_SEED=21 "$terravel" --quiet compile)

# The small world of the live part: view --watch compiles it first.
mkdir -p "$work/small"
cp -r "$top/examples/world/." "$work/small/"
rm -f "$work"/small/*.map "$work"/small/statics.* "$work"/small/bmp/*.bmp
"$worldgen" --size 256 256 "$work/small" >/dev/null

# A world of its own size, 2304 x 1600, named in its settings file.
mkdir -p "$work/island"
cp -r "$top/examples/world/config.dat" "$top/examples/world/scripts" "$top/examples/world/addfiles" \
  "$work/island/"
"$worldgen" --size 2304 1600 "$work/island" >/dev/null
printf 'settings-version 1\nsize 2304 1600\n' >"$work/island/terravel-settings.txt"
(cd "$work/island" && TERRAVEL_SEED=21 "$terravel" --quiet compile)

# The address a view prints (after the watch's first line, with --watch).
address_of() {  # PID OUTPUT ERRORS
  for _ in $(seq 1 1200); do
    grep -q '^http' "$2" 2>/dev/null && break
    kill -0 "$1" 2>/dev/null || { cat "$3" >&2; echo "browser test: terravel view ended" >&2; exit 1; }
    sleep 0.05
  done
  grep -m 1 '^http' "$2" || { echo "browser test: terravel view printed no address" >&2; exit 1; }
}
"$terravel" -C "$work/world" view --port 0 >"$work/url" 2>"$work/err" &
server=$!
TERRAVEL_SEED=5 "$terravel" -C "$work/small" view --watch --port 0 >"$work/live-url" 2>"$work/live-err" &
live=$!
"$terravel" -C "$work/world" view --port 0 --against "$work/older" >"$work/against-url" 2>"$work/against-err" &
against=$!
"$terravel" -C "$work/island" view --port 0 >"$work/island-url" 2>"$work/island-err" &
island=$!
url=$(address_of "$server" "$work/url" "$work/err")
against_url=$(address_of "$against" "$work/against-url" "$work/against-err")
live_url=$(address_of "$live" "$work/live-url" "$work/live-err")
island_url=$(address_of "$island" "$work/island-url" "$work/island-err")
mkdir -p "$out"
NODE_PATH="$web/node_modules" node "$top/tests/terravel/viewer/browser/page_test.mjs" \
  "$browser" "$url" "$work/world" "$out" "$live_url" "$work/small" "$against_url" "$terravel" \
  "$island_url" "$work/island" ||
  { echo "browser test: view --watch said:" >&2; cat "$work/live-url" "$work/live-err" >&2; exit 1; }
if [ "$docs" = "--docs" ]; then
  cp "$out"/viewer-*.png "$top/docs/images/"
  echo "browser test: screenshots copied to docs/images/" >&2
fi
