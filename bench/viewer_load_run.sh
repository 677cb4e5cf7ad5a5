#!/usr/bin/env bash
# `terravel view` under load, on the full-size example world:
#   1. 64 clients on kept-alive connections for SECONDS, asking for tiles of
#      every zoom (rendered once, then from the cache), cells and world.json
#      one after the other as fast as answers come: answers a second, errors,
#      the latencies (median, p99, slowest) and the server's resident memory
#      before and after;
#   2. the same beside 50 slow connections that trickle a header line every
#      3 s and never end their head;
#   3. one request of 1 GB of header lines (each under 8 KiB): how much was
#      sent before the server refused it, its answer, and the memory after.
# Targets: no error, p99 under 20 ms, memory back within 10 % of its start;
# the slow connections change nothing; the flood refused, memory unchanged.
#
#   bench/viewer_load_run.sh [SECONDS]   (default 30; needs a release build in build/ and python3)
set -euo pipefail
seconds=${1:-30}
# shellcheck source=bench/example_world.sh
source "$(dirname "$0")/example_world.sh"
command -v python3 >/dev/null || { echo "needs python3" >&2; exit 2; }
TERRAVEL_SEED=1 "$bin/terravel" --quiet compile

"$bin/terravel" view --port 0 >url 2>view.log &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
while [ ! -s url ]; do sleep 0.01; done
port=$(sed -n 's|^http://127.0.0.1:\([0-9]*\)/$|\1|p' url)

python3 - "$port" "$server" "$seconds" <<'PY'
import selectors, socket, sys, threading, time

port, pid, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
host = b'127.0.0.1:%d' % port

def rss_mib():
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith('VmRSS:'):
                return int(line.split()[1]) / 1024

# What the page asks for: tiles of each zoom about the middle of the map, a cell, the world.
targets = [b'/world.json', b'/cell/3000/2000']
for zoom, across in ((-5, 1), (-3, 3), (-1, 12), (0, 24)):
    for t in range(6):
        targets.append(b'/tiles/world/%d/%d/%d.png' % (zoom, (across // 2 + t) % across, (t * 5) % max(1, across * 2 // 3)))
requests = [b'GET ' + t + b' HTTP/1.1\r\nHost: ' + host + b'\r\nSec-Fetch-Site: same-origin\r\n\r\n' for t in targets]

def load(clients, duration):
    sel = selectors.DefaultSelector()
    state = {}
    def connect(first):
        s = socket.create_connection(('127.0.0.1', port))
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        s.setblocking(False)
        state[s] = {'next': first, 'buf': b'', 'sent': 0.0}
        sel.register(s, selectors.EVENT_READ)
        return s
    def send(s):
        st = state[s]
        st['sent'] = time.perf_counter()
        s.sendall(requests[st['next'] % len(requests)])
        st['next'] += 1
    for i in range(clients): connect(i)
    for s in list(state): send(s)
    latencies, errors, reconnects = [], 0, 0
    end = time.perf_counter() + duration
    while time.perf_counter() < end:
        for key, _ in sel.select(timeout=1):
            s = key.fileobj
            st = state[s]
            try:
                data = s.recv(1 << 20)
            except BlockingIOError:
                continue
            except OSError:
                data = b''
            if not data:
                errors += 1; sel.unregister(s); del state[s]; s.close(); continue
            st['buf'] += data
            head_end = st['buf'].find(b'\r\n\r\n')
            if head_end < 0: continue
            head = st['buf'][:head_end]
            length = 0
            for line in head.split(b'\r\n')[1:]:
                if line.lower().startswith(b'content-length:'): length = int(line.split(b':')[1])
            if len(st['buf']) < head_end + 4 + length: continue
            latencies.append(time.perf_counter() - st['sent'])
            if not head.startswith(b'HTTP/1.1 200'): errors += 1
            st['buf'] = st['buf'][head_end + 4 + length:]
            if b'\r\nConnection: close' in head:
                # The server's bound of requests a connection: a browser opens another.
                reconnects += 1
                sel.unregister(s); del state[s]; s.close()
                s = connect(st['next'])
            send(s)
    for s in state: s.close()
    latencies.sort()
    n = len(latencies)
    return {'answers': n, 'per_s': n / duration, 'errors': errors, 'reconnects': reconnects,
            'median': latencies[n // 2] * 1000, 'p99': latencies[int(n * 0.99)] * 1000,
            'max': latencies[-1] * 1000}

def report(what, r, before, after):
    print('%s: %d answers, %.0f a second, %d errors, %d connections renewed; latency median %.2f ms, '
          'p99 %.2f ms, slowest %.1f ms; server memory %.0f MiB before, %.0f MiB after (%+.1f %%)'
          % (what, r['answers'], r['per_s'], r['errors'], r['reconnects'], r['median'], r['p99'],
             r['max'], before, after, (after - before) * 100 / before))

# The world read whole first (the items, the painted bitmap and check's
# findings come after the first picture, on threads of their own: /cell and
# /findings.json wait for them); then every tile asked for once, as the page
# does at first. The memory is measured from then.
for t in (b'/cell/0/0', b'/findings.json'):
    w = socket.create_connection(('127.0.0.1', port))
    w.sendall(b'GET ' + t + b' HTTP/1.1\r\nHost: ' + host + b'\r\nConnection: close\r\n\r\n')
    while w.recv(1 << 20): pass
    w.close()
load(1, 2)
time.sleep(1)
start = rss_mib()
r = load(64, seconds)
time.sleep(2)
report('64 kept-alive clients, %.0f s' % seconds, r, start, rss_mib())

# The slow ones: each that the server closes (its head too slow) is opened
# again, so that 50 are there all the time.
stop = threading.Event()
def slow_connection():
    s = socket.create_connection(('127.0.0.1', port))
    s.sendall(b'GET / HTTP/1.1\r\nHost: ' + host + b'\r\n')
    return s
slow = [slow_connection() for _ in range(50)]
reopened = [0]
def trickle():
    while not stop.is_set():
        for i, s in enumerate(slow):
            try:
                s.sendall(b'X-Slow: 1\r\n')
            except OSError:
                s.close(); slow[i] = slow_connection(); reopened[0] += 1
        stop.wait(3)
threading.Thread(target=trickle, daemon=True).start()
before = rss_mib()
r = load(64, seconds)
stop.set()
for s in slow: s.close()
time.sleep(2)
report('the same beside 50 slow connections', r, before, rss_mib())
print('  slow connections closed by the server (and opened again) meanwhile: %d' % reopened[0])

before = rss_mib()
s = socket.create_connection(('127.0.0.1', port), timeout=30)
s.sendall(b'GET /world.json HTTP/1.1\r\nHost: ' + host + b'\r\n')
sent, line, answer = 0, b'X-Flood: ' + b'b' * 7990 + b'\r\n', b''
t = time.perf_counter()
try:
    while sent < 1 << 30:
        s.sendall(line); sent += len(line)
except OSError:
    pass
try:
    answer = s.recv(200).split(b'\r\n')[0]
except OSError as e:
    answer = ('(%s)' % e).encode()
s.close()
time.sleep(1)
after = rss_mib()
print('one request of 1 GB of header lines: %.1f MiB sent before the server ended it (%.2f s), answer %r; '
      'server memory %.0f MiB before, %.0f MiB after' % (sent / 1048576, time.perf_counter() - t,
                                                          answer.decode(errors='replace'), before, after))
PY
