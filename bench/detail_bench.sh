#!/usr/bin/env bash
# The speed of the detail report with twenty search strings on the generated
# log, beside twenty grep -F -c runs with the same strings on the same file,
# measured in the same run.
#
#   bash bench/detail_bench.sh [MEGABYTES]     (default 1024; data in bench/data)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev
size=${1:-1024}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTMX_BENCH=ON >/dev/null
cmake --build build-bench --target tmx_bench_data tmx_detail_bench >/dev/null
data=bench/data/$size
if [ ! -s "$data/BENCH.LOG" ]; then
  mkdir -p "$data"
  echo "generating a ${size} MB log in $data ..."
  build-bench/bench/tmx_bench_data "$data" "$size"
fi
log=$data/BENCH.LOG
mb=$(( $(stat -c %s "$log") / 1000000 ))
head -n 20 "$data/patterns.txt" > "$data/detail_patterns.txt"
cat "$log" > /dev/null  # warm the page cache

: > "$data/.out"
t0=$(date +%s%N)
while read -r s; do
  # Into a file: GNU grep stops at the first match when it writes to /dev/null.
  grep -F -c -- "$s" "$log" >> "$data/.out" || true
done < "$data/detail_patterns.txt"
ms=$(( ($(date +%s%N) - t0) / 1000000 ))
printf '%-28s %7d ms %7d MB/s\n' "20 x grep -F -c" "$ms" $(( 20 * mb * 1000 / (ms > 0 ? ms : 1) ))
(cd "$data" && "$OLDPWD/build-bench/bench/tmx_detail_bench" BENCH detail_patterns.txt)
