#!/usr/bin/env bash
# tmxlog in a log directory others may write (sticky, world-writable): what
# another user plants there under the log's name is never written through.
# A link of theirs would send the user's records, or an import's rewrite of
# the log, to any file of the user; a file of theirs, or one they may write,
# would take the user's commands to them. Each writer refuses in one line and
# touches nothing; the user's own link and own private file still work.
set -u
TMXLOG=${TMXLOG-}
[ -x "$TMXLOG" ] || { echo "ok (skipped: no tmxlog binary)"; exit 0; }
as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
if [ "$(id -u)" != 0 ] || ! command -v setpriv > /dev/null; then
  echo "ok (skipped: planting files as another user needs root and setpriv)"
  exit 0
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
export TZ=UTC
cd "$dir" || exit 1
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -m 1777 shared
printf 'export PATH=$PATH:~/bin\n' > bashrc
printf '#1773562320\nls -la\n#1773562420\nmake\n' > hist
"${as_other[@]}" true 2> /dev/null || { echo "ok (skipped: setpriv cannot run here)"; exit 0; }

# What is planted | the line the refusal ends with
plants=(
  "ln -s $dir/bashrc shared/LINK.LOG|LINK.LOG is a link of another user: nothing written"
  "ln -s $dir/made-by-link shared/DANGLING.LOG|DANGLING.LOG is a link of another user: nothing written"
  "umask 0; : > shared/THEIRS.LOG|THEIRS.LOG is not yours: nothing written"
)
writers=(
  "on --log shared/NAME"
  "on --boot --log shared/NAME"
  "run --start 1773562320 --elapsed 5 --log shared/NAME -- vi thesis.tex"
  "import bash --file hist --log shared/NAME"
)
for plant in "${plants[@]}"; do
  IFS='|' read -r how said <<< "$plant"
  name=${said%% *}
  "${as_other[@]}" sh -c "${how}" || fail "could not plant: $how"
  for w in "${writers[@]}"; do
    # shellcheck disable=SC2086
    "$TMXLOG" ${w//NAME/$name} > out 2> err && fail "tmxlog ${w//NAME/$name} wrote into $how"
    [ "$(wc -l < err)" = 1 ] && grep -qF "tmxlog: shared/$said" err ||
      fail "tmxlog ${w//NAME/$name} with $how: $(cat err)"
  done
done
[ "$(cat bashrc)" = 'export PATH=$PATH:~/bin' ] || fail "the link's target was written: $(cat -A bashrc)"
[ ! -e made-by-link ] || fail "a dangling link of another user made its file"
[ ! -s shared/THEIRS.LOG ] || fail "another user's log got the records: $(cat -A shared/THEIRS.LOG)"

# The user's own file that others may write, in the shared directory.
touch shared/OPEN.LOG && chmod 666 shared/OPEN.LOG
"$TMXLOG" run --start 1773562320 --elapsed 5 --log shared/OPEN.LOG -- ls 2> err &&
  fail "a log others may write was written"
grep -qx "tmxlog: shared/OPEN.LOG may be written by others: nothing written" err ||
  fail "a log others may write: $(cat err)"

# The user's own link and own new log are written as ever.
ln -s "$dir/mine.log" shared/MINE.LOG
"$TMXLOG" run --start 1773562320 --elapsed 5 --log shared/MINE.LOG -- ls 2> err ||
  fail "the user's own link was refused: $(cat err)"
"$TMXLOG" import bash --file hist --log shared/NEW.LOG 2> err > /dev/null ||
  fail "a new log in the shared directory was refused: $(cat err)"
[ "$(tr -d '\r' < mine.log)" = "2603150812000005  ls" ] || fail "own link: $(cat -A mine.log)"
[ "$(wc -l < shared/NEW.LOG)" = 2 ] || fail "new log: $(cat -A shared/NEW.LOG)"
echo ok
