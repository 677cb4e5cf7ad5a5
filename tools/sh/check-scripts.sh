#!/usr/bin/env bash
# Runs shellcheck on every shell script of the repository (named *.sh, or a bash or sh
# first line): warnings and errors, read as bash, from the top folder so that the
# scripts' `source=` directives resolve.
set -euo pipefail
cd "$(dirname "$0")/../.."
mapfile -t scripts < <(git ls-files | grep -v '^third_party/' | while IFS= read -r f; do
  [ -f "$f" ] || continue
  case $f in *.sh) echo "$f" ;; *) head -n 1 "$f" | grep -qE '^#!.*\b(ba)?sh\b' && echo "$f" ;; esac
done)
shellcheck -s bash -S warning -x "${scripts[@]}"
