#!/usr/bin/env bash
# The command-line modes of the real binary without a terminal: exit
# statuses and one-line messages, the installed programs and manual pages,
# the monthly cron recipe of the manual page and the README run as cron runs
# it, and a configuration named like a mode word still opened by the
# full-screen program.
. "$(dirname "$0")/lib.sh"
BIN=$1
src=${TMX_SOURCE_DIR:?}
cd "$TMX_DIR"

# Runs the binary with no terminal; sets out, err and status.
run() {
  out=$("$BIN" "$@" </dev/null 2>"$TMX_DIR/.err")
  status=$?
  err=$(cat "$TMX_DIR/.err")
}

run --help
expect_eq "$status" 0 "--help"
case "$out" in "Usage: tmxreport [CONFIGURATION]"*) ;; *) fail "usage: $out" ;; esac
run --version
expect_eq "$status:$out:$err" "0:tmxreport 1.4:" "--version"
run --frobnicate
expect_eq "$status:$out" "2:" "unknown option"
expect_eq "$err" "tmxreport: unknown option --frobnicate (see tmxreport --help)"
run --report --config NONE
expect_eq "$status:$err" "1:tmxreport: FILE NONE.CFG CANNOT BE READ: NO SUCH FILE OR DIRECTORY" "missing configuration"
# A line end or an escape sequence in a name stays inside its one line.
run --report --config $'NO\nNE\e[2J'
expect_eq "$status:$err" '1:tmxreport: FILE NO\nNE\x1b[2J.CFG CANNOT BE READ: NO SUCH FILE OR DIRECTORY' \
  "a name with control characters"
# (lib.sh gives the tests a home of their own in $TMX_DIR/home.)
[ -z "$(ls | grep -vx home)" ] || fail "a failed mode left files: $(ls)"

tmx_demo
sum_before=$(cat DEMO.CFG DEMO.LOG | md5sum)
run --check --config DEMO
expect_eq "$status" 1 "the demo has a string that never wins"
grep -q '^slot 154: "MAN" (category 6) never wins in the date range' <<<"$out" || fail "check: $out"
expect_eq "$(tail -n 1 <<<"$out")" "1 problem"
run --explain --config DEMO 'make -j2'
expect_eq "$status:$(sed -n 2p <<<"$out")" "0:  goes to category 2 (PROGRAMMING)" "explain"
run --report --config DEMO --to DEMO.LOG
expect_eq "$status:$err" "1:tmxreport: PRINTER OUTPUT NOT WRITTEN: DEMO.LOG IS THE SAME FILE AS DEMO.LOG" "refused output"
run --report --config DEMO --to out.txt
expect_eq "$status:$err" "0:" "report"
grep -q "TOTAL HOURS IN USE: 0092:39" out.txt || fail "report text: $(head -c 800 out.txt)"
[ -s DEMO.CSV ] && [ -s TMXUSE.DAT ] || fail "no export or TMXUSE.DAT"
expect_eq "$(cat DEMO.CFG DEMO.LOG | md5sum)" "$sum_before" "configuration and log untouched"

# The log's code page 437 reaches a UTF-8 terminal as the screen shows it
# (0x8B is an i with two dots), and leaves in any other locale unchanged.
mkdir cp && (
  cd cp || exit 1
  { printf '%s\r\n' CP.LOG 01-01-91 12-31-91 150 60 0.10 "" Commas \
      DATES/CATEGORIES Seconds Monthly No
    for ((k = 13; k <= 650; k++)); do printf '\r\n'; done; } > CP.CFG
  printf '9103010800\r\n9103010812000100  NA\x8bVE X\r\n' > CP.LOG
  out=$("$BIN" --uncategorised --config CP) || exit 1
  grep -q '^NAïVE  ' <<<"$out" || { echo "UTF-8: $out"; exit 1; }
  out=$(LANG=C "$BIN" --uncategorised --config CP | LC_ALL=C grep -a '^NA.VE  ' | head -c 5 | od -An -tx1)
  [ "$out" = " 4e 41 8b 56 45" ] || { echo "LANG=C: $out"; exit 1; }
) || fail "code page on the command line"

# Installed with both programs and their manual pages.
build=$(dirname "$BIN")
stage=$TMX_DIR/stage
DESTDIR=$stage cmake --install "$build" >/dev/null || fail "cmake --install"
for f in bin/tmxreport bin/tmxlog share/man/man1/tmxreport.1 share/man/man1/tmxlog.1; do
  [ -e "$stage/usr/local/$f" ] || fail "not installed: /usr/local/$f"
done
for page in tmxreport.1 tmxlog.1; do
  cmp -s "$stage/usr/local/share/man/man1/$page" "$src/man/$page" || fail "installed $page differs"
done
# Where man is installed, the pages must read without a warning.
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$src/man/tmxreport.1" "$src/man/tmxlog.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "manual page warnings: $warnings"
fi

