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
