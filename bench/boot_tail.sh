#!/usr/bin/env bash
# What `tmxlog on --boot` (run by the shell hook at every new shell) costs on
# a log whose tail is one long line, and how long a `tmxlog run` started
# meanwhile waits for the log's lock.
#
#   bash bench/boot_tail.sh [TAIL_MB...]   (default 100 256)
#
# It builds build/tmxlog, or takes the binary named by $TMXLOG. For each
# size it makes two logs in a temporary folder ($TMPDIR): a few records from
# before the boot followed by a last line of TAIL_MB megabytes of "x", and
# the same records followed by TAIL_MB megabytes of NUL bytes (a sparse
# tail, as a crash can leave). Each case is run three times, the log cut back
# to its size between runs; /usr/bin/time -v gives the wall time and the peak
# memory of the best run (the wall time includes starting /usr/bin/time).
# "run waits" is the wall
# time of a `tmxlog run` started 20 ms after `on --boot`; "switch-on logged"
# checks that every run put the boot's switch-on into the log.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100 256)
tmxlog=${TMXLOG:-}
if [ -z "$tmxlog" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build build --target tmxlog > /dev/null
  tmxlog=$PWD/build/tmxlog
fi
[ -x /usr/bin/time ] || { echo "boot_tail: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "nproc $(nproc); $(uptime)"

head_records() {  # a switch-on and two runs of 1 January 2020
  printf '2001010800\r\n2001010801000010  ls\r\n2001010802000020  make\r\n'
}

boot_stamp=$(date -d "@$(sed -n 's/^btime //p' /proc/stat)" +%y%m%d%H%M)

# The seconds from nanosecond stamps A to B.
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", (b - a) / 1e9 }'; }
less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# CASE LOG: the best of three runs of on --boot, and the wait of a run.
measure() {
  local name=$1 log=$2 size best_s=999999 best_kb=0 wait_s=999999 i s logged=yes
  size=$(stat -c %s "$log")
  for ((i = 0; i < 3; i++)); do
    local t0 t1 kb w
    truncate -s "$size" "$log"
    t0=$(date +%s%N)
    /usr/bin/time -v -o "$work/time" "$tmxlog" on --boot --log "$log"
    t1=$(date +%s%N)
    kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
    # /usr/bin/time's own wall time is in centiseconds.
    s=$(seconds "$t0" "$t1")
    if less "$s" "$best_s"; then best_s=$s best_kb=$kb; fi
    tail -c 4096 "$log" | tr '\r\0' '\n?' | grep -qx "$boot_stamp" || logged=no
    # A run started while on --boot looks at the log.
    truncate -s "$size" "$log"
    "$tmxlog" on --boot --log "$log" &
    local boot_pid=$!
    sleep 0.02
    t0=$(date +%s%N)
    "$tmxlog" run --start "$(date +%s)" --elapsed 1 --log "$log" -- bench-probe
    t1=$(date +%s%N)
    wait "$boot_pid"
    w=$(seconds "$t0" "$t1")
    if less "$w" "$wait_s"; then wait_s=$w; fi
  done
  printf '%-22s on --boot %9.4f s %8d KB peak   run waits %7.4f s   switch-on logged: %s\n' \
    "$name" "$best_s" "$best_kb" "$wait_s" "$logged"
}

short=$work/short.log
head_records > "$short"
measure "short log" "$short"
for mb in "${sizes[@]}"; do
  long=$work/line-$mb.log
  { head_records; head -c "$((mb * 1024 * 1024))" /dev/zero | tr '\0' x; } > "$long"
  measure "last line of $mb MB" "$long"
  rm -f "$long"
  nul=$work/nul-$mb.log
  head_records > "$nul"
  truncate -s "+$((mb * 1024 * 1024))" "$nul"
  measure "NUL tail of $mb MB" "$nul"
  rm -f "$nul"
done
