#!/usr/bin/env bash
# Per-stage figures of both draw modes: compiles the full-size example world
# (statics files, map file, altitude bitmap, factor 1000) RUNS times with
# sequential and with local draws, in turn, each with --timings, and prints
# per mode and per --timings row the median, minimum and maximum wall time
# and the median user and system time. A stage's own cost shows in its
# minimum; the spread between minimum and maximum is mostly system time
# (page faults of fresh memory), so both are printed.
# Pin it to two cores for steady figures: taskset -c 4,5 bench/stage_timings_run.sh 7
#
#   bench/stage_timings_run.sh [RUNS]      (default 7; needs a release build in build/)
set -euo pipefail
runs=${1:-7}
# shellcheck source=bench/example_world.sh
source "$(dirname "$0")/example_world.sh"

python3 - "$bin/terravel" "$runs" <<'PY'
import collections, statistics, subprocess, sys

terravel, runs = sys.argv[1], int(sys.argv[2])

def timings(mode):
    done = subprocess.run([terravel, "compile", "--mapz-bmp", "--factor", "1000", "--seed", "7",
                           "--quiet", "--timings", "--draws", mode],
                          check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    rows = collections.OrderedDict()
    for line in done.stderr.splitlines():
        parts = line.split()
        # NAME... wall user system faults peak
        if len(parts) < 6 or parts[0] in ("compile", "peak"):
            continue
        try:
            wall, user, system = (float(v) for v in parts[-5:-2])
        except ValueError:
            continue
        rows[" ".join(parts[:-5])] = (wall, user, system)
    return rows

table = {"sequential": collections.OrderedDict(), "local": collections.OrderedDict()}
for _ in range(runs):
    for mode in table:  # the two modes in turn, so both see the same state of the machine
        for name, values in timings(mode).items():
            table[mode].setdefault(name, []).append(values)

for mode, rows in table.items():
    print(f"{mode} draws, {runs} runs: wall median (min, max), user and system medians, s")
    for name, values in rows.items():
        wall = [v[0] for v in values]
        print(f"  {name[:46]:46} {statistics.median(wall):7.3f} ({min(wall):.3f}, {max(wall):.3f})"
              f"  user {statistics.median(v[1] for v in values):.3f}"
              f"  system {statistics.median(v[2] for v in values):.3f}")
PY
