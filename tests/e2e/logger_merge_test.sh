#!/usr/bin/env bash
# Merge-import against other writers and against kills: `tmxlog run`
# appending while imports rewrite the log loses nothing, and an import
# killed with SIGKILL at any moment leaves the whole old or the whole new
# log. Also --dry-run, and inputs that are not files to import.
set -u
TMXLOG=${TMXLOG-}
[ -x "$TMXLOG" ] || { echo "ok (skipped: no tmxlog binary)"; exit 0; }
dir=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$dir"' EXIT
export TZ=UTC HOME=$dir/home
mkdir -p "$HOME"
cd "$dir"
fail() { echo "FAIL: $*" >&2; exit 1; }

# A bash history of N commands from START, one every 30 s, named NAME.
history_file() {  # FILE START N NAME
  awk -v s="$2" -v n="$3" -v name="$4" \
    'BEGIN { for (i = 0; i < n; i++) printf "#%d\n%s %d\n", s + i * 30, name, i }' > "$1"
}

# --- concurrent appends during imports -----------------------------------
# Four writers append 60 records each while five imports of 20000 entries
# each merge into the same log.
for i in 1 2 3 4 5; do history_file "h$i" $((1773562320 + i * 7)) 20000 "import$i"; done
"$TMXLOG" on --log L
writer() {
  local w=$1 n
  for ((n = 0; n < 60; n++)); do
    "$TMXLOG" run --start $((1773562320 + n * 60)) --elapsed 1 --log L -- "writer $w record $n" || echo "writer $w failed" >> errors
  done
}
for w in 1 2 3 4; do writer "$w" & done
for i in 1 2 3 4 5; do
  "$TMXLOG" import bash --file "h$i" --log L > /dev/null || fail "import $i failed"
done
wait
[ ! -s errors ] || fail "$(cat errors)"
for w in 1 2 3 4; do
  got=$(grep -ac "  writer $w record" L)
  [ "$got" = 60 ] || fail "writer $w: $got of 60 records in the log"
done
for i in 1 2 3 4 5; do
  got=$(grep -ac "  import$i " L)
  [ "$got" = 20000 ] || fail "import $i: $got of 20000 records in the log"
done
[ "$(wc -l < L)" = $((1 + 240 + 100000)) ] || fail "the log has $(wc -l < L) lines"
# Every line whole: stamp, elapsed, two blanks, command; CR LF at the end.
bad=$(grep -avcE $'^[0-9]{16}  (writer|import)[0-9 a-z]+\r$|^[0-9]{10}\r$' L)
[ "$bad" = 0 ] || fail "$bad damaged lines in the log"
ls L.merge-* > /dev/null 2>&1 && fail "a merge file was left behind"

# --- SIGKILL during an import --------------------------------------------
# The log before and after a clean import; every killed import must leave
# one of the two, and the next import finishes the job.
history_file big 1773000000 150000 "killed"
head -c 200000 L > OLD.LOG
cp OLD.LOG NEW.LOG
t0=$(date +%s%N)
"$TMXLOG" import bash --file big --log NEW.LOG > /dev/null || fail "clean import failed"
clean_ms=$((($(date +%s%N) - t0) / 1000000))
cmp -s OLD.LOG NEW.LOG && fail "the import changed nothing"
olds=0 news=0
for ((trial = 0; trial < 20; trial++)); do
  cp OLD.LOG K.LOG
  "$TMXLOG" import bash --file big --log K.LOG > /dev/null &
  pid=$!
  # Spread from the very start to a little past the end of a clean import.
  sleep "$(awk -v ms=$clean_ms -v t=$trial -v r=$RANDOM 'BEGIN { printf "%.3f", ms * (t + r / 32768) * 1.2 / 20 / 1000 }')"
  kill -9 "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
  if cmp -s K.LOG OLD.LOG; then
    olds=$((olds + 1))
  elif cmp -s K.LOG NEW.LOG; then
    news=$((news + 1))
  else
    fail "trial $trial: the log is neither the old nor the new one ($(wc -c < K.LOG) bytes)"
  fi
  "$TMXLOG" import bash --file big --log K.LOG > /dev/null || fail "import after the kill failed"
  cmp -s K.LOG NEW.LOG || fail "trial $trial: the import after the kill gave another log"
  ls K.LOG.merge-* > /dev/null 2>&1 && fail "trial $trial: the killed import's file was not removed"
done
echo "killed imports: $olds left the old log, $news the new one"

