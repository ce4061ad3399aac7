#!/usr/bin/env bash
# The speed of the usage report on three generated logs, beside wc -l and
# grep -F -c -f with the same match strings on the same file, measured in
# the same run, with 1, 2, 4, 8 and every worker (TMX_THREADS, see sweep.sh),
# against the memory-read floor (readers side by side doing nothing else),
# the category search alone against Vectorscan, and the search alone with
# every processor against the floor.
#
#   bash bench/run.sh [MEGABYTES]     (default 1024; data kept in bench/data)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/prepare.sh "${1:-1024}"
. bench/sweep.sh
. bench/ceiling.sh

timed() {  # prints the milliseconds the command takes, best of three
  local t0 ms best=
  for _ in 1 2 3; do
    t0=$(date +%s%N)
    # Into a file: GNU grep stops at the first match when it writes to
    # /dev/null. grep -c says 1 when nothing matches.
    "$@" > "$data/.out" || true
    ms=$(( ($(date +%s%N) - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}
show() {  # name, milliseconds
  printf '%-28s %7d ms %7d MB/s\n' "$1" "$2" $(( mb * 1000 / ($2 > 0 ? $2 : 1) ))
}

race() {  # the three contenders on the log in folder $1
  local dir=$1
  show "wc -l" "$(timed wc -l "$dir/BENCH.LOG")"
  show "grep -F -c -f ($(wc -l < "$data/patterns.txt") strings)" \
    "$(timed grep -F -c -f "$data/patterns.txt" "$dir/BENCH.LOG")"
  (cd "$dir" && "$top/build-bench/bench/tmx_report_bench" BENCH 0)
  sweep "$dir" "$top/build-bench/bench/tmx_report_bench" BENCH 1
  floor "$dir"
  ceiling "$dir" "$top/build-bench/bench/tmx_report_bench" BENCH 1
}
floor() {  # the memory-read floor of $1/BENCH.LOG, and the report against it
  local line s
  line=$("$top/build-bench/bench/tmx_read_floor" "$1/BENCH.LOG")
  echo "$line"
  s=$(sed -n 's/.* in \([0-9.]*\) s:.*/\1/p' <<< "$line")
  awk -v r="$sweep_best_all" -v f="$s" 'BEGIN {
    printf "usage report with every worker: %.1fx the memory-read floor\n", r / f }'
}
matcher() {  # the category search alone, ours beside Vectorscan, one thread
  (cd "$1" && "$top/build-bench/bench/tmx_matcher_bench" BENCH)
}
echo "nproc $(nproc); $(uptime)"
top=$PWD
echo "== the generated log (a third of the commands in upper case)"
race "$data"
# grep -F compares case for case while the report upper-cases every record,
# so how fast grep is depends on how much of the log is in upper case; the
# same log with every letter in upper case shows the other end.
upper=$data/upper
if [ ! -s "$upper/BENCH.LOG" ]; then
  mkdir -p "$upper"
  tr a-z A-Z < "$log" > "$upper/BENCH.LOG"
  cp "$data/BENCH.CFG" "$upper/"
fi
cat "$upper/BENCH.LOG" > /dev/null
echo "== the same log in upper case"
race "$upper"
cat "$data/history/BENCH.LOG" > /dev/null
echo "== the shell-history-like log (most commands occur once, mixed case, long lines now and then)"
race "$data/history"
cat "$data/long/BENCH.LOG" > /dev/null
echo "== the log of long lines (150-2500 characters, each once)"
race "$data/long"
for d in "$data" "$data/history" "$data/long"; do
  echo "== the category search alone, one thread: $d"
  matcher "$d"
done
# Whether any report can come within 3x of the floor: the search alone, with
# nothing read, counted or kept, on every processor beside the floor.
for d in "$data" "$upper" "$data/history" "$data/long"; do
  echo "== the category search alone beside the memory-read floor: $d"
  (cd "$d" && "$top/build-bench/bench/tmx_search_floor" BENCH)
done
echo "== Esc during the scan of the shell-history-like log, every worker"
(cd "$data/history" && env -u TMX_THREADS "$top/build-bench/bench/tmx_esc_bench" BENCH 20 60 120)
