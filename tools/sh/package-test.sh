#!/usr/bin/env bash
# The package test: makes the .deb and the .tar.gz from the release build in
# build/ (built already; nothing is rebuilt), from an example world that holds
# what runs leave in it, and checks that neither package ships any of that.
# Then unpacks the .deb into a scratch root and runs what it installed there:
# the programs, the man page, a bash completion, the example world from its
# installed tables.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$(pwd)
. tools/sh/package-lib.sh
scratch=$(mktemp -d)
trap 'take_leftovers_back; rm -rf "$scratch"' EXIT

plant_leftovers
(cd build && cpack -G "DEB;TGZ" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
take_leftovers_back
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
deb=$top/build/terravel_${version}_$(dpkg --print-architecture).deb
tgz=$(ls "$top"/build/terravel-"$version"-*.tar.gz)
has libqt6widgets6 "$(dpkg-deb -f "$deb" Depends)" || fail "the .deb does not depend on Qt 6 Widgets"
root=$scratch/root
dpkg -x "$deb" "$root"
usr=$root/usr
check_example_world "the .deb" "$(cd "$usr/share/terravel/example-world" && find . -type f | sed 's|^\./||')"
tgz_world=$(tar -tzf "$tgz" | sed -n 's|^[^/]*/share/terravel/example-world/||p' | grep -v '/$' || true)
check_example_world "the .tar.gz" "$tgz_world"
bad=$( (cd "$root" && find . -type f; tar -tzf "$tgz") | grep -E -- "$terravel_leftover_pattern" || true)
[ -z "$bad" ] || fail "the packages ship what a run leaves: $(echo $bad)"

has "^terravel version $version" "$("$usr/bin/terravel" --version)" || fail "terravel --version"
has "^tupfex version $version" "$("$usr/bin/tupfex" --version)" || fail "tupfex --version"
for page in terravel tupfex; do
  has "^SYNOPSIS" "$(MANWIDTH=80 man -l "$usr/share/man/man1/$page.1" 2>"$scratch/man.err")" ||
    fail "man -l $page.1: $(cat "$scratch/man.err")"
done
has "--statics MODE" "$(MANWIDTH=80 man -l "$usr/share/man/man1/terravel.1")" || fail "man page lacks compile's options"

# Completion as bash does it: the cursor after `terravel compile --statics `.
offered=$(bash -c '. "$1"; COMP_WORDS=(terravel compile --statics ""); COMP_CWORD=3; _terravel
  echo "${COMPREPLY[*]}"' _ "$usr/share/bash-completion/completions/terravel")
[ "$offered" = "1 2 3" ] || fail "bash completion offered '$offered' for --statics"
for f in zsh/vendor-completions/_terravel fish/vendor_completions.d/terravel.fish doc/terravel/LICENSE \
  doc/terravel/CHANGELOG.md doc/terravel/README.md terravel/example-world/scripts/color_area.txt; do
  [ -s "$usr/share/$f" ] || fail "share/$f is missing"
done

# The example world from the installed tables, painted small and compiled.
world=$scratch/world
cp -r "$usr/share/terravel/example-world" "$world"
has "^terravel-example-world: wrote " "$("$usr/bin/terravel-example-world" --size 512 256 "$world")" ||
  fail "terravel-example-world does not say its installed name"
has "usage: terravel-example-world " "$("$usr/bin/terravel-example-world" --help 2>&1)" ||
  fail "terravel-example-world --help does not say its installed name"
(cd "$world" && "$usr/bin/terravel" --quiet check >/dev/null) || fail "check of the installed example world"
"$usr/bin/terravel" -C "$world" palette --format gpl 2>/dev/null
has "^GIMP Palette" "$(head -n 1 "$world/palette.gpl")" || fail "palette --format gpl"
TERRAVEL_SEED=1 "$usr/bin/terravel" -C "$world" --quiet compile --statics 2 --factor 1000 ||
  fail "compile of the installed example world"
written=$("$usr/bin/tupfex" -o "$world/bmp/cleaned.bmp" "$world/bmp/karte.bmp" 2>&1 >/dev/null)
[ -s "$world/bmp/cleaned.bmp" ] || fail "tupfex -o"
[ "$written" = "$world/bmp/cleaned.bmp" ] || fail "tupfex named '$written' as the file it wrote"

listing=$(tar -tzf "$tgz")
has "/bin/terravel-example-world$" "$listing" || fail "the .tar.gz lacks terravel-example-world"
has "/share/man/man1/terravel.1$" "$listing" || fail "the .tar.gz lacks the man page"
echo "Package test passed: $(basename "$deb") and $(basename "$tgz") install and run." >&2
