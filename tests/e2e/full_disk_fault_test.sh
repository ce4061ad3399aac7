#!/usr/bin/env bash
# A real full disk: the program runs in a small tmpfs that is then filled.
# A report to the screen and to LPT1 (export file, "TMXUSE.DAT", printer
# file) and a settings save all run into ENOSPC: the program goes on, says
# in one line for each file that it was not written, the files from before
# stay whole, nothing half written is left, and the configuration file is
# the old one. Needs root and mount(8); skipped where
# a tmpfs cannot be mounted.
. "$(dirname "$0")/lib.sh"
BIN=$1

OLD_CFG=$(mktemp)
if ! mount -t tmpfs -o size=512k tmpfs "$TMX_DIR" 2>/dev/null; then
  echo "SKIP: cannot mount a tmpfs here"
  rm -f "$OLD_CFG"
  exit 0
fi
trap '_tmux kill-server 2>/dev/null; umount -l "$TMX_DIR"; rm -rf "$TMX_DIR" "$OLD_CFG"' EXIT

{ printf 'T.LOG\r\n03-01-91\r\n03-31-91\r\n150\r\n 60\r\n0.085\r\nT.CSV\r\nC\r\nD\r\nS\r\nM\r\nY\r\n'
  for ((i = 13; i <= 650; i++)); do printf '\r\n'; done; } > "$TMX_DIR/TMXREPT.CFG"
printf '9103150800\r\n9103150812000145  WP REPORT.DOC\r\n9103160805\r\n9103160810003000  LS -L\r\n' \
  > "$TMX_DIR/T.LOG"
printf 'OLD EXPORT\r\n' > "$TMX_DIR/T.CSV"
printf 'OLD USAGE\r\n' > "$TMX_DIR/TMXUSE.DAT"
printf 'EARLIER\r\n' > "$TMX_DIR/LPT1"
cp "$TMX_DIR/TMXREPT.CFG" "$OLD_CFG"

tmx_start "$BIN"
tmx_menu
# Everything that is left goes to one file.
cat /dev/zero > "$TMX_DIR/FILL" 2>/dev/null
[ "$(df -Pk "$TMX_DIR" | awk 'NR == 2 { print $4 }')" = 0 ] || fail "the tmpfs did not fill"

same_as_before() {
  expect_eq "$(cat "$TMX_DIR/T.CSV")" $'OLD EXPORT\r' "export file"
  expect_eq "$(cat "$TMX_DIR/TMXUSE.DAT")" $'OLD USAGE\r' "usage file"
  cmp -s "$TMX_DIR/TMXREPT.CFG" "$OLD_CFG" || fail "the configuration changed"
  local left
  left=$(ls -A "$TMX_DIR" | grep -E '\.tmp-' || true)
  [ -z "$left" ] || fail "files left behind: $left"
}

# To the screen: scan, summary and the (empty) usage list still come.
tmx_keys R
tmx_wait_text 1 72 " REPORT"
tmx_keys S
tmx_wait_text 4 50 "◄ PRESS ANY KEY TO CONTINUE ►"
tmx_keys Space
tmx_wait_text 8 1 "           TOTAL HOURS IN USE: 0000:31"
tmx_keys Space
tmx_wait_text 25 50 "◄ PRESS ANY KEY TO CONTINUE ►"
tmx_keys Space
tmx_wait_text 1 1 "USAGE FILE NOT WRITTEN: TMXUSE.DAT: NO SPACE LEFT ON DEVICE"
tmx_wait_text 2 1 "EXPORT NOT WRITTEN: T.CSV: NO SPACE LEFT ON DEVICE"
tmx_wait_text 25 1 "◄ PRESS ANY KEY TO CONTINUE ►"
tmx_keys Space
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
same_as_before

# To LPT1: the run goes back to the main menu; the printer file keeps what
# it had. (What the printer gets fits in the page its file already has.)
tmx_keys R
tmx_wait_text 1 72 " REPORT"
tmx_keys 1
tmx_wait_text 1 1 "USAGE FILE NOT WRITTEN: TMXUSE.DAT: NO SPACE LEFT ON DEVICE"
tmx_wait_text 2 1 "EXPORT NOT WRITTEN: T.CSV: NO SPACE LEFT ON DEVICE"
tmx_keys Space
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
expect_eq "$(head -n 1 "$TMX_DIR/LPT1")" $'EARLIER\r' "printer file"
same_as_before

# A settings save: the form is left, the old configuration stays.
tmx_keys S
tmx_wait_text 1 72 "SETTINGS"
tmx_keys NEW.LOG Escape
tmx_wait_text 1 1 "SETTINGS NOT SAVED: FILE TMXREPT.CFG: NO SPACE LEFT ON DEVICE"
tmx_keys Space
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
same_as_before

# With room again the next save writes the form's values.
rm "$TMX_DIR/FILL"
tmx_keys S
tmx_wait_text 1 72 "SETTINGS"
tmx_keys Escape
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
expect_eq "$(head -n 1 "$TMX_DIR/TMXREPT.CFG")" $'NEW.LOG\r' "configuration after the next save"
# One save of the run failed: the closing page does not claim they all
# succeeded.
tmx_keys Q
tmx_wait_text 2 1 "NO  YES"
tmx_keys y
tmx_wait_text 11 1 "press [Enter]..."
tmx_keys Enter
tmx_wait_text 1 1 "TMX:Report has ended. Your settings were NOT saved:"
tmx_wait_text 2 1 "FILE TMXREPT.CFG: NO SPACE LEFT ON DEVICE"
tmx_wait_exit >/dev/null
echo "ok"
