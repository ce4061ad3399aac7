#!/usr/bin/env bash
# The terminal going away or changing size in the middle of a long run or
# a listing.
# A hangup (SIGHUP, or the pty closed while SIGHUP is ignored) ends the
# program instead of leaving it spinning, a scan leaves no half-written file
# behind and a purge is rolled back or finished, never left half done; a
# resize storm, or a window shrunk below 80x25, during a scan costs nothing
# and the screen is right again at 80x25. The process is stopped (SIGSTOP)
# as soon as a run is seen to start, so each fault lands in the middle of it.
. "$(dirname "$0")/lib.sh"
BIN=$1
# The faults must land while a scan runs: on every core the scan of this
# log ends before the screen can be seen to start it, so these scans read
# the log in one thread (Esc and a hangup end a scan on many threads the
# same way; the report tests show it).
export TMX_THREADS=1

avail_kb=$(df -Pk "$TMX_DIR" | awk 'NR == 2 { print $4 }')
if [ "${avail_kb:-0}" -lt 2500000 ]; then
  echo "SKIP: needs 2.5 GB free in $TMX_DIR"
  exit 0
fi

# Program runs of 97 seconds each, half of them on 30 December 1990 and half
# on 2 January 1991, each day opened by a switch-on: 80833 hours 20 minutes.
RUNS=3000000
make_log() {
  perl -e '
    my ($n) = @ARGV; my $pad = "X" x 40;
    for my $d ("901230", "910102") {
      print "${d}0800\r\n";
      print "${d}1000000137  WP REPORT.DOC $pad\r\n" for 1 .. $n;
    }' "$1" > "$TMX_DIR/T.LOG"
}
# Log T.LOG, range 1990-1991, export file, monthly summaries, usage list;
# the detail report looks for WP.
make_cfg() {
  { printf 'T.LOG\r\n01-01-90\r\n12-31-91\r\n\r\n\r\n\r\nEXPORT.TXT\r\nC\r\nD\r\nS\r\nM\r\nY\r\n'
    for ((i = 13; i <= 650; i++)); do
      if [ "$i" = 551 ]; then printf 'WP\r\n'; else printf '\r\n'; fi
    done; } > "$TMX_DIR/TMXREPT.CFG"
}
make_log $((RUNS / 2))
make_cfg

no_temp_files() {
  local left
  left=$(ls -A "$TMX_DIR" | grep -E '\.tmp-|\.purge-' || true)
  [ -z "$left" ] || fail "files left behind: $left"
}

# Starts a report to the screen and stops the process ($pid) as soon as the
# scan screen shows.
start_scan_stopped() {
  tmx_menu
  pid=$(tmx_pid)
  [ -n "$pid" ] || fail "no process"
  tmx_keys R
  tmx_wait_text 1 72 " REPORT"
  tmx_keys S
  tmx_wait_text 4 50 "◄ PRESS [ESC] to ABORT ►"
  kill -STOP "$pid"
}

# Waits until the process has ended (an orphan may stay a zombie where no
# init reaps it); a program that spins instead fails here. The wait is six
# times the usual: in the sanitizer build the leak check at exit scans every
# page the scan touched, which on a loaded machine took over 10 s of CPU.
wait_gone() {
  local i
  for ((i = 0; i < TMX_TIMEOUT * 120; i++)); do
    case $(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) in
      "" | Z | X) return 0 ;;
    esac
    sleep 0.05
  done
  local state
  state=$(awk '{ print "state " $3 ", cpu ticks " $14 + $15 }' "/proc/$1/stat" 2>/dev/null)
  kill -KILL "$1" 2>/dev/null
  echo "FAIL: still running after the terminal went away ($state)" >&2
  exit 1
}

# SIGHUP in the middle of a scan: status 129, terminal given back, and the
# work file of the daily usage list is not left half written.
tmx_start "$BIN"
start_scan_stopped
kill -HUP "$pid"
kill -CONT "$pid"
expect_eq "$(tmx_wait_exit)" "129" "SIGHUP status during a scan"
expect_eq "$(_tmux display -p -t tmx '#{alternate_on}')" "0" "alternate screen left"
no_temp_files

# Closes the pty: ends the tmux server and waits until it has gone.
close_pty() {
  local server i
  server=$(_tmux display -p -t tmx '#{pid}')
  _tmux kill-server
  for ((i = 0; i < TMX_TIMEOUT * 20; i++)); do
    kill -0 "$server" 2>/dev/null || return 0
    sleep 0.05
  done
  fail "the tmux server did not end"
}

# The pty closed in the middle of a scan, SIGHUP ignored as under nohup: the
# lost terminal alone must end the program.
# The shell the program runs under dies of the hangup, which leaves the
# program's process group orphaned and stopped: the kernel then sends it
# SIGCONT itself. A SIGCONT of ours after that could land while the program
# already ends, and in the sanitizer build it would cancel the stop of the
# leak check's stop-the-world, which then waits for it for ever (the process
# spinning in sched_yield). So ours goes only to a program still stopped once
# that shell is gone, when nothing else can continue it any more.
continue_if_still_stopped() {
  local shell=$1 i
  for ((i = 0; i < TMX_TIMEOUT * 20; i++)); do
    case $(awk '{ print $3 }' "/proc/$shell/stat" 2>/dev/null) in
      "" | Z | X) break ;;
    esac
    sleep 0.05
  done
  [ "$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null)" != T ] ||
    kill -CONT "$pid" 2>/dev/null
}
# In the sanitizer build the leak check at exit stops the process with
# ptrace from a helper task in its process group; when the hangup then
# orphans that group, the kernel's SIGCONT to it (sent because the group
# now holds a stopped process) undoes that stop and the check waits for it
# for ever: seen in 3 of 14 runs side by side, the program spinning and its
# helper asleep. The check is left out of the two runs that lose their
# terminal; every other test keeps it.
no_leak_check=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
rm -f "$TMX_DIR/TMXUSE.DAT" "$TMX_DIR/EXPORT.TXT"
tmx_restart "${no_leak_check[@]}" bash -c 'trap "" HUP; exec "$0"' "$BIN"
start_scan_stopped
shell=$(_tmux display -p -t tmx '#{pane_pid}')
close_pty
continue_if_still_stopped "$shell"
wait_gone "$pid"
no_temp_files

