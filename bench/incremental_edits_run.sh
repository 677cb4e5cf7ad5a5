#!/usr/bin/env bash
# Whole-process benchmark of compile --incremental on the full-size example
# world: a local-draws compile first, then EDITS random edits of bmp/karte.bmp
# (and now and then bmp/mapz.bmp), each followed by an incremental compile,
# timed against the median of five full compiles with the same settings.
# The world gets four long diagonal borders first, and three ridges: lines one
# cell wide, 300, 1200 and 3600 cells long, of a colour smoothed in mode 1
# against the ground around it, so that each cell's altitude is averaged from
# the cell before it on the line and an edit at a ridge's start reaches its
# end (the window grows along it, up to the whole map). The edits: single
# pixels, a pixel near the start of a border, one pixel moved across a border
# between two colours, strokes of 8 to 64 pixels, strokes of 200 x 200, a
# block of mapz.bmp, and a pixel of karte.bmp or mapz.bmp at a ridge's start.
# Prints the ratios' median, 90th centile and maximum, and how many passed 1.1
# times a full compile, and the same per kind of edit; for the edits that are
# compiled whole, also each against a full compile run just after it.
#
#   bench/incremental_edits_run.sh [EDITS] [SEED]   (default 100 and 1; needs a release build)
set -euo pipefail
edits=${1:-100}
seed=${2:-1}
# shellcheck source=bench/example_world.sh
source "$(dirname "$0")/example_world.sh"
python3 - "$bin/terravel" "$edits" "$seed" <<'PY'
import os, random, re, statistics, struct, subprocess, sys, time

# The ridges' colours: a line smoothed in mode 1 (altitude 10) against its ground (altitude 0).
with open("scripts/color_area.txt", "a") as f:
    f.write("5A3C7E 20 10 10  bench ridge\n7E5A3C 21 0 0  bench ridge ground\n")
with open("scripts/texture_smooth.txt", "a") as f:
    f.write("Bench ridge against its ground\nmode 1\n5A3C7E\n7E5A3C\n1\n"
            "0400 0401 0402 0403\n0404 0405 0406 0407\n0408 0409 040A 040B\n----\n")

terravel, edits, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
full = [terravel, "compile", "--draws", "local", "--mapz-bmp", "--factor", "1000", "--seed", "7",
        "--quiet"]

def run(args):
    # Every timed run starts with the page cache written back: an edit saves both pictures
    # (150 MB), whose writeback would otherwise fall into the compile after it alone.
    os.sync()
    start = time.monotonic()
    done = subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True)
    run.err = done.stderr
    return time.monotonic() - start

def load(name):
    with open(name, "rb") as f:
        b = bytearray(f.read())
    offset = struct.unpack_from("<I", b, 10)[0]
    width, height = struct.unpack_from("<ii", b, 18)
    return b, offset, width, height, (width * 3 + 3) & ~3

rng = random.Random(seed)
karte = load("bmp/karte.bmp")
mapz = load("bmp/mapz.bmp")

def at(pic, x, y):
    b, offset, width, height, stride = pic
    return offset + (height - 1 - y) * stride + 3 * x

def paint(pic, x0, y0, w, h, colour):
    b, offset, width, height, stride = pic
    for y in range(max(y0, 0), min(y0 + h, height)):
        for x in range(max(x0, 0), min(x0 + w, width)):
            i = at(pic, x, y)
            b[i:i + 3] = colour

def pixel(pic, x, y):
    i = at(pic, x, y)
    return bytes(pic[0][i:i + 3])

def save():
    for pic, name in ((karte, "bmp/karte.bmp"), (mapz, "bmp/mapz.bmp")):
        with open(name, "wb") as f:
            f.write(pic[0])

# Long smoothed runs: diagonal borders of meadow below and forest above, on
# flat ground, where each cell's levelling reads the cell the sweep levelled
# just before it, so an edit at a run's start can reach its end.
MEADOW, FOREST = bytes.fromhex("38a048"), bytes.fromhex("2a6b1f")  # stored blue, green, red
# (x0, y0, length, step of y along x), both slopes.
runs = [(300, 200, 2400, 1), (1200, 2300, 1700, 1), (3000, 3900, 3000, -1), (200, 3000, 2000, -1)]
for x0, y0, length, slope in runs:
    for t in range(length):
        for d in range(-12, 13):
            paint(karte, x0 + t, y0 + slope * t + d, 1, 1, FOREST if d < 0 else MEADOW)
            paint(mapz, x0 + t, y0 + slope * t + d, 1, 1, bytes([128] * 3))
