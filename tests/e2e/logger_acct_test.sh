#!/usr/bin/env bash
# tmxlog import acct against the accounting tools of Debian's acct package:
# a file built to the kernel's record layout (struct acct_v3, 64 bytes), and,
# where this machine lets root switch accounting on, a file the kernel wrote
# itself. lastcomm must list the same commands at the same minutes, and sa
# the same elapsed times, as the imported log.
set -u
TMXLOG=${TMXLOG-}
[ -x "$TMXLOG" ] || { echo "ok (skipped: no tmxlog binary)"; exit 0; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export TZ=UTC
notes=()

fail() { echo "FAIL: $*" >&2; exit 1; }

# The imported log as "name|Www Mmm dd HH:MM" lines, the form lastcomm shows.
log_as_lastcomm() {
  tr -d '\r' < "$1" | while IFS= read -r line; do
    s=${line:0:10}
    printf '%s|%s\n' "${line:18}" \
      "$(date -d "20${s:0:2}-${s:2:2}-${s:4:2} ${s:6:2}:${s:8:2}" '+%a %b %e %H:%M')"
  done | sort
}

lastcomm_list() {  # FILE: "name|time" for every record lastcomm shows
  lastcomm -f "$1" | while IFS= read -r line; do
    printf '%s|%s\n' "${line%% *}" "${line: -16}"
  done | sort
}

compare_with_tools() {  # ACCT LOG [NAME]: lastcomm and sa agree with the log
  local acct=$1 log=$2 only=${3-}
  if ! command -v lastcomm > /dev/null; then
    notes+=("lastcomm not installed")
    return 0
  fi
  local ours theirs
  ours=$(log_as_lastcomm "$log" | grep -a "^${only}")
  theirs=$(lastcomm_list "$acct" | grep -a "^${only}")
  [ -n "$ours" ] || fail "no records in the log for '${only}'"
  [ "$ours" = "$theirs" ] || fail "log and lastcomm differ:
$ours
----
$theirs"
  # sa -a -j: elapsed seconds per call for each command, one call each here.
  local name re secs
  while read -r _ re _ _ _ name; do
    [ -n "$name" ] || continue
    [ -z "$only" ] || [[ $name == "$only"* ]] || continue
    re=${re%re}
    secs=$(tr -d '\r' < "$log" | grep -a "  ${name}\$" | head -1 | cut -c11-16)
    [ -n "$secs" ] || fail "sa lists $name, the log does not"
    secs=$((10#${secs:0:2} * 3600 + 10#${secs:2:2} * 60 + 10#${secs:4:2}))
    awk -v a="$re" -v b="$secs" 'BEGIN { d = a - b; exit !(d <= 0.5 && d >= -0.5) }' ||
      fail "$name: sa says ${re}s, the log ${secs}s"
  done < <(sa -a -j "$acct" | tail -n +2)
}

# A file built to the documented layout: flag, version 3, tty, exit code,
# uid, gid, pid, ppid, start, elapsed (float, 1/100 s), eight comp_t,
# command name. Names of 15 and 16 characters, UTF-8, a zero elapsed time.
perl -e '
  my @r = (["make", 1773562320, 250], ["vi", 1773562380, 6000],
           ["gcc", 1773562300, 30000], ["fifteen-chars-x", 1773562440, 0],
           ["tmx-long-name-xy", 1773648000, 12345], ["caf\xc3\xa9", 1773648060, 99]);
  print pack("C C S L L L L L L f S8 a16", 0, 3, 0, 0, 0, 0, 100, 1,
             $_->[1], $_->[2], (0) x 8, $_->[0]) for @r;' > "$dir/built.acct"
out=$("$TMXLOG" import acct "$dir/built.acct" --log "$dir/BUILT.LOG") || fail "import failed: $out"
[[ $out == "tmxlog: acct $dir/built.acct: 6 records added to $dir/BUILT.LOG, 0 skipped as already in the log" ]] ||
  fail "import said '$out'"
want=$'2603150811000500  gcc\r\n2603150812000003  make\r\n2603150813000100  vi\r\n'
want+=$'2603150814000000  fifteen-chars-x\r\n2603160800000203  tmx-long-name-xy\r\n'
want+=$'2603160801000001  caf\x82\r\n'
cmp -s <(printf %s "$want") "$dir/BUILT.LOG" || fail "built file imported as: $(cat -A "$dir/BUILT.LOG")"
# The tools compare the names they print, so the UTF-8 one is left to the
# exact comparison above.
grep -av $'caf\x82' "$dir/BUILT.LOG" > "$dir/BUILT-ASCII.LOG"
head -c 320 "$dir/built.acct" > "$dir/built-ascii.acct"
compare_with_tools "$dir/built-ascii.acct" "$dir/BUILT-ASCII.LOG"

# Importing it again adds nothing and leaves the log as it was.
out=$("$TMXLOG" import acct "$dir/built.acct" --log "$dir/BUILT.LOG")
[[ $out == *"0 records added"*"6 skipped as already in the log"* ]] ||
  fail "second import said '$out'"
cmp -s <(printf %s "$want") "$dir/BUILT.LOG" || fail "second import changed the log: $(cat -A "$dir/BUILT.LOG")"

# The kernel's own file. Accounting is machine-wide and is left as it was
# found: when it is already on (Debian's acct service writes
# /var/log/account/pacct), the test reads the records it adds there and
# switches nothing; when it is off, the test switches it on into its own file
# and off again, also when it is stopped half way. One test at a time does
# this.
real() {
  [ "$(id -u)" = 0 ] && command -v accton > /dev/null || { notes+=("real accounting needs root and accton"); return 0; }
  exec 9> "${TMPDIR:-/tmp}/tmxlog-accton.lock"
  flock 9
  local system=/var/log/account/pacct was_on=0 size=0
  if [ -f "$system" ]; then
    size=$(stat -c %s "$system")
    /bin/true
    sleep 0.2
    [ "$(stat -c %s "$system")" -gt "$size" ] && was_on=1
  fi
  cp /bin/sleep "$dir/tmxacct-sleep"
  if [ "$was_on" = 1 ]; then
    size=$(stat -c %s "$system")
    "$dir/tmxacct-sleep" 1.4
    sleep 0.2
    tail -c +"$((size + 1))" "$system" > "$dir/real.acct"
  else
    : > "$dir/real.acct"
    trap 'accton off > /dev/null 2>&1; rm -rf "$dir"' EXIT
    trap 'exit 1' INT TERM HUP
    if ! accton "$dir/real.acct" > /dev/null 2>&1; then
      notes+=("the kernel refused process accounting")
      return 0
    fi
    "$dir/tmxacct-sleep" 1.4
    accton off > /dev/null 2>&1
    trap 'rm -rf "$dir"' EXIT
  fi
  flock -u 9
  out=$("$TMXLOG" import acct "$dir/real.acct" --log "$dir/REAL.LOG") || fail "import of the kernel's file failed"
  rec=$(tr -d '\r' < "$dir/REAL.LOG" | grep -a '  tmxacct-sleep$') || fail "no tmxacct-sleep in: $(cat -A "$dir/REAL.LOG")"
  case ${rec:10:6} in 000001 | 000002) ;; *) fail "tmxacct-sleep 1.4 took ${rec:10:6}" ;; esac
  compare_with_tools "$dir/real.acct" "$dir/REAL.LOG" tmxacct-sleep
}
real

if [ ${#notes[@]} -gt 0 ]; then
  IFS=';'
  echo "ok (skipped: ${notes[*]})"
else
  echo "ok"
fi
