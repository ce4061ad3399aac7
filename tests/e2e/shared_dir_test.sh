#!/usr/bin/env bash
# A folder others may write (sticky and world-writable, as /tmp is), where a
# second user (nobody, by setpriv) plants files: a printer file, TMXUSE.DAT,
# an export or a log of their own, links to the user's files, a link to a
# file still to be made. tmxreport refuses each in one line and leaves every
# file as it was, while the user's own files there are used as before.
# (tmxlog's writers: logger_shared_dir_test.sh.)
. "$(dirname "$0")/lib.sh"
BIN=$1
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: acting as a second user (setpriv) needs root"
  exit 0
fi
if ! id nobody > /dev/null 2>&1 || ! command -v setpriv > /dev/null; then
  echo "SKIP: no user nobody or no setpriv"
  exit 0
fi
other() { setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "$@"; }

chmod 0711 "$TMX_DIR"  # nobody may pass through to the shared folder
SHARED=$TMX_DIR/shared
mkdir "$SHARED"
chmod 1777 "$SHARED"
cd "$SHARED" || fail "no shared folder"
PRIVATE=$HOME/private.txt
printf 'MINE\n' > "$PRIVATE"

printf '9103150800\r\n9103150812000145  WP REPORT.DOC\r\n9103151000001500  WP X\r\n9103160805\r\n' > T.LOG
{ printf 'T.LOG\r\n03-01-91\r\n03-31-91\r\n150\r\n60\r\n0.10\r\nEXPORT.TXT\r\nC\r\nD\r\nS\r\nM\r\nY\r\n'
  for ((i = 13; i <= 650; i++)); do
    case $i in
      26) printf 'WORDPROC\r\n' ;; 27) printf 'WP\r\n' ;; 551) printf 'WP\r\n' ;;
      *) printf '\r\n' ;;
    esac
  done; } > TMXREPT.CFG
"$BIN" --report --to OWN.TXT || fail "a report on the user's own files failed"
[ -s OWN.TXT ] || fail "nothing printed"

used=0 cases=0 changed=0
# refused WHAT EXPECTED-STATUS EXPECTED-LINE COMMAND...: runs the command,
# which must end with that status and that line on stderr.
refused() {
  local what=$1 status=$2 line=$3 got err
  shift 3
  cases=$((cases + 1))
  err=$("$@" 2>&1 > /dev/null)
  got=$?
  if [ "$got" != "$status" ] || ! grep -qxF -- "$line" <<< "$err"; then
    used=$((used + 1))
    echo "used: $what (status $got): $err" >&2
  fi
}
# unchanged FILE TEXT: the file still holds exactly TEXT.
unchanged() {
  [ "$(cat "$1" 2>/dev/null)" = "$2" ] || { changed=$((changed + 1)); echo "changed: $1" >&2; }
}

# Files of the other user, writable by all: the printer file, TMXUSE.DAT,
# the export, a --to file, the log.
rm -f TMXUSE.DAT EXPORT.TXT
for f in LPT1 TMXUSE.DAT EXPORT.TXT THEIRS.TXT THEIR.LOG; do
  other sh -c "printf 'THEIRS' > $f && chmod 666 $f"
done
refused "another user's LPT1" 1 \
  "tmxreport: PRINTER OUTPUT NOT WRITTEN: LPT1 IS NOT YOURS" "$BIN" --detail
refused "another user's --to file" 1 \
  "tmxreport: PRINTER OUTPUT NOT WRITTEN: THEIRS.TXT IS NOT YOURS" \
  "$BIN" --report --to THEIRS.TXT
refused "another user's TMXUSE.DAT" 1 \
  "tmxreport: USAGE FILE NOT WRITTEN: TMXUSE.DAT IS NOT YOURS" \
  "$BIN" --report --to OWN.TXT
refused "another user's export" 1 \
  "tmxreport: EXPORT NOT WRITTEN: EXPORT.TXT IS NOT YOURS" \
  "$BIN" --report --to OWN.TXT
for f in LPT1 TMXUSE.DAT EXPORT.TXT THEIRS.TXT; do unchanged "$f" THEIRS; done
sed -i '1s/.*/THEIR.LOG\r/' TMXREPT.CFG
refused "another user's log" 1 "tmxreport: FILE THEIR.LOG IS NOT YOURS" \
  "$BIN" --report --to OWN.TXT
sed -i '1s/.*/T.LOG\r/' TMXREPT.CFG
rm -f TMXUSE.DAT EXPORT.TXT

# The user's own file, but writable by all, in the shared folder.
cp T.LOG OPEN.LOG
chmod 666 OPEN.LOG
sed -i '1s/.*/OPEN.LOG\r/' TMXREPT.CFG
refused "a log others may write" 1 \
  "tmxreport: FILE OPEN.LOG MAY BE WRITTEN BY OTHERS" "$BIN" --report --to OWN.TXT
sed -i '1s/.*/T.LOG\r/' TMXREPT.CFG

# Links the other user planted: to the user's private file, and to a file
# of the user's still to be made.
other ln -s "$PRIVATE" LPT2
other ln -s "$HOME/made-by-a-link.txt" DANGLING.TXT
refused "a planted LPT2" 1 \
  "tmxreport: PRINTER OUTPUT NOT WRITTEN: LPT2 IS A LINK OF ANOTHER USER" \
  "$BIN" --detail --to LPT2
refused "a planted link to no file" 1 \
  "tmxreport: PRINTER OUTPUT NOT WRITTEN: DANGLING.TXT IS A LINK OF ANOTHER USER" \
  "$BIN" --report --to DANGLING.TXT
ln -s "$HOME/mine-by-a-link.txt" MINE.TXT
refused "the user's own link to no file" 1 \
  "tmxreport: PRINTER OUTPUT NOT WRITTEN: MINE.TXT IS A LINK TO NO FILE" \
  "$BIN" --detail --to MINE.TXT
unchanged "$PRIVATE" MINE
for f in made-by-a-link.txt mine-by-a-link.txt; do
  [ ! -e "$HOME/$f" ] || { changed=$((changed + 1)); echo "made: $f" >&2; }
done

rm LPT1
"$BIN" --report || fail "the user's own LPT1 refused"

echo "planted or foreign files used: $used of $cases cases; files changed or made: $changed"
[ "$used" -eq 0 ] && [ "$changed" -eq 0 ] || fail "planted or foreign files were used"
