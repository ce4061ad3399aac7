#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz/ with clang (libFuzzer, ASan, UBSan)
# and runs each for a bounded time on top of its seed corpus, several at once;
# then the very large inputs of tests/fuzz/large_input.sh on a normal build.
# Fails if any target finds a crash, a sanitizer report or a broken invariant.
#
#   FUZZ_SECONDS  seconds per target (default 60)
#   FUZZ_TARGETS  which targets (default: all *_fuzz.cpp)
#   FUZZ_LARGE    0 to leave out the very large inputs (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" clang libclang-rt-14-dev tmux time
seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc 2>/dev/null || echo 2)
build=build-fuzz
targets=${FUZZ_TARGETS:-$(cd tests/fuzz && ls ./*_fuzz.cpp | sed 's|^\./||; s|\.cpp$||')}

echo "== $build (clang, libFuzzer, ASan + UBSan)"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTMX_FUZZ=ON >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $targets

work=$(mktemp -d "${TMPDIR:-/tmp}/tmxfuzz-run.XXXXXX")
# The targets' scratch files go to memory where there is some: a save
# syncs its file, which is slow on a disk.
scratch=$work
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=$(mktemp -d /dev/shm/tmxfuzz-run.XXXXXX); fi
trap 'rm -rf "$work" "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One target: new inputs go to a scratch corpus, the seeds stay as they are;
# a crash is kept in build-fuzz/artifacts/.
run_target() {
  local t=$1 corpus=$work/$1
  mkdir -p "$corpus" "$scratch/tmp-$t" "$build/artifacts"
  TMPDIR=$scratch/tmp-$t "$build/fuzz/$t" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=2048 -max_len=4096 -len_control=50 -print_final_stats=1 \
    -artifact_prefix="$PWD/$build/artifacts/$t-" \
    "$corpus" "tests/fuzz/corpus/${t%_fuzz}" > "$work/$t.log" 2>&1
}

for t in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  ( if run_target "$t"; then echo 0; else echo 1; fi > "$work/$t.rc" ) &
done
wait
status=0
for t in $targets; do
  if [ "$(cat "$work/$t.rc")" = 0 ]; then
    line=$(grep -E '^#[0-9]+.*DONE' "$work/$t.log" | tail -n 1)
    runs=$(grep -E '^stat::number_of_executed_units' "$work/$t.log" | awk '{ print $2 }')
    echo "$t: ${runs:-?} runs; ${line#*DONE   }"
  else
    echo "FAIL: $t found a fault:" >&2
    grep -E -A 30 'invariant broken|ERROR: |runtime error' "$work/$t.log" | head -n 60 >&2
    ls "$build"/artifacts/"$t"-* 2>/dev/null | sed 's/^/  input: /' >&2
    status=1
  fi
done

if [ "${FUZZ_LARGE:-1}" != 0 ]; then
  echo "== very large inputs"
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$jobs" --target tmxreport tmxlog
  bash tests/fuzz/large_input.sh build/tmxreport || status=1
fi
exit "$status"