# The same while the program waits for a key at the main menu.
tmx_restart "${no_leak_check[@]}" bash -c 'trap "" HUP; exec "$0"' "$BIN"
tmx_menu
pid=$(tmx_pid)
close_pty
wait_gone "$pid"

# A resize storm during the scan: the scan reads the whole log and the
# figures are those of the whole log.
expected_hours=0833:20
log_bytes=$(stat -c %s "$TMX_DIR/T.LOG")
# Both byte counts do not fit the field's 17 columns: they show in K.
log_figure="$((log_bytes / 1024))K/$((log_bytes / 1024))K"
[ $((2 * ${#log_bytes} + 1)) -gt 17 ] || fail "the log is too small to test the K figure"
check_scan_result() {
  tmx_wait_text 4 50 "◄ PRESS ANY KEY TO CONTINUE ►"
  tmx_wait_text 4 1 "║  CATEGORY     │ELAPSED│PCT%│  COMMAND LINE"
  tmx_wait_text 2 42 "$log_figure"
  tmx_wait_text 2 59 "100%"
  tmx_keys Space
  tmx_wait_text 8 1 "           TOTAL HOURS IN USE: $expected_hours"
  tmx_wait_text 7 1 "            TOTAL DAYS IN USE: 2"
}
tmx_restart "$BIN"
start_scan_stopped
kill -CONT "$pid"
for size in 60x20 100x30 79x25 80x24 120x40 80x25 40x10 80x25; do
  _tmux resize-window -t tmx -x "${size%x*}" -y "${size#*x}"
done
check_scan_result

# A window shrunk below 80x25 for the whole rest of the scan: the request to
# enlarge it shows, and at 80x25 the scan screen is back, complete.
rm -f "$TMX_DIR/EXPORT.TXT"
tmx_restart "$BIN"
start_scan_stopped
_tmux resize-window -t tmx -x 60 -y 20
kill -CONT "$pid"
tmx_wait_text 1 1 "Please make this window at least 80x25"
for ((i = 0; i < TMX_TIMEOUT * 20; i++)); do
  [ -e "$TMX_DIR/EXPORT.TXT" ] && break  # written right after the scan
  sleep 0.05
done
[ -e "$TMX_DIR/EXPORT.TXT" ] || fail "the scan did not end while the window was small"
_tmux resize-window -t tmx -x 80 -y 25
check_scan_result

# The same for a listing: a detail page waiting for its key is whole again
# after a resize storm and after a window shrunk below 80x25.
tmx_restart "$BIN"
tmx_menu
tmx_keys D
tmx_wait_text 1 72 " DETAIL"
tmx_keys Home
tmx_wait_text 1 72 " REPORT"
tmx_keys S
tmx_wait_text 25 1 "◄ PRESS ANY KEY TO CONTINUE ►"
for size in 60x20 100x30 79x25 80x24 120x40 40x10 80x25; do
  _tmux resize-window -t tmx -x "${size%x*}" -y "${size#*x}"
done
_tmux resize-window -t tmx -x 60 -y 20
tmx_wait_text 1 1 "Please make this window at least 80x25"
_tmux resize-window -t tmx -x 80 -y 25
tmx_wait_text 25 1 "◄ PRESS ANY KEY TO CONTINUE ►"
# Each record line is 81 characters, so the page is the last two rows of
# eighteen such lines each.
for row in 1 23; do
  tmx_wait_text "$row" 1 "          10:00  00:01:37  WP REPORT.DOC XXXX"
done

# SIGHUP in the middle of a purge: the log is whole, and the purge file holds
# either what it held before (rolled back) or that and every purged line
# (finished); never a part.
make_log 1500000
cp "$TMX_DIR/T.LOG" "$TMX_DIR/T.ORIG"
printf 'EARLIER\r\n' > "$TMX_DIR/OLD.LOG"
tmx_restart "$BIN"
tmx_menu
pid=$(tmx_pid)
tmx_keys P
tmx_wait_text 1 72 " PURGE"
tmx_keys 010191 Enter
tmx_wait_text 1 3 "MOVE THE PURGED RECORDS TO WHAT FILE?"
tmx_keys OLD.LOG Enter
tmx_wait_text 1 1 "MOVING ALL RECORDS BEFORE 01-01-91"
kill -STOP "$pid"
kill -HUP "$pid"
kill -CONT "$pid"
expect_eq "$(tmx_wait_exit)" "129" "SIGHUP status during a purge"
if cmp -s "$TMX_DIR/T.LOG" "$TMX_DIR/T.ORIG"; then
  cmp -s "$TMX_DIR/OLD.LOG" <(printf 'EARLIER\r\n') ||
    fail "the log is whole, but the purge file kept $(stat -c %s "$TMX_DIR/OLD.LOG") bytes"
  echo "purge rolled back"
else
  cmp -s "$TMX_DIR/T.LOG" <(grep -v '^901230' "$TMX_DIR/T.ORIG") || fail "a broken log"
  cmp -s "$TMX_DIR/OLD.LOG" <(printf 'EARLIER\r\n'; grep '^901230' "$TMX_DIR/T.ORIG") ||
    fail "an incomplete purge file"
  echo "purge finished"
fi
no_temp_files
echo "ok"
