#!/usr/bin/env bash
# Whole-process benchmark of the viewer's page on the full-size example world:
# from starting `terravel view` to the page ready (its controls set up) and to
# its first tiles in, in headless chromium (tools/web's puppeteer-core, as the
# browser test installs it). Target: ready within 1 s.
#
#   bench/viewer_page_run.sh [RUNS]     (default 3; needs a release build in build/ and chromium)
set -euo pipefail
runs=${1:-3}
# shellcheck source=bench/example_world.sh
source "$(dirname "$0")/example_world.sh"
browser=${TERRAVEL_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
[ -n "$browser" ] || { echo "needs chromium" >&2; exit 2; }
[ -f "$top/tools/web/node_modules/puppeteer-core/package.json" ] ||
  (cd "$top/tools/web" && npm ci --prefer-offline --ignore-scripts --no-audit --no-fund >&2)
TERRAVEL_SEED=1 "$bin/terravel" --quiet compile
NODE_PATH="$top/tools/web/node_modules" node "$top/bench/viewer_page_ready.mjs" \
  "$browser" "$bin/terravel" "$work" "$runs"
