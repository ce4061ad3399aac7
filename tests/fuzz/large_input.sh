#!/usr/bin/env bash
# Very large inputs through the real program in tmux at 80x25: a 2 GB log,
# a log with one 100 MB line, 10 million records on one day, and a sparse
# 4 GB log that is one endless line of NUL bytes. Each log is
# made on the fly in a temporary directory; the summary's figures must be the
# ones worked out here in 64-bit shell arithmetic, and the peak memory of the
# program (VmHWM) must not grow with the log. The 100 MB line is purged too:
# purge file + new log must be the old log. Then tmxlog's importers on a
# 1 GB history and two odd ActivityWatch exports, within the same memory.
#
# Not part of ctest (it writes about 2.5 GB and takes a minute or so); run by
# scripts/fuzz.sh, or by hand: bash tests/fuzz/large_input.sh build/tmxreport
. "$(dirname "$0")/../e2e/lib.sh"
BIN=${1:?usage: large_input.sh path/to/tmxreport}
BIN=$(realpath "$BIN")
TMX_TIMEOUT=${TMX_TIMEOUT:-300}
MAX_KB=${MAX_KB:-65536}  # peak memory allowed for a log of short records

avail_kb=$(df -Pk "$TMX_DIR" | awk 'NR == 2 { print $4 }')
if [ "${avail_kb:-0}" -lt 3500000 ]; then
  echo "SKIP: needs 3.5 GB free in $TMX_DIR"
  exit 0
fi

# Log T.LOG, all of March 1991, PC 150 W, monitor 60 W, 0.085 $/kWh.
{ printf 'T.LOG\r\n03-01-91\r\n03-31-91\r\n150\r\n 60\r\n0.085\r\nT.CSV\r\nC\r\nD\r\nS\r\nM\r\nN\r\n'
  for ((i = 13; i <= 650; i++)); do
    if [ "$i" = 551 ]; then printf 'ZQ\r\n'; else printf '\r\n'; fi
  done; } > "$TMX_DIR/TMXREPT.CFG"

hhmm() { printf '%04d:%02d' $(($1 / 3600 % 10000)) $(($1 % 3600 / 60)); }
cents() { printf '%d.%02d' $(($1 / 100)) $(($1 % 100)); }

# Runs a report to the screen on T.LOG and checks the summary against the
# given total seconds and days in use; prints the peak memory in kB.
report() {
  local seconds=$1 days=$2 what=$3
  local energy=$((seconds * 210 / 3600))
  local cost=$((energy * 850 / 100000))
  tmx_restart "$BIN"
  tmx_menu
  local pid
  pid=$(tmx_pid)
  local start=$SECONDS
  tmx_keys R
  tmx_wait_text 1 72 " REPORT"
  tmx_keys S
  tmx_wait_text 4 50 "◄ PRESS ANY KEY TO CONTINUE ►"
  local took=$((SECONDS - start))
  PEAK_KB=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
  tmx_keys Space
  tmx_wait_text 7 1 "            TOTAL DAYS IN USE: $days"
  tmx_wait_text 8 1 "           TOTAL HOURS IN USE: $(hhmm "$seconds")"
  tmx_wait_text 11 1 " EST. TOTAL POWER CONSUMPTION: $energy watts"
  tmx_wait_text 13 1 "  EST. TOTAL ELECTRICITY COST: \$$(cents "$cost")"
  tmx_wait_text 14 1 "  AVERAGE DAILY ELECTRIC COST: \$$(cents $((cost / days)))"
  tmx_keys Space
  tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
  tmx_quit
  echo "$what: $(stat -c %s "$TMX_DIR/T.LOG") bytes, scan ${took}s, peak ${PEAK_KB} kB"
}

# 2 GB of 64-byte records over the 31 days of March 1991, 97 seconds each:
# the total needs more than 32 bits.
line=$'1000000137  WP REPORT.DOC ................................\r'
per_day=$((2 * 1024 * 1024 * 1024 / 64 / 31))
for ((d = 1; d <= 31; d++)); do
  yes "9103$(printf %02d "$d")$line" | head -n "$per_day"
done > "$TMX_DIR/T.LOG"
report $((per_day * 31 * 97)) 31 "2 GB log"
[ "$PEAK_KB" -le "$MAX_KB" ] || fail "peak memory ${PEAK_KB} kB for a 2 GB log"

