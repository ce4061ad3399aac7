#!/usr/bin/env bash
# tmxlog import wtmp: the boot records of a wtmp file become switch-on
# records, the same boots that `last -x reboot` lists. The file is made by
# utmpdump from text, and the machine's own /var/log/wtmp is imported too
# when it records any boot.
set -u
TMXLOG=${TMXLOG-}
[ -x "$TMXLOG" ] || { echo "ok (skipped: no tmxlog binary)"; exit 0; }
command -v utmpdump > /dev/null && command -v last > /dev/null ||
  { echo "ok (skipped: utmpdump and last of util-linux are missing)"; exit 0; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export TZ=UTC

fail() { echo "FAIL: $*" >&2; exit 1; }

# The boots `last` shows (the first time of each line), as switch-on
# records in time order.
last_boots() {
  local re='[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}' line
  last -x -F -f "$1" reboot | while IFS= read -r line; do
    [[ $line == reboot* && $line =~ $re ]] && date -d "${BASH_REMATCH[0]}" '+%Y%m%d%H%M %y%m%d%H%M'
  done | sort | cut -d' ' -f2
}

rec() {  # type user line time
  printf '[%s] [00000] [~~  ] [%-8s] [%-12s] [6.1.0-test          ] [0.0.0.0        ] [%s,000000+00:00]\n' "$@"
}
{
  rec 2 reboot '~' 2026-03-15T08:00:00
  rec 7 someone pts/0 2026-03-15T08:05:00
  rec 8 '' pts/0 2026-03-15T12:00:00
  rec 1 shutdown '~~' 2026-03-15T18:00:00
  rec 2 reboot '~' 2026-03-16T07:59:30
  rec 2 reboot '~' 1999-12-31T23:59:00
} | utmpdump -r > "$dir/wtmp" 2> /dev/null
[ "$(stat -c %s "$dir/wtmp")" -gt 0 ] || fail "utmpdump made no file"

out=$("$TMXLOG" import wtmp "$dir/wtmp" --log "$dir/W.LOG") || fail "import failed: $out"
[[ $out == "tmxlog: wtmp $dir/wtmp: 3 records added to $dir/W.LOG, 0 skipped as already in the log" ]] ||
  fail "import said '$out'"
# Sorted by time, so the boot of 1999 comes first.
want=$'9912312359\r\n2603150800\r\n2603160759\r\n'
cmp -s <(printf %s "$want") "$dir/W.LOG" || fail "imported as: $(cat -A "$dir/W.LOG")"
[ "$(tr -d '\r' < "$dir/W.LOG")" = "$(last_boots "$dir/wtmp")" ] ||
  fail "last lists other boots: $(last_boots "$dir/wtmp")"

# Again: every boot is in the log already.
out=$("$TMXLOG" import wtmp "$dir/wtmp" --log "$dir/W.LOG")
[[ $out == *"0 records added"*"3 skipped as already in the log"* ]] ||
  fail "second import said '$out'"
cmp -s <(printf %s "$want") "$dir/W.LOG" || fail "second import changed the log: $(cat -A "$dir/W.LOG")"

# The machine's own wtmp, the default file.
system=$(last_boots /var/log/wtmp 2> /dev/null)
if [ -z "$system" ]; then
  echo "ok (skipped: /var/log/wtmp records no boot)"
  exit 0
fi
"$TMXLOG" import wtmp --log "$dir/SYSTEM.LOG" > /dev/null || fail "import of /var/log/wtmp failed"
[ "$(tr -d '\r' < "$dir/SYSTEM.LOG")" = "$system" ] || fail "/var/log/wtmp: the log and last differ"
echo "ok"
