#!/usr/bin/env bash
# The viewer in a real browser: compiles the example world, starts
# `terravel view` on a free port and drives the page in headless chromium
# with puppeteer-core (tools/web/, installed here with npm ci when missing).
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
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/world"
cp -r "$top/examples/world/." "$work/world/"
rm -f "$work"/world/*.map "$work"/world/statics.* "$work"/world/bmp/*.bmp
"$worldgen" "$work/world" >/dev/null
(cd "$work/world" && TERRAVEL_SEED=21 "$terravel" --quiet compile)

"$terravel" -C "$work/world" view --port 0 >"$work/url" 2>"$work/err" &
server=$!
for _ in $(seq 1 600); do
  [ -s "$work/url" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$work/err" >&2; echo "browser test: terravel view ended" >&2; exit 1; }
  sleep 0.05
done
url=$(head -n 1 "$work/url")
[ -n "$url" ] || { echo "browser test: terravel view printed no address" >&2; exit 1; }
mkdir -p "$out"
NODE_PATH="$web/node_modules" node "$top/tests/terravel/viewer/browser/page_test.mjs" \
  "$browser" "$url" "$work/world" "$out"
if [ "$docs" = "--docs" ]; then
  cp "$out"/viewer-*.png "$top/docs/images/"
  echo "browser test: screenshots copied to docs/images/" >&2
fi
