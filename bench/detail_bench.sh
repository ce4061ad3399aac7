#!/usr/bin/env bash
# The speed of the detail report with twenty search strings on the generated
# log, beside twenty grep -F -c runs with the same strings on the same file,
# measured in the same run.
#
#   bash bench/detail_bench.sh [MEGABYTES]     (default 1024; data in bench/data)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/prepare.sh "${1:-1024}"
head -n 20 "$data/patterns.txt" > "$data/detail_patterns.txt"

: > "$data/.out"
t0=$(date +%s%N)
while read -r s; do
  # Into a file: GNU grep stops at the first match when it writes to /dev/null.
  grep -F -c -- "$s" "$log" >> "$data/.out" || true
done < "$data/detail_patterns.txt"
ms=$(( ($(date +%s%N) - t0) / 1000000 ))
printf '%-28s %7d ms %7d MB/s\n' "20 x grep -F -c" "$ms" $(( 20 * mb * 1000 / (ms > 0 ? ms : 1) ))
(cd "$data" && "$OLDPWD/build-bench/bench/tmx_detail_bench" BENCH detail_patterns.txt)
