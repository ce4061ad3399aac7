# Sourced by the benchmark scripts, from the source tree's top: builds the
# Release benchmarks and makes the generated data of $1 megabytes (default
# 1024) once. Sets size, data (its folder), log and mb (its size in MB).
. scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev libvectorscan-dev
size=${1:-1024}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTMX_BENCH=ON >/dev/null
cmake --build build-bench -j "${TMX_JOBS:-4}" >/dev/null
data=bench/data/$size
if [ ! -s "$data/BENCH.LOG" ]; then
  mkdir -p "$data"
  echo "generating a ${size} MB log in $data ..."
  build-bench/bench/tmx_bench_data "$data" "$size"
fi
# The third log, shaped like a modern shell history, beside it.
if [ ! -s "$data/history/BENCH.LOG" ]; then
  mkdir -p "$data/history"
  echo "generating a ${size} MB shell-history-like log in $data/history ..."
  build-bench/bench/tmx_bench_data "$data/history" "$size" history
fi
# The fourth: long command lines (150 to 2500 characters) that occur once.
if [ ! -s "$data/long/BENCH.LOG" ]; then
  mkdir -p "$data/long"
  echo "generating a ${size} MB log of long lines in $data/long ..."
  build-bench/bench/tmx_bench_data "$data/long" "$size" long
fi
log=$data/BENCH.LOG
mb=$(( $(stat -c %s "$log") / 1000000 ))
# Warm the page cache so every contender reads from memory.
cat "$log" > /dev/null
