#!/usr/bin/env bash
# Whole-process benchmark of the world's size: the example tables painted by
# worldgen at 12288 x 8192 (four times the default's cells), 6144 x 4096 and
# 1024 x 1024, each compiled in full (statics files, sequential draws) with
# --size. Each larger world runs paired with the default one; farm-bench
# prints the medians of wall time and peak memory and the ratios pair by pair.
# Per cell the ratios should be about 4 (time and memory) for the large world
# and under a tenth of the default's time for the small one.
#
#   bench/world_sizes_run.sh [RUNS]      (default 5; needs a release build in build/)
set -euo pipefail
runs=${1:-5}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/build/bin"
[ -x "$bin/terravel" ] && [ -x "$bin/worldgen" ] || {
  echo "build first: cmake --preset release && cmake --build build" >&2
  exit 2
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TERRAVEL_SEED=20270103

# A world of the example tables at W x H in $work/W-H.
make_world() {
  local dir="$work/$1-$2"
  mkdir -p "$dir"
  cp -r "$top/examples/world/." "$dir/"
  rm -f "$dir"/*.log "$dir"/world.map "$dir"/statics.* "$dir"/bmp/*_xxl.bmp "$dir"/.terravel-* \
    "$dir"/terravel-settings.txt
  "$bin/worldgen" --size "$1" "$2" "$dir" >/dev/null
}
compile() { echo "$bin/terravel --quiet -C $work/$1-$2 compile --size $1 $2"; }

make_world 6144 4096
make_world 12288 8192
make_world 1024 1024

echo "== 12288 x 8192 against 6144 x 4096 ==" >&2
# shellcheck disable=SC2046
farm-bench -n "$runs" --timeout 1800 --vs "$(compile 6144 4096)" -- $(compile 12288 8192)
echo "== 1024 x 1024 against 6144 x 4096 ==" >&2
# shellcheck disable=SC2046
farm-bench -n "$runs" --timeout 900 --vs "$(compile 6144 4096)" -- $(compile 1024 1024)