# Ridges: (x0, y0, length), going down and right one cell a step, in a band of ground.
RIDGE, GROUND = bytes.fromhex("7e3c5a"), bytes.fromhex("3c5a7e")  # stored blue, green, red
ridges = [(2100, 3300, 300), (4200, 2600, 1200), (250, 250, 3600)]
for x0, y0, length in ridges:
    for t in range(-3, length + 3):
        for d in range(-3, 4):
            on = d == 0 and 0 <= t < length
            paint(karte, x0 + t, y0 + t + d, 1, 1, RIDGE if on else GROUND)
            paint(mapz, x0 + t, y0 + t + d, 1, 1, bytes([128] * 3))
save()

run(full)  # the world as the edits find it, and the page cache warm
full_times = [run(full) for _ in range(5)]
t_full = statistics.median(full_times)

def border_pixel(pic):
    # A pixel beside one of another colour, found by walking from a random start.
    b, offset, width, height, stride = pic
    while True:
        x, y = rng.randrange(1, width - 1), rng.randrange(1, height - 1)
        for _ in range(400):
            here, right = pixel(pic, x, y), pixel(pic, x + 1, y)
            if here != right:
                return x, y, right
            x = min(x + 1, width - 2)

ratios, kinds, windows, whole_pairs = [], [], [], []
for i in range(edits):
    b, offset, width, height, stride = karte
    kind = rng.choice(["pixel", "border", "run", "run", "stroke", "big", "mapz", "ridge"])
    x, y = rng.randrange(width), rng.randrange(height)
    if kind == "pixel":
        paint(karte, x, y, 1, 1, pixel(karte, rng.randrange(width), rng.randrange(height)))
    elif kind == "run":
        x0, y0, length, slope = rng.choice(runs)
        t = rng.randrange(0, 40)
        here = pixel(karte, x0 + t, y0 + slope * t)
        paint(karte, x0 + t, y0 + slope * t, 1, 1, FOREST if here == MEADOW else MEADOW)
    elif kind == "ridge":
        x0, y0, length = rng.choice(ridges)
        t = rng.randrange(0, 8)
        if rng.random() < 0.5:
            here = pixel(mapz, x0 + t, y0 + t)
            paint(mapz, x0 + t, y0 + t, 1, 1, bytes([129 if here[0] == 128 else 128] * 3))
        else:
            here = pixel(karte, x0 + t, y0 + t)
            paint(karte, x0 + t, y0 + t, 1, 1, GROUND if here == RIDGE else RIDGE)
    elif kind == "border":
        x, y, colour = border_pixel(karte)
        paint(karte, x, y, 1, 1, colour)
    elif kind in ("stroke", "big"):
        side = 200 if kind == "big" else rng.randrange(8, 65)
        paint(karte, x, y, side, side, pixel(karte, rng.randrange(width), rng.randrange(height)))
    else:
        side = rng.randrange(4, 40)
        paint(mapz, x, y, side, side, bytes([rng.randrange(100, 160)] * 3))
    save()
    t = run([terravel, "compile", "--incremental", "--quiet"])
    ratios.append(t / t_full)
    kinds.append(kind)
    windows.append(int(re.search(r"\((\d+) windows\)", run.err).group(1))
                   if "windows)" in run.err else (0 if "full compile" in run.err else 1))
    if windows[-1] == 0:
        # Against a full compile of the same inputs just after it (which writes the same
        # files): what an edit that needs the whole map costs beyond a full compile.
        whole_pairs.append(t / run(full))

ratios_sorted = sorted(ratios)
p90 = ratios_sorted[min(len(ratios) - 1, int(0.9 * len(ratios)))]
print("full compile: median %.3f s (%s)" % (t_full, " ".join("%.3f" % t for t in full_times)))
print("%d edits: incremental / full median %.2f, p90 %.2f, max %.2f (%s); %d above 1.1"
      % (edits, statistics.median(ratios), p90, max(ratios), kinds[ratios.index(max(ratios))],
         sum(r > 1.1 for r in ratios)))
print("windows per edit (0: a full compile):",
      " ".join("%d: %d" % (w, windows.count(w)) for w in sorted(set(windows))))
if whole_pairs:
    print("%d edits compiled whole; against a full compile just after each: median %.2f, max %.2f"
          % (len(whole_pairs), statistics.median(whole_pairs), max(whole_pairs)))
for kind in sorted(set(kinds)):
    rs = [r for r, k in zip(ratios, kinds) if k == kind]
    print("  %-6s %3d edits: median %.2f, max %.2f" % (kind, len(rs), statistics.median(rs), max(rs)))
PY
