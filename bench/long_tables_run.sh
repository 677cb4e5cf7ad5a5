#!/usr/bin/env bash
# Whole-process benchmark: the work that grows with long tables must grow as
# the tables do. Each command runs on a table of N and of 2N records, paired:
# a ratio near 2 is linear, near 4 quadratic.
#   - check on color_area.txt with broken lines (a finding each);
#   - palette on color_area.txt with colour records;
#   - a compile whose items_smooth.txt rule lists many colours beside 000000.
#
#   bench/long_tables_run.sh [RUNS]      (default 5; needs a release build in build/)
set -euo pipefail
runs=${1:-5}
# shellcheck source=bench/example_world.sh
source "$(dirname "$0")/example_world.sh"
base="$work"
export TERRAVEL_SEED=20261215

# world DIR: a copy of the example world's tables and bitmaps in DIR.
world() { mkdir -p "$1" && cp -r "$base/config.dat" "$base/scripts" "$base/addfiles" "$base/bmp" "$1/"; }

n=150000
{
  world "$work/check-$n" && world "$work/check-$((2 * n))"
  python3 -c "import sys; open(sys.argv[1], 'ab').write(b'ZZZZZZ 1 2 3 bad\n' * int(sys.argv[2]))" \
    "$work/check-$n/scripts/color_area.txt" "$n"
  python3 -c "import sys; open(sys.argv[1], 'ab').write(b'ZZZZZZ 1 2 3 bad\n' * int(sys.argv[2]))" \
    "$work/check-$((2 * n))/scripts/color_area.txt" "$((2 * n))"
  echo "== check: $((2 * n)) broken lines against $n ==" >&2
  paired "$runs" "'$bin/terravel' -C '$work/check-$n' check" \
    "'$bin/terravel' -C '$work/check-$((2 * n))' check"

  world "$work/palette-$n" && world "$work/palette-$((2 * n))"
  for m in "$n" "$((2 * n))"; do
    python3 -c "
import sys
f = open(sys.argv[1], 'ab')
f.write(b''.join(b'%06X 20 0 2 x\n' % (i * 7919 % 0xFFFFFF) for i in range(int(sys.argv[2]))))" \
      "$work/palette-$m/scripts/color_area.txt" "$m"
  done
  echo "== palette: $((2 * n)) colour records against $n ==" >&2
  paired "$runs" "'$bin/terravel' -C '$work/palette-$n' palette -o /dev/null" \
    "'$bin/terravel' -C '$work/palette-$((2 * n))' palette -o /dev/null"
}

n=20000
{
  for m in "$n" "$((2 * n))"; do
    world "$work/smooth-$m"
    python3 -c "
import sys
p = sys.argv[1]; s = open(p, 'rb').read()
s = s.replace(b'4A6E5E,5A8C8C', b','.join(b'%06X' % (0x100000 + i) for i in range(int(sys.argv[2]))) + b',000000,4A6E5E,5A8C8C')
open(p, 'wb').write(s)" "$work/smooth-$m/scripts/items_smooth.txt" "$m"
  done
  echo "== compile: an items_smooth.txt list of $((2 * n)) colours against $n ==" >&2
  paired "$runs" "'$bin/terravel' -C '$work/smooth-$n' --quiet compile --statics 5" \
    "'$bin/terravel' -C '$work/smooth-$((2 * n))' --quiet compile --statics 5"
}