# --- a killed import's copy goes at the next start of tmxlog ----------------
# Killed while it writes its copy of the log, the import leaves the copy;
# whatever tmxlog writes the log next removes it, its process being gone.
left=0
for ((trial = 0; trial < 5; trial++)); do
  cp OLD.LOG C.LOG
  "$TMXLOG" import bash --file big --log C.LOG > /dev/null &
  pid=$!
  for ((i = 0; i < 2000; i++)); do
    compgen -G "C.LOG.merge-*" > /dev/null && break
    sleep 0.001
  done
  kill -9 "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
  compgen -G "C.LOG.merge-*" > /dev/null || continue
  left=$((left + 1))
  "$TMXLOG" on --log C.LOG || fail "tmxlog on after the kill failed"
  compgen -G "C.LOG.merge-*" > /dev/null && fail "trial $trial: the killed import's copy was kept"
done
[ "$left" -gt 0 ] || fail "no killed import left a copy to remove"
echo "killed imports' copies: $left left, all removed by the next tmxlog"

# --- --dry-run -------------------------------------------------------------
cp OLD.LOG D.LOG
out=$("$TMXLOG" import bash --file big --log D.LOG --dry-run) || fail "dry run failed"
[[ $out == *"150000 records would be added to D.LOG, 0 skipped as already in the log"* ]] ||
  fail "dry run said: $out"
cmp -s D.LOG OLD.LOG || fail "the dry run wrote the log"

# --- inputs that are not files to import -----------------------------------
mkfifo fifo
printf '{"buckets": 1' > notexport.json
printf 'SQLite format 3\0 but no more' > bad.db
cases=(
  "import bash --file .|. is a directory"
  "import fish --file /dev/zero|/dev/zero is a device"
  "import zsh-history fifo|fifo is a FIFO"
  "import zsh-history .|. is a directory"
  "import zsh-history /dev/zero|/dev/zero is a device"
  "import acct /dev/zero|/dev/zero is a device"
  "import activitywatch notexport.json|notexport.json line 1: not JSON"
  "import atuin --db bad.db|bad.db: not an atuin database"
  "import journal --directory missing|missing: No such file or directory"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args says <<< "$c"
  cp OLD.LOG B.LOG
  # shellcheck disable=SC2086
  timeout 10 "$TMXLOG" $args --log B.LOG > out 2> err
  status=$?
  [ "$status" = 1 ] || fail "tmxlog $args: status $status ($(cat err))"
  [ "$(wc -l < err)" = 1 ] && grep -qF "$says" err || fail "tmxlog $args said: $(cat err)"
  cmp -s B.LOG OLD.LOG || fail "tmxlog $args changed the log"
done

# A journal directory the user may not read: one line, status 1. As root
# (CI), tmxlog is run as nobody for it.
mkdir -p pub/closed && chmod 755 pub && chmod 700 pub/closed
as_user=()
if [ "$(id -u)" = 0 ]; then
  command -v setpriv > /dev/null && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
if [ "$(id -u)" != 0 ] || [ ${#as_user[@]} -gt 0 ]; then
  cp "$TMXLOG" pub/tmxlog && chmod 755 pub/tmxlog
  chmod 755 "$dir"
  "${as_user[@]}" "$dir/pub/tmxlog" import journal --directory "$dir/pub/closed" --log "$dir/pub/P.LOG" 2> err
  status=$?
  [ "$status" = 1 ] && [ "$(wc -l < err)" = 1 ] && grep -q "closed: Permission denied" err ||
    fail "journal directory without permission: status $status, $(cat err)"
  [ ! -e pub/P.LOG ] || fail "the refused import made a log"
fi

# A history with a 100 MB line is read in bounded memory: under a limit of
# the address space far below the line's size (not for a sanitizer build,
# which reserves terabytes of address space at start).
{ printf '#1773562320\n'; head -c 100000000 /dev/zero | tr '\0' x; printf '\n#1773562380\nls\n'; } > long
if ! ldd "$TMXLOG" 2> /dev/null | grep -q libasan; then
  ( ulimit -v 80000; exec "$TMXLOG" import bash --file long --log LONG.LOG ) > out 2> err ||
    fail "the 100 MB line: $(cat err)"
  [ "$(wc -l < LONG.LOG)" = 2 ] || fail "the 100 MB line gave: $(head -c 300 LONG.LOG)"
  grep -aq "  ls"$'\r'"$" LONG.LOG || fail "the entry after the long line is missing"
fi
echo "ok"
