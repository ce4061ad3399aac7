#!/usr/bin/env bash
# tmxlog's command line: what each command writes, its exit status and
# where the log goes when --log is not given.
set -u
TMXLOG=${TMXLOG-}
[ -x "$TMXLOG" ] || { echo "ok (skipped: no tmxlog binary)"; exit 0; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export TZ=UTC HOME=$dir/home
cd "$dir"

fail() { echo "FAIL: $*" >&2; exit 1; }

# args | exit status | what the log file L holds afterwards (empty: no file)
cases=(
  "run --start 1773562320 --elapsed 105 --log L -- wp report.doc|0|2603150812000145  wp report.doc"
  "run --start 1773562320 --elapsed 999999 --log L -- make|0|2603150812995959  make"
  "run --start 1773562320 --elapsed 1 --log L -- vi 'a  b' c|0|2603150812000001  vi a  b c"
  "run --start 1773562320 --elapsed 1 --log L --|0|"
  "run --start 1773562320 --log L -- ls|2|"
  "run --start soon --elapsed 1 --log L -- ls|2|"
  "run --start 100 --elapsed 1 --log L -- ls|1|"
  "run --start 1773562320 --elapsed 1 --log L ls|2|"
  "on --log L extra|2|"
  "fly --log L|2|"
  "import acct --log L|2|"
  "import wtmp missing-file --log L|1|"
  "import bash-history x --log L|2|"
  "init fish|2|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args status want <<< "$c"
  rm -f L
  eval "set -- $args"
  "$TMXLOG" "$@" > out 2> err
  got=$?
  [ "$got" = "$status" ] || fail "tmxlog $args: exit status $got, expected $status ($(cat err))"
  if [ -z "$want" ]; then
    [ ! -s L ] || fail "tmxlog $args wrote: $(cat -A L)"
  else
    cmp -s <(printf '%s\r\n' "$want") L || fail "tmxlog $args wrote: $(cat -A L)"
  fi
  [ "$status" = 2 ] && { grep -q '^usage: tmxlog' err || fail "tmxlog $args: no usage text"; }
done

# `on` stamps the current minute; without --log the log is made in HOME.
before=$(date +%y%m%d%H%M)
"$TMXLOG" on || fail "on failed"
after=$(date +%y%m%d%H%M)
log=$HOME/.local/share/tmxlog/ACTIVITY.LOG
[ -f "$log" ] || fail "no default log at $log"
stamp=$(tr -d '\r\n' < "$log")
[ "$stamp" = "$before" ] || [ "$stamp" = "$after" ] || fail "on wrote '$stamp' at $before"
[ "$(stat -c %a "$log")" = 600 ] || fail "the log is readable by others"

# A line end or an escape sequence in a name stays inside its one line.
"$TMXLOG" on --log "$dir/no"$'\n'"such"$'\e'"[2J/L" 2> err && fail "on into a missing directory succeeded"
[ "$(wc -l < err)" = 1 ] && grep -qF "tmxlog: $dir/no\nsuch\x1b[2J/L: No such file or directory" err ||
  fail "a name with control characters: $(cat -A err)"

# Without HOME (or with a relative one) the default log is in the home of
# the passwd entry: counted only (--dry-run), so nothing is written there.
printf '#1773562320\nls\n' > hist
pw_home=$(getent passwd "$(id -u)" | cut -d: -f6)
for home in unset relative/home; do
  if [ "$home" = unset ]; then
    env -u HOME -u XDG_DATA_HOME "$TMXLOG" import bash --file hist --dry-run > out 2> err
  else
    HOME=$home env -u XDG_DATA_HOME "$TMXLOG" import bash --file hist --dry-run > out 2> err
  fi || fail "import with HOME $home failed: $(cat err)"
  grep -qF "added to $pw_home/.local/share/tmxlog/ACTIVITY.LOG" out ||
    fail "with HOME $home the default log is not the passwd home's: $(cat out)"
done
# With no passwd entry either there is no default: each command refuses in
# one line, and nothing is made in the directory it runs in.
if [ "$(id -u)" != 0 ] || ! command -v setpriv > /dev/null || getent passwd 12345 > /dev/null; then
  echo "(skipped: no home at all needs root, setpriv and a user id without a passwd entry)"
else
  nohome=$(mktemp -d)
  chmod 755 "$nohome"
  mkdir -m 1777 "$nohome/cwd"
  cp "$TMXLOG" "$nohome/tmxlog"
  cp hist "$nohome/hist"
  for args in "on" "on --boot" "run --start 1773562320 --elapsed 1 -- ls" \
    "import bash --file $nohome/hist" "import bash --file $nohome/hist --dry-run" \
    "import all" "init bash"; do
    # shellcheck disable=SC2086
    (cd "$nohome/cwd" && exec setpriv --reuid=12345 --regid=12345 --clear-groups \
      env -u HOME -u XDG_DATA_HOME "$nohome/tmxlog" $args) > out 2> err
    status=$?
    [ "$status" = 1 ] && [ "$(wc -l < err)" = 1 ] &&
      grep -q "^tmxlog: no log.*user id 12345 has no passwd entry; name one with --log FILE$" err ||
      { rm -rf "$nohome"; fail "tmxlog $args without a home: status $status, $(cat err)"; }
    [ -z "$(ls -A "$nohome/cwd")" ] || { rm -rf "$nohome"; fail "tmxlog $args without a home made $(ls -A "$nohome/cwd")"; }
  done
  rm -rf "$nohome"
fi

# A log that cannot be written: status 1 and the reason.
"$TMXLOG" on --log "$dir/no/such/dir/L" 2> err && fail "on into a missing directory succeeded"
grep -q 'No such file or directory' err || fail "no reason given: $(cat err)"
# A folder the user may not write: the reason is that, not a missing file.
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null; then
  mkdir -m 755 "$dir/closed"
  cp "$TMXLOG" "$dir/closed/tmxlog"
  chmod 755 "$dir"
  setpriv --reuid=65534 --regid=65534 --clear-groups "$dir/closed/tmxlog" on \
    --log "$dir/closed/L" 2> err && fail "on into a folder of another user succeeded"
  grep -qx "tmxlog: $dir/closed/L: Permission denied" err ||
    fail "a folder that cannot be written: $(cat err)"
else
  echo "(skipped: a folder the user cannot write needs root and setpriv)"
fi

# The hook calls tmxlog where it is installed, or by name when PATH finds
# that same program, and never the build directory's copy, which goes away.
if "$TMXLOG" init bash > out 2> err; then
  fail "init from the build directory gave a hook: $(grep __tmxlog_bin= out)"
fi
[ "$(wc -l < err)" = 1 ] && grep -q "install it first" err || fail "init from the build: $(cat err)"
mkdir -p "$dir/bin" "$dir/other"
cp "$TMXLOG" "$dir/bin/tmxlog"
printf '#!/bin/sh\n' > "$dir/other/tmxlog" && chmod +x "$dir/other/tmxlog"
installed=$dir/bin/tmxlog
"$installed" init zsh --log rel.LOG | grep -qF "__tmxlog_log=(--log '$dir/rel.LOG')" ||
  fail "init does not make the log's name absolute"
"$installed" init bash | grep -qF "__tmxlog_bin='$installed'" || fail "init does not name the installed binary"
PATH=$dir/bin:$PATH "$installed" init bash | grep -qF "__tmxlog_bin='tmxlog'" ||
  fail "init does not call tmxlog by name when PATH finds it"
# Another tmxlog first on PATH: this one is named by its path.
PATH=$dir/other:$dir/bin:$PATH "$installed" init zsh | grep -qF "__tmxlog_bin='$installed'" ||
  fail "init names another tmxlog of PATH"

# A log that is a FIFO or a device: refused at once, never a hang.
mkfifo fifo
for log in fifo /dev/null; do
  timeout 10 "$TMXLOG" run --start 1773562320 --elapsed 1 --log "$log" -- ls 2> err
  status=$?
  [ "$status" = 1 ] && grep -qx "tmxlog: $log is not a regular file" err ||
    fail "run --log $log: status $status, $(cat err)"
done

# A record that does not fit (a file size limit, as on a full disk) is cut
# back whole and reported with status 1; the log is as before.
rm -f L
"$TMXLOG" run --start 1773562320 --elapsed 1 --log L -- first || fail "run failed"
size=$(stat -c %s L)
( ulimit -f 1; trap '' XFSZ; exec "$TMXLOG" run --start 1773562380 --elapsed 1 --log L -- \
    "$(head -c 2000 /dev/zero | tr '\0' x)" ) 2> err && fail "a write past the size limit succeeded"
[ "$(stat -c %s L)" = "$size" ] || fail "a torn record is left: $(cat -A L | tail -c 100)"
grep -q "File too large" err || fail "no reason for the failed write: $(cat err)"
echo "ok"
