#!/usr/bin/env bash
# Refreshes the vendored copy of Leaflet in third_party/leaflet/ from the npm
# registry, at the version pinned in tools/web/package.json and
# package-lock.json: its built script and style sheet, their images and its
# licence. To move to another version: change package.json, run
# `npm install --package-lock-only` in tools/web/, then this script, and
# commit the three together. The build embeds the vendored copy into
# terravel; nothing is fetched when terravel runs.
set -euo pipefail
cd "$(dirname "$0")"
npm ci --ignore-scripts --no-audit --no-fund >&2
from=node_modules/leaflet
to=../../third_party/leaflet
rm -rf "$to"
mkdir -p "$to/images"
cp "$from/dist/leaflet.js" "$from/dist/leaflet.css" "$from/LICENSE" "$to/"
cp "$from"/dist/images/*.png "$to/images/"
version=$(node -p "require('./$from/package.json').version")
printf 'Leaflet %s, from the npm registry (package leaflet), unchanged.\nRefreshed by tools/web/refresh-leaflet.sh; licence in LICENSE.\n' "$version" >"$to/README"
echo "third_party/leaflet: Leaflet $version" >&2