# The monthly recipe, as the manual page and the README write it, on last
# month's records, with tmxreport installed under ~/.local and cron's PATH.
home=$TMX_DIR/cron-home
mkdir -p "$home/tmx"
cmake --install "$build" --prefix "$home/.local" >/dev/null || fail "cmake --install --prefix"
readme=$src/README.md
awk '/^    #!\/bin\/sh$/ {on = 1} on && /^$/ {exit} on {print substr($0, 5)}' "$readme" > "$home/tmx/monthly.sh"
grep -q -- "--report --config MONTHLY" "$home/tmx/monthly.sh" || fail "no script in the README"
awk '/^#!\/bin\/sh$/ {on = 1} on && /^\.EE$/ {exit} on {print}' "$src/man/tmxreport.1" |
  sed 's/\\-/-/g; s/\\e/\\/g; s/^\\&//' > "$TMX_DIR/man-monthly.sh"
cmp -s "$home/tmx/monthly.sh" "$TMX_DIR/man-monthly.sh" ||
  fail "the manual page's script differs: $(diff "$home/tmx/monthly.sh" "$TMX_DIR/man-monthly.sh")"
grep -q '^exec tmxreport ' "$home/tmx/monthly.sh" || fail "the script does not find tmxreport by PATH"
chmod +x "$home/tmx/monthly.sh"
cronline=$(grep -E '^    0 6 1 \* \* ' "$readme" | head -n 1 | sed 's/^    //')
[ -n "$cronline" ] || fail "no crontab line in the README"
grep -qxF "$cronline" "$src/man/tmxreport.1" || fail "no such crontab line in the manual page"
case "$cronline" in *%*) fail "a % in a crontab line is a line end to cron" ;; esac
command=$(awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' <<<"$cronline")

first=$(date -d "$(date +%Y-%m-01) -1 month" +%y%m01)
this=$(date +%y%m01)
printf '%s\r\n' "${first}0800" "${first}0812000145  WP REPORT.DOC" \
  "${first:0:4}150900003000  LS -L" "${this}0900010000  WP NOT LAST MONTH" > "$home/tmx/ACTIVITY.LOG"
{
  printf '%s\r\n' ACTIVITY.LOG 01-01-90 01-01-90 150 60 0.10 MONTH.CSV Commas \
    DATES/CATEGORIES Seconds Monthly No
  for ((k = 13; k <= 650; k++)); do
    case $k in 26) printf 'WORDPROC\r\n' ;; 27) printf 'WP\r\n' ;; *) printf '\r\n' ;; esac
  done
} > "$home/tmx/TMXREPT.CFG"
# The interactive run's own export and TMXUSE.DAT, which the script must
# leave alone.
printf 'MINE\r\n' > "$home/tmx/MONTH.CSV"
printf 'MINE\r\n' > "$home/tmx/TMXUSE.DAT"
cfg_sum=$(md5sum < "$home/tmx/TMXREPT.CFG")
for round in 1 2; do
  env -i HOME="$home" PATH=/usr/bin:/bin SHELL=/bin/sh LOGNAME=cron /bin/sh -c "$command" \
    >"$TMX_DIR/.cron-out" 2>&1 || fail "the cron command failed: $(cat "$TMX_DIR/.cron-out")"
  [ ! -s "$TMX_DIR/.cron-out" ] || fail "cron would mail: $(cat "$TMX_DIR/.cron-out")"
done
report=$home/tmx/monthly/report-$(date -d "$(date +%Y-%m-01) -1 month" +%Y-%m).txt
[ -f "$report" ] || fail "no $report: $(ls "$home/tmx" "$home/tmx/monthly")"
expect_eq "$(grep -c 'TMX:Report v1.3' "$report")" 2 "two runs appended"
mdy=$(date -d "$(date +%Y-%m-01) -1 month" +%m-%d-%y)
grep -q "BEGINNING DATE: $mdy" "$report" || fail "range start: $(cat "$report")"
grep -q "TOTAL HOURS IN USE: 0000:31" "$report" || fail "last month only: $(cat "$report")"
grep -q "WORDPROC.................0000:01" "$report" || fail "category table: $(cat "$report")"
[ -s "$home/tmx/monthly/MONTHLY.CSV" ] || fail "no export of its own"
[ -s "$home/tmx/monthly/TMXUSE.DAT" ] || fail "no TMXUSE.DAT of its own"
expect_eq "$(cat "$home/tmx/MONTH.CSV" "$home/tmx/TMXUSE.DAT")" $'MINE\r\nMINE\r' "the interactive run's files"
grep -q "TOTAL HOURS IN USE</th><td>0000:31<" "${report%.txt}.html" ||
  fail "no HTML report of last month: $(ls "$home/tmx/monthly")"
expect_eq "$(md5sum < "$home/tmx/TMXREPT.CFG")" "$cfg_sum" "TMXREPT.CFG untouched"

# A configuration called REPORT is a configuration, in a terminal.
printf 'REPORTED.LOG\r\n' > "$TMX_DIR/REPORT.CFG"
tmx_start "$BIN" REPORT
tmx_menu
tmx_keys s
tmx_wait_text 5 32 "REPORTED.LOG"
tmx_keys Escape
tmx_wait_text 1 72 "  MAIN"
tmx_quit

# -h in a terminal is --help: the usage, not the full-screen program on a
# configuration -h.CFG.
tmx_restart "$BIN" -h
expect_eq "$(tmx_wait_exit)" 0 "-h status"
shown=$(for r in $(seq 1 25); do tmx_row "$r"; done)
grep -q '^2 a usage error. See tmxreport(1).$' <<<"$shown" || fail "-h: no usage"
[ ! -e "$TMX_DIR/-h.CFG" ] || fail "-h made -h.CFG"
echo ok
