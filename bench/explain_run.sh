#!/usr/bin/env bash
# Whole-process benchmark: `terravel explain X Y` on the full-size example
# world, compiled with sequential draws (the whole compile is replayed), paired
# with the compile it replays and with its I/O floor (reading the inputs the
# replay reads), with the medians and the ratios pair by pair.
#
#   bench/explain_run.sh [RUNS]      (default 7; needs a release build in build/)
set -euo pipefail
runs=${1:-7}
# shellcheck source=bench/example_world.sh
source "$(dirname "$0")/example_world.sh"
export TERRAVEL_SEED=20261215
"$bin/terravel" --quiet compile

echo "== explain 3042 1962 against the compile it replays ==" >&2
paired "$runs" "'$bin/terravel' --quiet compile" "'$bin/terravel' explain 3042 1962"
echo "== explain 3042 1962 against its floor: reading the inputs ==" >&2
paired "$runs" "cat bmp/karte.bmp bmp/mapz.bmp scripts/*" "'$bin/terravel' explain 3042 1962"
