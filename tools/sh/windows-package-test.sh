#!/usr/bin/env bash
# The Windows packages as users get them. Makes the zip and the installer from
# the Windows build in build-windows/ (built already; nothing is rebuilt), from
# an example world that holds what runs leave in it. The zip: the programs, the
# docs and the example world, nothing a run leaves; unpacked, its programs run
# and paint and check the example world. The installer, under wine in a wine
# prefix of its own: installs silently into Program Files, the installed
# terravel.exe --version runs, and it uninstalls silently, leaving nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$(pwd)
. tools/sh/package-lib.sh
scratch=$(mktemp -d)
# A fresh prefix, without the .NET and browser parts wine would offer to fetch.
export WINEPREFIX=$scratch/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || command -v wine) || fail "wine is missing"
cleanup() {
  take_leftovers_back
  # Only this prefix's server: other wine programs of the machine go on.
  [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# `run_exe PROGRAM ARGS...`: a Windows program's standard output, without the CRs.
run_exe() { "$wine" "$@" 2>"$scratch/wine.err" | tr -d '\r'; }

plant_leftovers
(cd build-windows && cpack -G "ZIP;NSIS64" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack of the Windows build failed"; }
take_leftovers_back
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
zip=$top/build-windows/terravel-$version-windows-x86_64.zip
installer=$top/build-windows/terravel-$version-windows-x86_64.exe
[ -s "$zip" ] || fail "no $zip"
[ -s "$installer" ] || fail "no $installer"

# `check_folder WHAT DIR`: DIR holds what a Windows user gets, and nothing a run leaves.
check_folder() {
  local what=$1 dir=$2 f
  for f in terravel.exe tupfex.exe terravel-example-world.exe README.md LICENSE CHANGELOG.md \
    docs/new-world.md docs/rule-tables.md; do
    [ -s "$dir/$f" ] || fail "$what lacks $f"
  done
  check_example_world "$what" "$(cd "$dir/example-world" && find . -type f | sed 's|^\./||')"
  local bad
  bad=$(cd "$dir" && find . -type f | sed 's|^\./||' | grep -E -- "$terravel_leftover_pattern" || true)
  [ -z "$bad" ] || fail "$what ships what a run leaves: $(echo $bad)"
}

echo "windows-package-test: the zip" >&2
cmake -E make_directory "$scratch/zip"
(cd "$scratch/zip" && cmake -E tar xf "$zip")
unpacked=$scratch/zip/terravel-$version-windows-x86_64
check_folder "the zip" "$unpacked"
has "^terravel version $version" "$(run_exe "$unpacked/terravel.exe" --version)" ||
  fail "terravel.exe --version from the zip: $(cat "$scratch/wine.err")"
world=$scratch/world
cp -r "$unpacked/example-world" "$world"
has "^terravel-example-world: wrote " "$(run_exe "$unpacked/terravel-example-world.exe" --size 256 128 "$world")" ||
  fail "terravel-example-world.exe from the zip: $(cat "$scratch/wine.err")"
(cd "$world" && "$wine" "$unpacked/terravel.exe" --quiet check >/dev/null 2>"$scratch/wine.err") ||
  fail "terravel.exe check of the zip's example world: $(cat "$scratch/wine.err")"

echo "windows-package-test: the installer, under wine" >&2
"$wine" wineboot --init >/dev/null 2>&1 || fail "wineboot failed"
wineserver -w
"$wine" "$installer" /S >/dev/null 2>&1 || fail "the installer failed"
wineserver -w
installed="$WINEPREFIX/drive_c/Program Files/terravel"
[ -d "$installed" ] || fail "the installer put nothing into Program Files\\terravel"
[ -s "$installed/Uninstall.exe" ] || fail "the installer left no Uninstall.exe"
check_folder "the installer" "$installed"
has "^terravel version $version" "$(run_exe 'C:\Program Files\terravel\terravel.exe' --version)" ||
  fail "the installed terravel.exe --version: $(cat "$scratch/wine.err")"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\terravel'
"$wine" reg query "$key" >/dev/null 2>&1 || fail "the installer wrote no uninstall entry ($key)"

# The uninstaller copies itself away and runs from there: wait for every process
# of the prefix.
"$wine" 'C:\Program Files\terravel\Uninstall.exe' /S >/dev/null 2>&1 || fail "the uninstaller failed"
wineserver -w
[ ! -e "$installed" ] || fail "the uninstaller left: $(cd "$installed" && find . -type f | head -n 5 | tr '\n' ' ')"
! "$wine" reg query "$key" >/dev/null 2>&1 || fail "the uninstaller left its entry ($key)"
echo "Windows package test passed: $(basename "$zip") runs; $(basename "$installer") installs and uninstalls silently." >&2
