#!/usr/bin/env bash
# Two builds of terravel side by side on the full-size example world (statics
# files, map file, altitude bitmap, factor 1000), in both draw modes: each
# round compiles with the other build and then with this one, pair by pair.
# Prints per build and mode the median, minimum and maximum wall time, max /
# min, the system time's median and maximum, and the peak memory; the ratio
# of this build to the other, pair by pair; and the median wall time of every
# stage `--timings` names. Every compile of this build must write the files
# the other build wrote.
# Pin it to two cores: taskset -c 2,3 bench/compile_ab_run.sh OTHER/terravel 7
#
#   bench/compile_ab_run.sh OTHER_TERRAVEL [RUNS]   (default 7; needs a release build)
set -euo pipefail
other=$(realpath "${1:?the other build\'s terravel}")
runs=${2:-7}
# shellcheck source=bench/example_world.sh
source "$(dirname "$0")/example_world.sh"

python3 - "$other" "$bin/terravel" "$runs" <<'PY'
import collections, hashlib, re, statistics, subprocess, sys, time

other, this, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
outputs = ["world.map", "statics.idx", "statics.dat", "bmp/mapz_xxl.bmp"]

def sums():
    return [hashlib.md5(open(f, "rb").read()).hexdigest() for f in outputs]

def compile(program, mode):
    start = time.monotonic()
    done = subprocess.run([program, "compile", "--mapz-bmp", "--factor", "1000", "--seed", "7",
                           "--quiet", "--timings", "--draws", mode],
                          check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.monotonic() - start
    stages = {}
    for line in done.stderr.splitlines():
        m = re.match(r"(\S.*?)\s+([0-9.]+)\s+([0-9.]+)\s+([0-9.]+)\s+(\d+)\s+([0-9.]+)$", line)
        if m:
            stages[m.group(1)] = (float(m.group(2)), float(m.group(4)), float(m.group(6)))
    return wall, stages

results = collections.defaultdict(list)  # (build, mode) -> [(wall, stages)]
for _ in range(runs):
    for mode in ("sequential", "local"):
        results[("other", mode)].append(compile(other, mode))
        expected = sums()
        results[("this", mode)].append(compile(this, mode))
        if sums() != expected:
            sys.exit("this build wrote other files than the other one (%s draws)" % mode)

for mode in ("sequential", "local"):
    print("%s draws, %d rounds:" % (mode, runs))
    for build in ("other", "this"):
        rs = results[(build, mode)]
        walls = [w for w, _ in rs]
        system = [s["total"][1] for _, s in rs]
        peak = max(s["total"][2] for _, s in rs)
        print("  %-5s median %.3f s (min %.3f, max %.3f, max/min %.2f); system median %.3f s "
              "(max %.3f); peak %.1f MiB"
              % (build, statistics.median(walls), min(walls), max(walls), max(walls) / min(walls),
                 statistics.median(system), max(system), peak))
    pairs = [t[0] / o[0] for o, t in zip(results[("other", mode)], results[("this", mode)])]
    print("  this / other, pair by pair: median %.2f (%.2f to %.2f)"
          % (statistics.median(pairs), min(pairs), max(pairs)))
    for build in ("other", "this"):
        names = []
        for _, s in results[(build, mode)]:
            names += [n for n in s if n not in names and n != "total"]
        print("  %s, median wall per stage:" % build)
        for n in names:
            walls = [s[n][0] for _, s in results[(build, mode)] if n in s]
            print("    %-56s %.3f" % (n, statistics.median(walls)))
PY
