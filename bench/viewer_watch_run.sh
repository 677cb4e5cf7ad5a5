#!/usr/bin/env bash
# Whole-process benchmark of view --watch on the full-size example world:
# each run saves bmp/karte.bmp with one more 200 x 200 brush stroke, and a
# client of /events (as the page is) waits for the rebuild's event, then
# fetches the tiles of zoom 0 that it names, six at a time as a browser does.
# Prints the medians of: the save to the watch's line (the compile, as
# bench/watch_loop_run.sh), that line to the event (the viewer reading and
# comparing the new world), and the event to the last tile fetched.
# Target: the event and its tiles within a second of the line.
#
#   bench/viewer_watch_run.sh [RUNS]      (default 5; needs a release build in build/)
set -euo pipefail
runs=${1:-5}
# shellcheck source=bench/example_world.sh
source "$(dirname "$0")/example_world.sh"
TERRAVEL_SEED=1 "$bin/terravel" view --watch --port 0 >view.out 2>view.err &
view_pid=$!
trap 'kill "$view_pid" 2>/dev/null; wait "$view_pid" 2>/dev/null; rm -rf "$work"' EXIT

python3 - "$runs" <<'PY'
import concurrent.futures, http.client, json, statistics, struct, sys, threading, time

runs = int(sys.argv[1])

def output():
    with open("view.out") as f:
        return f.read().splitlines()

start = time.monotonic()
while not any(l.startswith("http") for l in output()):
    if time.monotonic() - start > 300:
        sys.exit("no address within 300 s; see view.err")
    time.sleep(0.05)
port = int(next(l for l in output() if l.startswith("http")).rstrip("/").rsplit(":", 1)[1])
host = {"Host": "127.0.0.1:%d" % port}

events, heard = [], threading.Condition()
def follow():
    c = http.client.HTTPConnection("127.0.0.1", port)
    c.request("GET", "/events", headers=host)
    r = c.getresponse()
    kind = None
    while line := r.fp.readline():
        line = line.decode().strip()
        if line.startswith("event: "):
            kind = line[7:]
        elif line.startswith("data: ") and kind == "rebuilt":
            with heard:
                events.append((time.monotonic(), json.loads(line[6:])))
                heard.notify_all()
threading.Thread(target=follow, daemon=True).start()

def fetch(path):
    c = http.client.HTTPConnection("127.0.0.1", port)
    c.request("GET", path, headers=host)
    c.getresponse().read()
    c.close()

with open("bmp/karte.bmp", "rb") as f:
    picture = bytearray(f.read())
offset, width, height = struct.unpack_from("<I", picture, 10)[0], *struct.unpack_from("<ii", picture, 18)
stride = (width * 3 + 3) & ~3
middle = offset + stride * (height // 2)
colours = list(dict.fromkeys(bytes(picture[middle + 3 * x: middle + 3 * x + 3])
                             for x in range(0, width, 16)))
compile_s, read_s, tiles_s, counts = [], [], [], []
time.sleep(1)
for run in range(runs):
    x0, y0 = 512 + run * 300, 1024 + run * 150
    corner = offset + (height - 1 - y0) * stride + 3 * x0
    colour = next(c for c in colours if c != bytes(picture[corner:corner + 3]))
    for y in range(y0, y0 + 200):
        row = offset + (height - 1 - y) * stride
        picture[row + 3 * x0: row + 3 * (x0 + 200)] = colour * 200
    lines = len(output())
    saved = time.monotonic()
    with open("bmp/karte.bmp", "wb") as f:
        f.write(picture)
    while len(output()) == lines:  # the watch's line, printed before the world is read
        if time.monotonic() - saved > 300:
            sys.exit("no rebuild within 300 s; see view.err")
        time.sleep(0.005)
    line_at = time.monotonic()
    with heard:
        if not heard.wait_for(lambda: len(events) > run, timeout=60):
            sys.exit("no event within 60 s of the rebuild; see view.err")
        at, event = events[run]
    tiles = ["/tiles/world/0/%d/%d.png?v=%d" % (x, y, event["version"])
             for z, tx0, ty0, tx1, ty1 in event["tiles"] if z == 0
             for x in range(tx0, tx1) for y in range(ty0, ty1)]
    with concurrent.futures.ThreadPoolExecutor(6) as pool:
        list(pool.map(fetch, tiles))
    compile_s.append(line_at - saved)
    read_s.append(at - line_at)
    tiles_s.append(time.monotonic() - at)
    counts.append(len(tiles))
    time.sleep(2)

print("\n".join(output()))
def median(what, values):
    print("%-44s median %.3f s  (min %.3f, max %.3f; %d runs)"
          % (what, statistics.median(values), min(values), max(values), len(values)))
median("the save to the watch's line:", compile_s)
median("the line to the event (the world read anew):", read_s)
median("the event to its tiles of zoom 0 fetched:", tiles_s)
print("tiles of zoom 0 an event named: %s" % " ".join(map(str, counts)))
PY
