#!/usr/bin/env bash
# Whole-process benchmark of both draw modes: compiles the full-size example
# world (statics files, map file, altitude bitmap, factor 1000) with
# sequential and with local draws, interleaved with the I/O floor (reading
# both bitmaps, replacing four files as large as the outputs), RUNS rounds of
# the three. Prints per mode the median, minimum and maximum wall time, the
# median of its ratios to the floor of the same round, max / min, and the
# peak resident memory; then local against sequential, pair by pair. It also
# checks that a local compile on one thread writes the same files as on two.
# Pin it to two cores for steady figures: taskset -c 2,3 bench/local_draws_run.sh 7
#
#   bench/local_draws_run.sh [RUNS]      (default 7; needs a release build in build/)
set -euo pipefail
runs=${1:-7}
# shellcheck source=bench/example_world.sh
source "$(dirname "$0")/example_world.sh"

outputs="world.map statics.idx statics.dat bmp/mapz_xxl.bmp"
compile() { "$bin/terravel" compile --mapz-bmp --factor 1000 --seed 7 --quiet "$@"; }

# One thread must write what two wrote.
compile --draws local
sums_two=$(md5sum $outputs)
TERRAVEL_THREADS=1 compile --draws local
sums_one=$(md5sum $outputs)
[ "$sums_one" = "$sums_two" ] || { echo "one thread and two wrote different files" >&2; exit 1; }

python3 - "$bin/terravel" "$runs" $outputs <<'PY'
import os, re, statistics, subprocess, sys, time

terravel, runs, outputs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
sizes = {f: os.path.getsize(f) for f in outputs}

# The floor as whole processes do it: cat reads the bitmaps, head writes each
# output's size of zeros into a new file, mv puts it in place.
FLOOR = """cat bmp/karte.bmp bmp/mapz.bmp >/dev/null
for f in %s; do head -c "$(stat -c %%s "$f")" /dev/zero >io-floor.tmp; mv io-floor.tmp "$f.floor"; done
""" % " ".join(outputs)

def floor():
    start = time.monotonic()
    subprocess.run(["bash", "-c", FLOOR], check=True)
    elapsed = time.monotonic() - start
    for name in sizes:
        os.remove(name + ".floor")
    return elapsed

def compile(mode):
    start = time.monotonic()
    done = subprocess.run([terravel, "compile", "--mapz-bmp", "--factor", "1000", "--seed", "7",
                           "--quiet", "--timings", "--draws", mode],
                          check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    elapsed = time.monotonic() - start
    peak = float(re.search(r"peak resident memory: ([0-9.]+) MiB", done.stderr).group(1))
    return elapsed, peak

rounds = []
for i in range(runs):
    os.sync()
    f = floor()
    s = compile("sequential")
    l = compile("local")
    rounds.append((f, s, l))

floors = [r[0] for r in rounds]
print("I/O floor: median %.3f s (min %.3f, max %.3f)"
      % (statistics.median(floors), min(floors), max(floors)))
for index, mode in ((1, "sequential"), (2, "local")):
    times = [r[index][0] for r in rounds]
    ratios = [r[index][0] / r[0] for r in rounds]
    peaks = [r[index][1] for r in rounds]
    print("%-10s median %.3f s (min %.3f, max %.3f, max/min %.2f); against the floor %.2f x "
          "(%.2f to %.2f); peak %.1f MiB"
          % (mode, statistics.median(times), min(times), max(times), max(times) / min(times),
             statistics.median(ratios), min(ratios), max(ratios), max(peaks)))
pairs = [r[2][0] / r[1][0] for r in rounds]
print("local / sequential, pair by pair: median %.2f (%.2f to %.2f)"
      % (statistics.median(pairs), min(pairs), max(pairs)))
PY
