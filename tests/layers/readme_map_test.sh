#!/usr/bin/env bash
# The README's table of folders names every folder of src/, and only those.
set -euo pipefail
src=${TMX_SOURCE_DIR:?}
listed=$(grep -o '^| `src/[a-z_]*/`' "$src/README.md" | sed 's/^| `src\///; s/\/`$//' | sort)
present=$(find "$src/src" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
if [ "$listed" != "$present" ]; then
  echo "README table: $(echo $listed)"
  echo "src folders:  $(echo $present)"
  exit 1
fi
echo ok
