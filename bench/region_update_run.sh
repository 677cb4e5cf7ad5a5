#!/usr/bin/env bash
# Whole-process benchmark: a 512 x 512 rectangle compiled into an existing
# full-size world (compile --rect ... --update) against a full compile of the
# same world. Both run in turn, RUNS times each; the medians of wall and CPU
# time (user + system) and the peak memory are printed.
#
#   bench/region_update_run.sh [RUNS]      (default 5; needs a release build in build/)
set -euo pipefail
runs=${1:-5}
# shellcheck source=bench/example_world.sh
source "$(dirname "$0")/example_world.sh"
"$bin/terravel" compile --factor 1000 --seed 1 --quiet

# One measured run: prints "wall cpu peak_kb".
measure() {
  /usr/bin/time -f '%e %U %S %M' -o time.out "$@" >/dev/null
  awk '{ printf "%.2f %.2f %d\n", $1, $2 + $3, $4 }' time.out
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >full.txt
: >update.txt
for i in $(seq "$runs"); do
  sync
  measure "$bin/terravel" compile --factor 1000 --seed "$i" --quiet >>full.txt
  sync
  measure "$bin/terravel" compile --rect 2048 1024 2560 1536 --update --factor 1000 \
    --seed "$i" --quiet >>update.txt
done

for kind in full update; do
  wall=$(cut -d' ' -f1 "$kind.txt" | median)
  cpu=$(cut -d' ' -f2 "$kind.txt" | median)
  peak=$(cut -d' ' -f3 "$kind.txt" | median)
  printf '%-7s %d runs: median wall %s s, cpu %s s, peak memory %d MB\n' \
    "$kind" "$runs" "$wall" "$cpu" $((peak / 1024))
done
