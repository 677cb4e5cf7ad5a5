#!/usr/bin/env bash
# Whole-process benchmark of `terravel view` on the full-size example world:
# the time from starting it to the first whole-map picture (the page's
# world.json and the one tile of the whole map, as a browser asks for them),
# and the time of a tile that is rendered anew (not from the cache), over
# tiles of each zoom and layer. Targets: first picture under 1 s, a tile
# under 20 ms.
#
#   bench/viewer_run.sh [RUNS]      (default 3; needs a release build in build/ and curl)
set -euo pipefail
runs=${1:-3}
# shellcheck source=bench/example_world.sh
source "$(dirname "$0")/example_world.sh"
command -v curl >/dev/null || { echo "needs curl" >&2; exit 2; }
TERRAVEL_SEED=1 "$bin/terravel" --quiet compile

ms() { echo $(( $(date +%s%N) / 1000000 )); }
server=""
stop() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  server=""
}
trap 'stop; rm -rf "$work"' EXIT

firsts=()
for i in $(seq "$runs"); do
  rm -f url
  start=$(ms)
  "$bin/terravel" view --port 0 >url 2>view.log &
  server=$!
  while [ ! -s url ]; do sleep 0.005; done
  url=$(head -n 1 url)
  curl -sf -o /dev/null "${url}world.json"
  curl -sf -o /dev/null "${url}tiles/world/-5/0/0.png"
  firsts+=($(( $(ms) - start )))
  # The processor time of all its threads until then (the rest of the world is read meanwhile).
  cpu=$(awk -v tick="$(getconf CLK_TCK)" '{ printf "%d", ($14 + $15) * 1000 / tick }' "/proc/$server/stat")
  [ "$i" -lt "$runs" ] && stop
done

# Tiles rendered anew: every tile is asked for once, so none comes from the cache.
sleep 2  # the items and the painted bitmap are read after the first picture
tile_times() {
  local layer=$1 zoom=$2 n=$3 across=$4 path=tiles/$1
  # The legend's highlight of the meadow and forest colours over the World layer.
  [ "$layer" = mark ] && path=mark/world/48A038,1F6B2A
  for t in $(seq 0 $(( n - 1 ))); do
    curl -sf -o /dev/null -w '%{time_total}\n' "${url}$path/$zoom/$(( t % across ))/$(( t / across ))".png
  done | sort -n | awk -v what="$layer zoom $zoom" '{ t[NR] = $1 * 1000 }
    END { printf "  %-20s median %5.1f ms   slowest %5.1f ms   (%d tiles)\n", what, t[int((NR + 1) / 2)], t[NR], NR }'
}
sorted=$(printf '%s\n' "${firsts[@]}" | sort -n)
echo "terravel view to the first whole-map picture, $runs runs (ms): $(echo $sorted)"
echo "median: $(echo "$sorted" | sed -n "$(( (runs + 1) / 2 ))p") ms (the last run's processor time until then, all threads: ${cpu} ms; load average $(cut -d' ' -f1 /proc/loadavg))"
echo "a tile rendered anew (request included):"
for layer in world mended painted altitude items mark; do
  tile_times "$layer" 0 32 8     # one pixel a cell
  tile_times "$layer" -3 6 3     # the map in 3 x 2 tiles
done
stop
