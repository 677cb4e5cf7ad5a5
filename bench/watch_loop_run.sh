#!/usr/bin/env bash
# Whole-process benchmark of the painting loop: terravel watch runs on the
# full-size example world; each run saves bmp/karte.bmp with one more 200 x 200
# brush stroke and waits for the watch's line, which comes once the world's
# files and bmp/karte_xxl.bmp are written. Prints the median time from the
# start of the save to that line, and the watch's own figures. With png, the
# world's picture is bmp/karte.png instead (saved as an RGB PNG, encoded before
# the clock starts), and the same strokes are saved into it.
#
#   bench/watch_loop_run.sh [RUNS] [bmp|png]   (default 5 bmp; needs a release build in build/)
set -euo pipefail
runs=${1:-5}
format=${2:-bmp}
# shellcheck source=bench/example_world.sh
source "$(dirname "$0")/example_world.sh"
if [ "$format" = png ]; then
  python3 - <<'PY'
import struct, zlib
with open("bmp/karte.bmp", "rb") as f:
    b = f.read()
offset, width, height = struct.unpack_from("<I", b, 10)[0], *struct.unpack_from("<ii", b, 18)
stride = (width * 3 + 3) & ~3
raw = bytearray()
for y in range(height):
    row = bytearray(b[offset + (height - 1 - y) * stride: offset + (height - 1 - y) * stride + 3 * width])
    row[0::3], row[2::3] = row[2::3], row[0::3]
    raw += b"\0" + row
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open("bmp/karte.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 1)) + chunk(b"IEND", b""))
PY
  # Both names there would stop the compile; the strokes start from this copy.
  mv bmp/karte.bmp karte_base.bmp
fi
# The watch compiles the world once (local draws) and prints its first line.
"$bin/terravel" watch --seed 1 >watch.out 2>watch.err &
watch_pid=$!
trap 'kill "$watch_pid" 2>/dev/null; wait "$watch_pid" 2>/dev/null; rm -rf "$work"' EXIT

python3 - "$runs" "$format" <<'PY'
import statistics, struct, sys, time, zlib

runs, png = int(sys.argv[1]), sys.argv[2] == "png"
with open("karte_base.bmp" if png else "bmp/karte.bmp", "rb") as f:
    picture = bytearray(f.read())
offset, width, height = struct.unpack_from("<I", picture, 10)[0], *struct.unpack_from("<ii", picture, 18)
stride = (width * 3 + 3) & ~3
# Colours the example already uses, taken from its pixels.
middle = offset + stride * (height // 2)
colours = list(dict.fromkeys(bytes(picture[middle + 3 * x: middle + 3 * x + 3])
                             for x in range(0, width, 16)))

def png_of(picture):
    raw = bytearray()
    for y in range(height):
        row = bytearray(picture[offset + (height - 1 - y) * stride:
                                offset + (height - 1 - y) * stride + 3 * width])
        row[0::3], row[2::3] = row[2::3], row[0::3]
        raw += b"\0" + row
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 1)) + chunk(b"IEND", b""))

def lines():
    with open("watch.out") as f:
        return f.read().count("\n")

while lines() == 0:
    time.sleep(0.05)
times = []
for run in range(runs):
    x0, y0 = 512 + run * 300, 1024 + run * 150
    corner = offset + (height - 1 - y0) * stride + 3 * x0
    colour = next(c for c in colours if c != bytes(picture[corner:corner + 3]))
    for y in range(y0, y0 + 200):
        row = offset + (height - 1 - y) * stride
        picture[row + 3 * x0: row + 3 * (x0 + 200)] = colour * 200
    saved = png_of(picture) if png else picture
    before = lines()
    start = time.monotonic()
    with open("bmp/karte.png" if png else "bmp/karte.bmp", "wb") as f:
        f.write(saved)
    while lines() == before:
        if time.monotonic() - start > 300:
            sys.exit("no rebuild within 300 s; see watch.err")
        time.sleep(0.005)
    times.append(time.monotonic() - start)

with open("watch.out") as f:
    print(f.read(), end="")
print("from the save to the files written: median %.2f s over %d runs (min %.2f, max %.2f)"
      % (statistics.median(times), runs, min(times), max(times)))
PY
