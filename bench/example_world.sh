# Sourced by the whole-process benchmarks: checks the release build and makes
# the full-size example world in a temporary folder, removed on exit. Sets
# `top` (the checkout), `bin` (the programs) and `work` (the world), and
# changes into the world.
top=$(cd "$(dirname "${BASH_SOURCE[1]}")/.." && pwd)
bin="$top/build/bin"
[ -x "$bin/terravel" ] && [ -x "$bin/worldgen" ] || {
  echo "build first: cmake --preset release && cmake --build build" >&2
  exit 2
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$top/examples/world/." "$work/"
rm -f "$work"/*.log "$work"/world.map "$work"/statics.dat "$work"/statics.idx "$work"/bmp/*_xxl.bmp \
  "$work"/.terravel-made "$work"/.terravel-busy "$work"/statics.wsc
"$bin/worldgen" "$work" >/dev/null
cd "$work" || exit 1

# paired RUNS A B: runs the shell commands A and B in turn RUNS times (A first,
# then B, so both see the same state of the machine) and prints each one's
# median, minimum and maximum and the median of the ratios B/A pair by pair.
paired() {
  local runs=$1 a=$2 b=$3 i start mid end
  local -a times_a=() times_b=()
  for ((i = 0; i < runs; ++i)); do
    start=$(date +%s%N)
    sh -c "$a" >/dev/null 2>&1
    mid=$(date +%s%N)
    sh -c "$b" >/dev/null 2>&1
    end=$(date +%s%N)
    times_a+=($((mid - start)))
    times_b+=($((end - mid)))
  done
  python3 - "${times_a[*]}" "${times_b[*]}" "$a" "$b" <<'PY'
import statistics, sys
a = [int(t) / 1e9 for t in sys.argv[1].split()]
b = [int(t) / 1e9 for t in sys.argv[2].split()]
for name, ts in ((sys.argv[3], a), (sys.argv[4], b)):
    print(f"  {statistics.median(ts):8.3f} s  (min {min(ts):.3f}, max {max(ts):.3f})  {name}")
r = [y / x for x, y in zip(a, b)]
print(f"  ratio, second to first, pair by pair: median {statistics.median(r):.2f}"
      f" (min {min(r):.2f}, max {max(r):.2f}), {len(r)} pairs")
PY
}
