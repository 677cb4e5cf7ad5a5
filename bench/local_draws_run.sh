#!/usr/bin/env bash
# Whole-process benchmark: compiles the full-size example world with local
# draws (statics files, map file, altitude bitmap) a few times, and once with
# sequential draws, and reports the wall times next to the I/O floor: reading
# both bitmaps and writing files as large as the outputs. It also checks that
# a local compile on one thread writes the same files as on two.
#
#   bench/local_draws_run.sh [RUNS]      (default 3; needs a release build in build/)
set -euo pipefail
runs=${1:-3}
# shellcheck source=bench/example_world.sh
source "$(dirname "$0")/example_world.sh"

ms() { echo $(( $(date +%s%N) / 1000000 )); }
outputs="world.map statics.idx statics.dat bmp/mapz_xxl.bmp"
compile() { "$bin/terravel" compile --mapz-bmp --factor 1000 --seed 7 --quiet "$@"; }

local_times=()
for _ in $(seq "$runs"); do
  sync
  start=$(ms)
  compile --draws local
  local_times+=($(( $(ms) - start )))
done
sync
start=$(ms)
compile --draws sequential
sequential=$(( $(ms) - start ))

# One thread must write what two wrote.
compile --draws local
sums_two=$(md5sum $outputs)
TERRAVEL_THREADS=1 "$bin/terravel" compile --mapz-bmp --factor 1000 --seed 7 --quiet --draws local
sums_one=$(md5sum $outputs)
[ "$sums_one" = "$sums_two" ] || { echo "one thread and two wrote different files" >&2; exit 1; }

# The I/O floor: read both bitmaps, write files as large as the outputs.
sync
start=$(ms)
cat bmp/karte.bmp bmp/mapz.bmp >/dev/null
for f in $outputs; do
  head -c "$(stat -c %s "$f")" /dev/zero >"io-floor.tmp"
  mv io-floor.tmp "$f.floor"
done
rm -f ./*.floor bmp/*.floor
floor=$(( $(ms) - start ))

sorted=$(printf '%s\n' "${local_times[@]}" | sort -n)
median=$(echo "$sorted" | sed -n "$(( (runs + 1) / 2 ))p")
echo "full-map compile --draws local, $runs runs (ms): $(echo $sorted)"
echo "median: $median ms   sequential: $sequential ms   I/O floor: $floor ms"
echo "local / floor: $(awk -v a="$median" -v b="$floor" 'BEGIN { printf "%.2f", a / b }')"
