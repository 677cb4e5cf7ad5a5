#!/usr/bin/env bash
# Lists the functions of terravel/, common/ and tupfex/ longer than a limit,
# longest first, as LINES FILE:LINE SIGNATURE. Relies on clang-format's
# layout: a definition starts at an indentation of at most four spaces and
# its body closes with a brace at that same indentation. Lambdas count as part
# of the function that holds them. Exits 1 when any function passes the limit.
#   tools/sh/function-lengths.sh        functions over 80 lines
#   tools/sh/function-lengths.sh 40     functions over 40 lines
set -euo pipefail
cd "$(dirname "$0")/../.."
limit=${1:-80}
mapfile -t files < <(git ls-files 'terravel/*.cpp' 'terravel/*.h' 'common/*.cpp' 'common/*.h' \
  'tupfex/*.cpp' 'tupfex/*.h')
long=$(awk -v limit="$limit" '
  FNR == 1 { inside = 0; head = "" }
  inside {
    if (substr($0, 1, indent + 1) == closer && $0 ~ ("^" closer "(;| //.*)?$")) {
      if (FNR - start + 1 > limit) print FNR - start + 1, FILENAME ":" start, name
      inside = 0
    }
    next
  }
  head != "" {
    text = text " " $0
    if ($0 ~ /;[ ]*$/) { head = "" }
    else if ($0 ~ /\{[ ]*$/) { head = ""; if (text ~ /\(/ && text !~ /= *\{+[ ]*$/) inside = 1 }
    next
  }
  /^( |  |   |    )?[A-Za-z_~[]/ {
    if ($0 ~ /^ *(namespace|class|struct|enum|union|if|for|while|switch|else|do|try|return|case|default|public|private|protected|template|using|typedef|extern)([^A-Za-z0-9_]|$)/) next
    match($0, /^ */); indent = RLENGTH
    closer = sprintf("%" indent "s}", "")
    start = FNR; name = $0; sub(/^ +/, "", name); text = $0
    if ($0 ~ /;[ ]*$/) next
    if ($0 ~ /\{[ ]*$/) { if (text ~ /\(/ && text !~ /= *\{+[ ]*$/) inside = 1; next }
    head = $0
  }
' "${files[@]}" | sort -rn)
if [ -n "$long" ]; then
  echo "$long"
  exit 1
fi
