#!/usr/bin/env bash
# Whole-process benchmark: compiles the full-size example world (statics files,
# map file, altitude bitmap) a few times and reports the wall times next to the
# cost of merely reading the inputs and writing outputs of the same size.
#
#   bench/full_map_run.sh [RUNS]      (default 3; needs a release build in build/)
set -euo pipefail
runs=${1:-3}
# shellcheck source=bench/example_world.sh
source "$(dirname "$0")/example_world.sh"

ms() { echo $(( $(date +%s%N) / 1000000 )); }
times=()
for i in $(seq "$runs"); do
  sync
  start=$(ms)
  printf ' \r1\n1\n0\n1000\n' | TERRAVEL_SEED=$i "$bin/terravel" >compile.log
  times+=($(( $(ms) - start )))
done

# The I/O floor: read both bitmaps, write files as large as the outputs.
sync
start=$(ms)
cat bmp/karte.bmp bmp/mapz.bmp >/dev/null
for f in world.map statics.idx statics.dat bmp/mapz_xxl.bmp; do
  head -c "$(stat -c %s "$f")" /dev/zero >"io-floor.tmp"
done
rm -f io-floor.tmp
floor=$(( $(ms) - start ))

sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "full-map compile, $runs runs (ms): $(echo $sorted)"
echo "median: $(echo "$sorted" | sed -n "$(( (runs + 1) / 2 ))p") ms   I/O floor: $floor ms"
grep -E 'Static Items|Tiles changed' compile.log
