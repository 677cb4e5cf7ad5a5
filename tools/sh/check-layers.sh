#!/usr/bin/env bash
# Holds every #include of terravel/, common/ and tupfex/ against the list of what may
# include what in ARCHITECTURE.md (the fenced block after "What may include what").
# A line of that list reads "A, B ──> X, Y (words)": the folders A and B may include
# from X and Y; an entry with a slash names one header only. A folder may always
# include its own headers, and a name without a folder is a header beside the file.
# Prints each include the list does not allow as FILE:LINE and fails if there is one.
set -euo pipefail
cd "$(dirname "$0")/../.."

rules=$(awk '
  /What may include what/ { seen = 1; next }
  seen && /^```/ { if (inside) exit; inside = 1; next }
  inside { print }
' ARCHITECTURE.md)
if [ -z "$rules" ]; then
  echo "ARCHITECTURE.md: no list of what may include what" >&2
  exit 2
fi

# "from to" pairs, one a line.
allowed=$(printf '%s\n' "$rules" | awk -F'──>' '
  NF == 2 {
    n = split($1, froms, ",")
    to = $2
    gsub(/\([^)]*\)/, "", to)
    m = split(to, tos, ",")
    for (i = 1; i <= n; ++i) {
      from = froms[i]; gsub(/[ \t]/, "", from)
      for (j = 1; j <= m; ++j) {
        t = tos[j]; gsub(/^[ \t]+|[ \t]+$/, "", t)
        if (t ~ /^[A-Za-z_\/.]+$/) print from, t
      }
    }
  }')

# The layer a source file or an included header belongs to: terravel/app/X/... is
# app/X (each folder of app/ is a layer of its own), terravel/X/... is X, common/ and
# tupfex/ are their own.
layer_of() {
  case $1 in
    terravel/app/*/*) local rest=${1#terravel/app/}; echo "app/${rest%%/*}" ;;
    terravel/*/*) local rest=${1#terravel/}; echo "${rest%%/*}" ;;
    terravel/*) echo "${1#terravel/}" ;;
    *) echo "${1%%/*}" ;;
  esac
}

bad=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  target=$(printf '%s' "$rest" | sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/')
  case $target in */*) ;; *) continue ;; esac
  from=$(layer_of "$file")
  to=$(layer_of "terravel/$target")
  [ "$from" = "$to" ] && continue
  if printf '%s\n' "$allowed" | grep -qxF -e "$from $to" -e "$from $target"; then
    continue
  fi
  echo "$file:$line: $from/ may not include $target (ARCHITECTURE.md: what may include what)"
  bad=1
done < <(git ls-files -- 'terravel/*.h' 'terravel/*.cpp' 'common/*.h' 'common/*.cpp' \
  'tupfex/*.h' 'tupfex/*.cpp' | xargs grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' /dev/null)

exit $bad
