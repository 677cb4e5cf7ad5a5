#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it
# (.clang-format at the top of the tree), and says how to fix it.
#   tools/sh/check-format.sh        check every tracked .cpp and .h file
#   tools/sh/check-format.sh --fix  reformat them in place
set -euo pipefail
cd "$(dirname "$0")/../.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
drift=$(clang-format --dry-run "${files[@]}" 2>&1 | grep -E -o '^[^ :]+\.(cpp|h):[0-9]+:[0-9]+: (warning|error)' | cut -d: -f1 | sort -u || true)
if [ -n "$drift" ]; then
  echo "These files are not formatted as .clang-format says:" >&2
  echo "$drift" | sed 's/^/  /' >&2
  echo "Fix: tools/sh/check-format.sh --fix (or clang-format -i FILE)" >&2
  exit 1
fi
