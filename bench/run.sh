#!/usr/bin/env bash
# The speed of the usage report on a generated log, beside wc -l and
# grep -F -c -f with the same match strings on the same file, measured in
# the same run.
#
#   bash bench/run.sh [MEGABYTES]     (default 1024; data kept in bench/data)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/prepare.sh "${1:-1024}"

timed() {  # prints the milliseconds the command takes
  local t0
  t0=$(date +%s%N)
  # Into a file: GNU grep stops at the first match when it writes to
  # /dev/null. grep -c says 1 when nothing matches.
  "$@" > "$data/.out" || true
  echo $(( ($(date +%s%N) - t0) / 1000000 ))
}
show() {  # name, milliseconds
  printf '%-28s %7d ms %7d MB/s\n' "$1" "$2" $(( mb * 1000 / ($2 > 0 ? $2 : 1) ))
}

show "wc -l" "$(timed wc -l "$log")"
show "grep -F -c -f ($(wc -l < "$data/patterns.txt") strings)" \
  "$(timed grep -F -c -f "$data/patterns.txt" "$log")"
(cd "$data" && "$OLDPWD/build-bench/bench/tmx_report_bench" BENCH)
