#!/usr/bin/env bash
# Whole-process benchmark of the example world, one command, no arguments.
#
# Builds the release preset, paints the example world and times, as whole
# processes, the full compile (statics files, altitude bitmap, item factor 100),
# each extraction job, `tupfex FILE` on karte.bmp and ImageMagick's 3x3 mode
# filter on the same file. Each job runs beside its I/O floor (reading the job's
# input files and writing files of its outputs' sizes), the two interleaved so
# both see the same machine. Prints medians of wall, user and system time and
# peak resident memory, and each job's ratio to its floor.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=7

# The real ImageMagick and GNU time, from Debian's packages; a `convert` that
# some other package put on the PATH does not count.
missing=""
dpkg -s imagemagick >/dev/null 2>&1 || missing="$missing imagemagick"
[ -x /usr/bin/time ] || missing="$missing time"
if [ -n "$missing" ]; then
  echo "== Installing$missing ==" >&2
  if [ "$(id -u)" = 0 ]; then sudo=; else sudo=sudo; fi
  $sudo apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing >/dev/null
fi
convert=/usr/bin/convert

echo "== Building the release preset ==" >&2
cd "$top"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" --target terravel worldgen tupfex >/dev/null
bin="$top/build/bin"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
world="$work/world"
mkdir -p "$world"
cp -r "$top/examples/world/config.dat" "$top/examples/world/scripts" "$top/examples/world/addfiles" \
  "$world/"
"$bin/worldgen" "$world" >/dev/null
mkdir -p "$work/clean" "$work/magick"
cp "$world/bmp/karte.bmp" "$work/clean/karte.bmp"
export TERRAVEL_SEED=20261215

# One timed process: appends "wall user sys peak_kib" to the file $1.
timed() {
  local log=$1
  shift
  /usr/bin/time -o "$work/time.tmp" -f '%e %U %S %M' "$@" >/dev/null 2>"$work/err.tmp" || {
    echo "failed: $*" >&2
    cat "$work/err.tmp" >&2
    exit 1
  }
  tail -n 1 "$work/time.tmp" >>"$log"
}

menu() { (cd "$world" && printf "$1" | "$bin/terravel"); }
compile() { menu ' \r1\n1\n0\n100\n'; }
extract_karte() { menu '\xe0P \r'; }
extract_mapz() { menu '\xe0P\xe0P \r'; }
clean() { "$bin/tupfex" "$work/clean/karte.bmp"; }
magick() { "$convert" "$work/clean/karte.bmp" -statistic Mode 3x3 "$work/magick/out.bmp"; }

# The floor of a job: read its inputs, write files of its outputs' sizes (each
# to a new file that then replaces the last one, as the jobs do).
floor() {
  local inputs=$1 outputs=$2 f i=0
  cat $inputs >/dev/null
  for f in $outputs; do
    head -c "$(stat -c %s "$f")" /dev/zero >"$work/floor.$i.tmp"
    mv -f "$work/floor.$i.tmp" "$work/floor.$i"
    i=$((i + 1))
  done
}
export -f floor
export work

# First runs outside the timing make every output exist for the floors.
compile >/dev/null
extract_karte >/dev/null
extract_mapz >/dev/null
clean >/dev/null

w=$world
compile_in="$w/bmp/karte.bmp $w/bmp/mapz.bmp"
compile_out="$w/world.map $w/statics.idx $w/statics.dat $w/bmp/mapz_xxl.bmp"
clean_in="$work/clean/karte.bmp"
clean_out="$work/clean/bitmap_new.bmp"

export -f compile extract_karte extract_mapz clean magick menu
export bin world convert
logs="$work/logs"
mkdir -p "$logs"
for i in $(seq "$runs"); do
  echo "== Round $i of $runs ==" >&2
  timed "$logs/compile" bash -c compile
  timed "$logs/compile.floor" bash -c "floor '$compile_in' '$compile_out'"
  timed "$logs/extract_karte" bash -c extract_karte
  timed "$logs/extract_karte.floor" bash -c "floor '$w/world.map' '$w/bmp/karte_xxl.bmp'"
  timed "$logs/extract_mapz" bash -c extract_mapz
  timed "$logs/extract_mapz.floor" bash -c "floor '$w/world.map' '$w/bmp/mapz_xxl.bmp'"
  timed "$logs/tupfex" bash -c clean
  timed "$logs/tupfex.floor" bash -c "floor '$clean_in' '$clean_out'"
  timed "$logs/magick" bash -c magick
done

# Median of column $2 of file $1.
median() { awk -v c="$2" '{print $c}' "$1" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

row() {
  local name=$1 log=$2 wall user sys peak fwall ratio
  wall=$(median "$log" 1)
  user=$(median "$log" 2)
  sys=$(median "$log" 3)
  peak=$(median "$log" 4)
  if [ -f "$log.floor" ]; then
    fwall=$(median "$log.floor" 1)
    ratio=$(awk -v a="$wall" -v b="$fwall" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  else
    fwall=-
    ratio=-
  fi
  printf '%-26s %8s %8s %8s %9d %9s %7s\n' "$name" "$wall" "$user" "$sys" $((peak / 1024)) \
    "$fwall" "$ratio"
}

echo
echo "Medians of $runs runs (seconds; peak resident memory in MiB)"
printf '%-26s %8s %8s %8s %9s %9s %7s\n' job wall user sys "peak MiB" "I/O floor" ratio
row "compile (mode 1, factor 100)" "$logs/compile"
row "extract karte_xxl.bmp" "$logs/extract_karte"
row "extract mapz_xxl.bmp" "$logs/extract_mapz"
row "tupfex FILE" "$logs/tupfex"
row "convert -statistic Mode 3x3" "$logs/magick"
t=$(median "$logs/tupfex" 1)
m=$(median "$logs/magick" 1)
awk -v t="$t" -v m="$m" 'BEGIN { printf "\ntupfex is %.1f times faster than ImageMagick'"'"'s mode filter\n", (t > 0 ? m / t : 0) }'
echo
echo "Targets: compile <= 2.5 x floor and <= 450 MiB; extractions <= 1.5 x floor;"
echo "tupfex <= 0.4 s, >= 8 x faster than ImageMagick, <= 250 MiB."
