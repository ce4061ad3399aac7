#!/usr/bin/env bash
# A short run to a printer waits for no key, yet the terminal must see it:
# REPORT to LPT1 on the demo data sends the scan screen with its final
# figures before the main menu returns, and DETAIL to LPT1 sends "PRINTING
# DETAIL...". The final screen cannot show this (the main menu is back by
# then), so the bytes the program writes to the terminal are captured and
# played into a second pane.
. "$(dirname "$0")/lib.sh"
BIN=$1

# The stream up to the first redraw of the main menu, which follows the run.
until_main_menu() {
  perl -0777 -ne '
    my $at = index($_, "SETTINGS");
    print substr($_, 0, $at < 0 ? length : $at);' "$1"
}

# Plays the stream into a fresh 80x25 pane and prints that pane.
replayed() {
  _tmux kill-session -t replay 2>/dev/null
  _tmux new-session -d -s replay -x 80 -y 25 "cat '$1'; exec sleep 600" ||
    fail "replay pane did not start"
  sleep 0.3
  _tmux capture-pane -p -t replay
}

tmx_demo
# Without the daily usage list the screen run ends after two waits.
sed -i '12s/^Yes/No/' "$TMX_DIR/DEMO.CFG"
tmx_start "$BIN" DEMO
tmx_menu

# The figures the scan screen ends with, from a run to the screen.
tmx_keys r
tmx_wait_text 2 1 "SCREEN  1-LPT1  2-LPT2"
tmx_keys Enter
tmx_wait_text 4 50 "◄ PRESS ANY KEY TO CONTINUE ►"
tmx_wait_text 2 59 "100%│ 0000:00"
expected=$(_tmux capture-pane -p -t tmx)
tmx_keys x
tmx_wait_text 3 50 "◄ PRESS ANY KEY TO CONTINUE ►"
tmx_keys x
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"

# The same run to LPT1, with the terminal's input captured from the
# destination menu on.
tmx_keys r
tmx_wait_text 2 1 "SCREEN  1-LPT1  2-LPT2"
_tmux pipe-pane -O -t tmx "cat > '$TMX_DIR/.report-stream'"
sleep 0.2
tmx_keys 1
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
sleep 0.2
_tmux pipe-pane -t tmx
grep -q "TOTAL DAYS IN USE: 26 " "$TMX_DIR/LPT1" || fail "LPT1 has no summary"
until_main_menu "$TMX_DIR/.report-stream" > "$TMX_DIR/.report-cut"
[ -s "$TMX_DIR/.report-cut" ] || fail "nothing reached the terminal before the main menu"
shown=$(replayed "$TMX_DIR/.report-cut")
# Rows 5 to 25: every category's name, time, percentage and last command.
expect_eq "$(sed -n 5,25p <<< "$shown")" "$(sed -n 5,25p <<< "$expected")" \
  "the category rows as the scan ended"
# Row 2 from the current date on: day count, bytes read, 100%, time left.
expect_eq "$(sed -n 2p <<< "$shown" | cut -c 24-)" "$(sed -n 2p <<< "$expected" | cut -c 24-)" \
  "the progress figures as the scan ended"
[[ $(sed -n 5p <<< "$shown") == *"%"* ]] || fail "no percentages in the replay"

# DETAIL, Home, 1: the line shown while the listings print.
tmx_keys d
tmx_wait_text 1 72 " DETAIL"
tmx_keys Home
tmx_wait_text 2 1 "SCREEN  1-LPT1  2-LPT2"
_tmux pipe-pane -O -t tmx "cat > '$TMX_DIR/.detail-stream'"
sleep 0.2
tmx_keys 1
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
sleep 0.2
_tmux pipe-pane -t tmx
[ -s "$TMX_DIR/LPT1" ] || fail "LPT1 is empty"
grep -q "Looking for: " "$TMX_DIR/LPT1" || fail "LPT1 has no listing"
# The main menu's redraw begins on the same row, so the text is looked for
# in the stream itself.
until_main_menu "$TMX_DIR/.detail-stream" > "$TMX_DIR/.detail-cut"
grep -qF "PRINTING DETAIL..." "$TMX_DIR/.detail-cut" ||
  fail "PRINTING DETAIL... did not reach the terminal before the main menu"
tmx_quit
echo "ok"