# 10 million records of one second on 15 March 1991, after one switch-on.
{ printf '9103150800\r\n'; yes $'9103150812000001  X\r' | head -n 10000000; } > "$TMX_DIR/T.LOG"
report 10000000 1 "10 million records on one day"
[ "$PEAK_KB" -le "$MAX_KB" ] || fail "peak memory ${PEAK_KB} kB for 10 million records"

# The detail report to LPT1 (search string ZQ); prints the peak memory in kB
# and leaves what was printed in LPT1.
detail() {
  local what=$1
  rm -f "$TMX_DIR/LPT1"
  tmx_restart "$BIN"
  tmx_menu
  local pid
  pid=$(tmx_pid)
  local start=$SECONDS
  tmx_keys D
  tmx_wait_text 1 72 " DETAIL"
  tmx_keys Home
  tmx_wait_text 1 72 " REPORT"
  tmx_keys 1
  TMX_TIMEOUT=120 tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
  local took=$((SECONDS - start))
  PEAK_KB=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
  tmx_quit
  echo "$what, detail: $(stat -c %s "$TMX_DIR/T.LOG") bytes, ${took}s, peak ${PEAK_KB} kB"
}

# One line of 100 MB between short records: it goes by in pieces, classified
# and searched as it goes (ZQ at its very end is found), so memory stays
# that of short records.
{ printf '9102281000000100  BEFORE\r\n9103151000000200  '
  head -c $((100 * 1024 * 1024)) /dev/zero | tr '\0' 'a'
  printf ' ZQ\r\n9103161000000300  AFTER\r\n'; } > "$TMX_DIR/T.LOG"
report $((120 + 180)) 2 "one 100 MB line"
[ "$PEAK_KB" -le "$MAX_KB" ] || fail "peak memory ${PEAK_KB} kB for a 100 MB line"
detail "one 100 MB line"
[ "$PEAK_KB" -le "$MAX_KB" ] || fail "detail: peak memory ${PEAK_KB} kB for a 100 MB line"
# The whole line, read again from the log and printed in pieces.
[ "$(grep -c 'AAAAAAAAAA ZQ' "$TMX_DIR/LPT1")" = 1 ] || fail "the 100 MB line is not listed whole"
[ "$(stat -c %s "$TMX_DIR/LPT1")" -gt $((100 * 1024 * 1024)) ] || fail "the 100 MB line is listed short"

# The same log purged before 03-16-91: the 100 MB line moves whole.
cp "$TMX_DIR/T.LOG" "$TMX_DIR/T.ORIG"
tmx_restart "$BIN"
tmx_menu
tmx_keys P
tmx_wait_text 1 72 " PURGE"
tmx_keys 031691 Enter
tmx_wait_text 1 3 "MOVE THE PURGED RECORDS TO WHAT FILE?"
tmx_keys OLD.LOG Enter
tmx_wait_text 25 1 "◄ PRESS ANY KEY TO CONTINUE ►"
tr 'a-z' 'A-Z' < "$TMX_DIR/T.ORIG" > "$TMX_DIR/T.UPPER"
cmp -s "$TMX_DIR/OLD.LOG" <(head -n 2 "$TMX_DIR/T.UPPER") || fail "the purge file is not the first two lines"
cmp -s "$TMX_DIR/T.LOG" <(tail -n 1 "$TMX_DIR/T.UPPER") || fail "the new log is not the last line"
tmx_keys Space
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
tmx_quit
echo "100 MB line purged whole"

# A sparse 4 GB log, one endless line of NUL bytes: no record in range, and
# memory stays small in both reports.
rm -f "$TMX_DIR/T.LOG" "$TMX_DIR/T.ORIG" "$TMX_DIR/T.UPPER" "$TMX_DIR/OLD.LOG"
truncate -s 4G "$TMX_DIR/T.LOG"
tmx_restart "$BIN"
tmx_menu
pid=$(tmx_pid)
start=$SECONDS
tmx_keys R
tmx_wait_text 1 72 " REPORT"
tmx_keys S
TMX_TIMEOUT=120 tmx_wait_text 4 50 "◄ PRESS ANY KEY TO CONTINUE ►"
PEAK_KB=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
echo "sparse 4 GB log of NUL bytes, report: scan $((SECONDS - start))s, peak ${PEAK_KB} kB"
[ "$PEAK_KB" -le "$MAX_KB" ] || fail "peak memory ${PEAK_KB} kB for a 4 GB line of NUL bytes"
tmx_keys Space
tmx_wait_text 7 1 "            TOTAL DAYS IN USE: 0"
tmx_keys Space
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
tmx_quit
detail "sparse 4 GB log of NUL bytes"
[ "$PEAK_KB" -le "$MAX_KB" ] || fail "detail: peak memory ${PEAK_KB} kB for a 4 GB line of NUL bytes"
rm -f "$TMX_DIR/T.LOG"

