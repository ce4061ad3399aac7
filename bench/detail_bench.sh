#!/usr/bin/env bash
# The speed of the detail report with twenty search strings on the three
# generated logs, beside twenty grep -F -c runs with the same strings on the
# same file, measured in the same run (best of three each), with 1, 2, 4, 8
# and every worker (TMX_THREADS, see sweep.sh).
#
#   bash bench/detail_bench.sh [MEGABYTES]     (default 1024; data in bench/data)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/prepare.sh "${1:-1024}"
. bench/sweep.sh
head -n 20 "$data/patterns.txt" > "$data/detail_patterns.txt"

top=$PWD
echo "nproc $(nproc); $(uptime)"
race() {  # the folder holding BENCH.LOG and BENCH.CFG
  local dir=$1 ms best= t0 t
  cp "$data/detail_patterns.txt" "$dir/" 2>/dev/null || true
  cat "$dir/BENCH.LOG" > /dev/null
  for _ in 1 2 3; do
    : > "$data/.out"
    t0=$(date +%s%N)
    while read -r s; do
      # Into a file: GNU grep stops at the first match when it writes to /dev/null.
      grep -F -c -- "$s" "$dir/BENCH.LOG" >> "$data/.out" || true
    done < "$data/detail_patterns.txt"
    ms=$(( ($(date +%s%N) - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  printf '%-28s %7d ms %7d MB/s\n' "20 x grep -F -c" "$best" $(( 20 * mb * 1000 / (best > 0 ? best : 1) ))
  sweep "$dir" "$top/build-bench/bench/tmx_detail_bench" BENCH detail_patterns.txt
}
echo "== the generated log"
race "$data"
if [ -s "$data/upper/BENCH.LOG" ]; then
  echo "== the same log in upper case"
  race "$data/upper"
fi
echo "== the shell-history-like log"
race "$data/history"
echo "== the log of long lines"
race "$data/long"

# Large listings: twenty strings of the shell-history-like log that together
# match a third of its records (bench/third_patterns.txt, each only ever in
# lower case in the log), against twenty grep -a -F printing the same records.
echo "== large listings: the shell-history-like log, a third of its records listed"
dir=$data/history
tr a-z A-Z < bench/third_patterns.txt > "$dir/third_patterns.txt"
best=
for _ in 1 2 3; do
  : > "$data/.out"
  t0=$(date +%s%N)
  while IFS= read -r s; do
    grep -a -F -- "$s" "$dir/BENCH.LOG" >> "$data/.out" || true
  done < bench/third_patterns.txt
  ms=$(( ($(date +%s%N) - t0) / 1000000 ))
  if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
grep_lines=$(wc -l < "$data/.out")
printf '%-28s %7d ms, %d lines printed\n' "20 x grep -a -F" "$best" "$grep_lines"
sweep "$dir" "$top/build-bench/bench/tmx_detail_bench" BENCH third_patterns.txt
awk -v g="$best" -v r="$sweep_best_all" 'BEGIN {
  printf "detail report with every worker: %.1fx faster than 20 x grep -a -F\n", g / 1000 / r }'
