#!/usr/bin/env bash
# Builds everything twice, normally and with AddressSanitizer +
# UndefinedBehaviorSanitizer, and runs every test (unit and end-to-end) in both;
# then builds the tests of the log reader, the usage report and the detail
# report once more with ThreadSanitizer and runs them, for the scans that run
# on several threads.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" tmux zsh acct sqlite3 systemd-journal-remote \
  dbus-daemon chromium tidy strace
bash scripts/check-layers.sh
TMX_SOURCE_DIR=$PWD bash tests/layers/check_function_length_test.sh  # planted cases, then src/
jobs=${TMX_JOBS:-$(nproc 2>/dev/null || echo 2)}  # TMX_JOBS=N limits the parallel build and tests
for variant in build:OFF build-asan:ON; do
  dir=${variant%%:*}
  sanitize=${variant##*:}
  echo "== $dir (sanitizers $sanitize)"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTMX_SANITIZE="$sanitize" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done

echo "== build-tsan (ThreadSanitizer: the log reader, the scan and the detail report)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTMX_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target logdata_tests engine_tests report_tests detail_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^(LogReader|LogChunks|VisitChunks|Scan\.|ParallelScan|DetailParallel|DetailRun|ReportRun)'