# tmxlog's importers on inputs far larger than their memory: a bash history
# of about 1 GB written by two shells at once (so out of time order), an
# ActivityWatch export with one 100 MB title and one nested 5 million deep.
# Each import's peak memory (by /usr/bin/time) must stay under MAX_KB.
TMXLOG=$(dirname "$BIN")/tmxlog
import_peak() {
  TZ=UTC0 /usr/bin/time -f %M -o "$TMX_DIR/peak" "$TMXLOG" import "$@" --log "$TMX_DIR/I.LOG" \
    > "$TMX_DIR/said" 2>&1 || true
  PEAK_KB=$(tail -n 1 "$TMX_DIR/peak")  # after "Command exited with ..."
  SAID=$(tail -n 1 "$TMX_DIR/said")
}
entries=18000000
awk -v n=$entries 'BEGIN { for (i = 0; i < n; i++)
  printf "#%d\ngit commit -m \"change %d\" src/file%d.cpp\n", 1600000000 + int(i / 2) * 30 + (i % 2) * 3600, i, i % 97 }' \
  > "$TMX_DIR/history"
import_peak bash --file "$TMX_DIR/history"
echo "bash history of $(stat -c %s "$TMX_DIR/history") bytes: peak ${PEAK_KB} kB; $SAID"
[ "$PEAK_KB" -le "$MAX_KB" ] || fail "import: peak memory ${PEAK_KB} kB for a 1 GB history"
[[ $SAID == *": $entries records added"* ]] || fail "import of the history: $SAID"
[ "$(head -c 16 "$TMX_DIR/I.LOG")" = "2009131226000030" ] || fail "the first record is not the earliest"
import_peak bash --file "$TMX_DIR/history"
echo "the same again: peak ${PEAK_KB} kB; $SAID"
[ "$PEAK_KB" -le "$MAX_KB" ] || fail "import again: peak memory ${PEAK_KB} kB"
[[ $SAID == *": 0 records added"*", $entries skipped as already in the log"* ]] || fail "import again: $SAID"
rm -f "$TMX_DIR/history" "$TMX_DIR/I.LOG"

aw_head='{"buckets": {"aw-watcher-window_pc": {"type": "currentwindow", "events": [{"timestamp": "2020-09-13T12:26:40Z", "duration": 60, "data": {"app": "Firefox", '
{ printf '%s"title": "' "$aw_head"; head -c $((100 * 1024 * 1024)) /dev/zero | tr '\0' 'a'
  printf '"}}]}}}\n'; } > "$TMX_DIR/aw.json"
import_peak activitywatch "$TMX_DIR/aw.json"
echo "one 100 MB title: peak ${PEAK_KB} kB; $SAID"
[ "$PEAK_KB" -le "$MAX_KB" ] || fail "import: peak memory ${PEAK_KB} kB for a 100 MB title"
[[ $SAID == *": 1 record added"*"1 text longer than 16384 bytes cut there"* ]] || fail "100 MB title: $SAID"
{ printf '%s"title": "x", "x": ' "$aw_head"; head -c 5000000 /dev/zero | tr '\0' '['
  head -c 5000000 /dev/zero | tr '\0' ']'; printf '}}]}}}\n'; } > "$TMX_DIR/aw.json"
import_peak activitywatch "$TMX_DIR/aw.json"
echo "arrays nested 5 million deep: peak ${PEAK_KB} kB; $SAID"
[ "$PEAK_KB" -le "$MAX_KB" ] || fail "import: peak memory ${PEAK_KB} kB for deep nesting"
[[ $SAID == *"nested deeper than 256 levels, so it is not read" ]] || fail "deep nesting: $SAID"
rm -f "$TMX_DIR/aw.json" "$TMX_DIR/I.LOG" "$TMX_DIR/peak" "$TMX_DIR/said"
echo "ok"
