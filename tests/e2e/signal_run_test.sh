#!/usr/bin/env bash
# SIGTERM, SIGINT or SIGHUP at a random moment of a usage report (to the
# screen or to LPT1) or of the detail listings: the program ends with status
# 128 + the signal and the terminal given back, and what the run had made
# of the part of the log it read is nowhere: TMXUSE.DAT, the export and LPT1
# are byte for byte what they were before, or (a signal after the run was
# over) what the whole run makes. Every read of the program is held up by
# strace, so the scan of a small log lasts about a second and the signal
# lands all over it. TMX_SIGNAL_TRIALS sets the number of runs (default 9),
# TMX_SIGNAL_SEED the random moments.
. "$(dirname "$0")/lib.sh"
BIN=$1
TRIALS=${TMX_SIGNAL_TRIALS:-9}
seed=${TMX_SIGNAL_SEED:-$$}
RANDOM=$seed
export TMX_THREADS=1
# strace's ptrace and LeakSanitizer's cannot share a process.
export ASAN_OPTIONS=detect_leaks=0
if ! strace -o /dev/null true 2>/dev/null; then
  echo "SKIP: strace cannot trace here (no ptrace)"
  exit 0
fi
# 20 ms after every read: the log goes by in 1 MB reads.
TRACE=(strace -o /dev/null -e trace=read,pread64
  -e inject=read,pread64:delay_exit=20000)

# Ten years of days, each a switch-on and 100 runs: 22 MB. The detail report
# looks for the runs at 08:00 and at 17:45.
tmx_years_log "$TMX_DIR/T.LOG" 90 99
tmx_years_config "$TMX_DIR/TMXREPT.CFG" 12-31-99 551 0800 552 1745

# What whole runs make, from the same code without a terminal.
cd "$TMX_DIR" || fail "no directory"
"$BIN" --report --to WHOLE.LPT || fail "reference report failed"
"$BIN" --detail --to WHOLE.DET || fail "reference detail failed"
mv TMXUSE.DAT WHOLE.USE
mv EXPORT.TXT WHOLE.EXP
printf 'OLD USAGE\r\n' > OLD.USE
printf 'OLD EXPORT\r\n' > OLD.EXP
printf 'EARLIER\r\n' > OLD.LPT
cat OLD.LPT WHOLE.LPT > WHOLE_AFTER.LPT
cat OLD.LPT WHOLE.DET > WHOLE_AFTER.DET

same() { cmp -s "$1" "$2"; }

# What the files hold after one run: old, whole, or partial.
outcome() {
  local kind=$1
  if same TMXUSE.DAT OLD.USE && same EXPORT.TXT OLD.EXP && same LPT1 OLD.LPT; then
    echo old
    return
  fi
  case $kind in
    lpt1)
      same TMXUSE.DAT WHOLE.USE && same EXPORT.TXT WHOLE.EXP &&
        same LPT1 WHOLE_AFTER.LPT && { echo whole; return; } ;;
    screen)
      same TMXUSE.DAT WHOLE.USE && same EXPORT.TXT WHOLE.EXP &&
        same LPT1 OLD.LPT && { echo whole; return; } ;;
    detail)
      same TMXUSE.DAT OLD.USE && same EXPORT.TXT OLD.EXP &&
        same LPT1 WHOLE_AFTER.DET && { echo whole; return; } ;;
  esac
  echo partial
}

# The program under strace: the tracer's child.
traced_pid() {
  local tracer i pid
  tracer=$(tmx_pid)
  for ((i = 0; i < TMX_TIMEOUT * 20; i++)); do
    pid=$(pgrep -P "$tracer" | head -n 1)
    [ -n "$pid" ] && { echo "$pid"; return 0; }
    sleep 0.05
  done
  fail "no traced process"
}

signals=(TERM INT HUP)
numbers=(15 2 1)
kinds=(lpt1 screen detail)
old=0 whole=0 partial=0
declare -A partial_of=([lpt1]=0 [screen]=0 [detail]=0)
for ((t = 0; t < TRIALS; t++)); do
  cp OLD.USE TMXUSE.DAT
  cp OLD.EXP EXPORT.TXT
  cp OLD.LPT LPT1
  s=$((RANDOM % 3))
  kind=${kinds[$((t % 3))]}
  delay_ms=$((RANDOM % 1100))
  tmx_restart "${TRACE[@]}" "$BIN"
  tmx_menu
  pid=$(traced_pid)
  case $kind in
    lpt1 | screen)
      tmx_keys r
      tmx_wait_text 2 1 "SCREEN  1-LPT1  2-LPT2"
      if [ "$kind" = lpt1 ]; then tmx_keys 1; else tmx_keys s; fi
      tmx_wait_text 1 2 "START DATE" ;;
    detail)
      tmx_keys d
      tmx_wait_text 1 72 " DETAIL"
      tmx_keys Home
      tmx_wait_text 2 1 "SCREEN  1-LPT1  2-LPT2"
      tmx_keys 1
      tmx_wait_text 1 1 "PRINTING DETAIL..." ;;
  esac
  sleep "$(printf '0.%03d' "$delay_ms")"
  kill -"${signals[$s]}" "$pid"
  expect_eq "$(tmx_wait_exit)" "$((128 + ${numbers[$s]}))" \
    "status after SIG${signals[$s]} ($kind, ${delay_ms} ms, seed $seed)"
  expect_eq "$(_tmux display -p -t tmx '#{alternate_on}')" "0" "alternate screen left"
  left=$(ls -A | grep -E '\.tmp-' || true)
  [ -z "$left" ] || fail "files left behind: $left"
  got=$(outcome "$kind")
  case $got in
    old) old=$((old + 1)) ;;
    whole) whole=$((whole + 1)) ;;
    *)
      partial=$((partial + 1))
      partial_of[$kind]=$((partial_of[$kind] + 1))
      echo "partial: SIG${signals[$s]} after ${delay_ms} ms of a $kind run" >&2 ;;
  esac
done
echo "signals during runs: $partial of $TRIALS partial (LPT1 ${partial_of[lpt1]}," \
  "screen ${partial_of[screen]}, detail ${partial_of[detail]}), $old old," \
  "$whole whole (seed $seed)"
[ "$partial" -eq 0 ] || fail "$partial of $TRIALS runs left partial results (seed $seed)"
[ "$old" -gt 0 ] || fail "no signal landed inside a run (seed $seed)"
