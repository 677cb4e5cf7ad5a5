# What the package tests share (sourced by tools/sh/package-test.sh and
# tools/sh/windows-package-test.sh, from the top of the tree).

# `has PATTERN TEXT`: grep -q without the early exit that would break a pipe.
has() { grep -q -- "$1" <<<"$2"; }
fail() {
  echo "package test: $*" >&2
  exit 1
}

# What runs leave in a world and a package must never hold: the state file, the
# lock, the output files' temporaries, the logs of ./run, the compiled map and
# statics files, the extracted bitmaps, the palette.
terravel_leftovers=(.terravel-made .terravel-busy .tvpart-1-a1b2c3d4-world.map world.map statics.dat
  statics.idx statics.wsc compile.log palette.gpl bmp/karte_xxl.bmp bmp/mapz_xxl.bmp)
terravel_leftover_pattern='(^|/)(\.terravel-[^/]*|\.tvpart-[^/]*|[^/]*\.(log|map|wsc)|statics\.[^/]*|palette\.[^/]*|[^/]*_xxl\.bmp)$'

# `plant_leftovers`: puts a small stand-in for each of them into the example
# world where there is none, as ./run and a day's work leave them, so that the
# packages are made from a world that has them; take_leftovers_back (run on
# exit) removes the stand-ins again, and nothing else.
planted=()
planted_bmp=""
plant_leftovers() {
  local f
  [ -d examples/world/bmp ] || planted_bmp=examples/world/bmp
  for f in "${terravel_leftovers[@]}"; do
    [ -e "examples/world/$f" ] && continue
    mkdir -p "$(dirname "examples/world/$f")"
    printf 'left over by a run\n' >"examples/world/$f"
    planted+=("examples/world/$f")
  done
}
take_leftovers_back() {
  local f
  for f in "${planted[@]}"; do rm -f -- "$f"; done
  planted=()
  [ -z "$planted_bmp" ] || rmdir -- "$planted_bmp" 2>/dev/null || true
  planted_bmp=""
}

# `check_example_world WHAT LISTING`: LISTING holds the example world's files of
# package WHAT, one a line, relative to the world's folder. None may be a
# leftover, and (in a checkout) each must be a file git tracks in examples/world.
check_example_world() {
  local what=$1 listing=$2 bad
  [ -n "$listing" ] || fail "$what holds no example world"
  has '^config.dat$' "$listing" || fail "$what: the example world lacks config.dat"
  has '^scripts/color_area.txt$' "$listing" || fail "$what: the example world lacks its tables"
  bad=$(grep -E -- "$terravel_leftover_pattern" <<<"$listing" || true)
  [ -z "$bad" ] || fail "$what ships what a run leaves in the example world: $(echo $bad)"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    bad=$(comm -23 <(sort <<<"$listing") <(git ls-files examples/world | sed 's|^examples/world/||' | sort))
    [ -z "$bad" ] || fail "$what ships example-world files that are no part of the source: $(echo $bad)"
  fi
}
