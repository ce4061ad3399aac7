#!/usr/bin/env bash
# A Linux user's first hour: a log named as typed (lower case, ~/), a long
# name written into the configuration by hand, tmxlog's own log found when
# LOG FILE is empty, an 80x24 window, a terminal without UTF-8 or colour,
# and the demo's figures after a look at every category.
. "$(dirname "$0")/lib.sh"
BIN=$1
PROMPT="◄ PRESS ANY KEY TO CONTINUE ►"

# REPORT to the screen; prints the scan screen's category rows (names,
# totals, percentages, last command lines) and the summary's figures, then
# goes through the daily usage list back to the main menu.
report_figures() {
  tmx_keys r
  tmx_wait_text 2 1 "SCREEN  1-LPT1  2-LPT2"
  tmx_keys Enter
  tmx_wait_text 4 50 "$PROMPT"
  local row
  for ((row = 5; row <= 25; row++)); do tmx_row "$row"; done
  tmx_keys x
  tmx_wait_text 3 50 "$PROMPT"
  # The summary's figures, wherever a long log name has pushed them.
  for ((row = 1; row <= 25; row++)); do tmx_row "$row"; done |
    grep -E "DATE:|IN USE:|WATTAGE:|CONSUMPTION:|HOUR:|COST:"
  local i line
  for ((i = 0; i < 20; i++)); do
    tmx_keys x
    sleep 0.2
    line=$(tmx_row 2)
    [ "${line:0:28}" = "SETTINGS  REPORT  DETAIL  CA" ] && return 0
  done
  fail "the report did not end"
}

expect_same() {
  [ "$1" = "$2" ] || fail "$3: figures differ:
$(diff <(echo "$2") <(echo "$1"))"
}

# The demo's figures as the demo's configuration gives them.
tmx_demo
tmx_start "$BIN" DEMO
tmx_menu
demo=$(report_figures)
case $demo in *"EDITING        │0015:41│ 16%"*) ;; *) fail "demo figures: $demo" ;; esac

# Every category opened and left with Esc: the figures stay.
tmx_keys c
tmx_wait_text 1 72 "CATEGORY"
for ((k = 1; k <= 20; k++)); do
  tmx_keys Enter
  tmx_wait_text 4 1 "CATEGORY: #$k"
  tmx_keys Escape
  tmx_wait_text 1 1 "» SELECT A CATEGORY THEN PRESS [ENTER] «"
  tmx_keys Down
done
tmx_keys Escape
tmx_wait_text 1 72 "  MAIN"
expect_same "$(report_figures)" "$demo" "after Esc on every category"

# A lower-case path typed into LOG FILE, with ~/ for the home directory.
mkdir -p "$HOME/logs"
mv "$TMX_DIR/DEMO.LOG" "$HOME/logs/demo-1.log"
tmx_keys s
tmx_wait_text 1 72 "SETTINGS"
tmx_keys '~/logs/demo-1.log' Escape
tmx_wait_text 1 72 "  MAIN"
expect_eq "$(head -n 1 "$TMX_DIR/DEMO.CFG" | tr -d '\r')" "~/logs/demo-1.log" "LOG FILE as typed"
expect_same "$(report_figures)" "$demo" "log named ~/logs/demo-1.log"
tmx_quit

# A name longer than the field, written into the configuration by hand,
# survives a visit to SETTINGS that does not type into it.
long=$HOME/logs/a-directory-with-a-long-name/of-the-activity-log/demo.log
mkdir -p "${long%/*}"
mv "$HOME/logs/demo-1.log" "$long"
{ printf '%s\r\n' "$long"; tail -n +2 "$TMX_DIR/DEMO.CFG"; } > "$TMX_DIR/LONG.CFG"
tmx_restart "$BIN" LONG
tmx_menu
tmx_keys s
tmx_wait_text 5 32 "${long:0:40}"
expect_eq "$(tmx_row 5)" "                     LOG FILE: ${long:0:40}" "the field shows 40 characters"
tmx_keys Down Down Down Down Down Down Down Down Down Down Down Down Escape
tmx_wait_text 1 72 "  MAIN"
expect_eq "$(head -n 1 "$TMX_DIR/LONG.CFG" | tr -d '\r')" "$long" "long name kept"
expect_same "$(report_figures)" "$demo" "long log name"
tmx_quit

# An empty LOG FILE reads tmxlog's log: under $XDG_DATA_HOME when that is
# set, and the settings screen names it.
mkdir -p "$TMX_DIR/xdg/tmxlog"
mv "$long" "$TMX_DIR/xdg/tmxlog/ACTIVITY.LOG"
{ printf '\r\n'; tail -n +2 "$TMX_DIR/DEMO.CFG"; } > "$TMX_DIR/EMPTY.CFG"
tmx_restart env XDG_DATA_HOME="$TMX_DIR/xdg" "$BIN" EMPTY
tmx_menu
tmx_keys s
tmx_wait_text 12 10 "An empty LOG FILE means the log tmxlog keeps:"
tmx_wait_text 13 10 "$TMX_DIR/xdg/tmxlog/ACTIVITY.LOG"
tmx_keys Escape
tmx_wait_text 1 72 "  MAIN"
expect_same "$(report_figures)" "$demo" "tmxlog's log under XDG_DATA_HOME"
tmx_quit

# ... and ~/.local/share/tmxlog/ACTIVITY.LOG otherwise, as tmxlog writes it:
# a new user with no configuration at all is told to set the dates, sets
# them on the form and sees the shell's activity.
if [ -x "${TMXLOG-}" ]; then
  "$TMXLOG" on || fail "tmxlog on"
  "$TMXLOG" run --start "$(($(date +%s) - 300))" --elapsed 150 -- vim notes.txt ||
    fail "tmxlog run"
  rm -f "$TMX_DIR/TMXREPT.CFG"
  tmx_restart "$BIN"
  tmx_menu
  tmx_keys r Enter
  tmx_wait_text 1 1 "NO ENDING DATE IS SET, SO THE RANGE HOLDS NO DAY (SEE SETTINGS)."
  tmx_wait_text 4 50 "$PROMPT"
  tmx_keys x
  tmx_wait_text 1 72 "  MAIN"
  tmx_keys s
  tmx_wait_text 13 10 "$HOME/.local/share/tmxlog/ACTIVITY.LOG"
  tmx_keys Down 010180 Down 123179 Escape
  tmx_wait_text 1 72 "  MAIN"
  tmx_keys r Enter
  tmx_wait_text 4 50 "$PROMPT"
  tmx_wait_text 5 1 "║*NO CATEGORY*  │0000:02│100%│VIM NOTES.TXT"
  tmx_keys x
  name="                LOG FILE NAME: $HOME/.local/share/tmxlog/ACTIVITY.LOG"
  tmx_wait_text 3 1 "${name:0:49}"  # the prompt stands from column 50
  tmx_keys x
  tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
  tmx_quit
fi

# The terminal's output from the program's first byte on: the program
# starts a moment after the pane, once the pane is being recorded.
start_recorded() {
  rm -f "$TMX_DIR/.stream"
  tmx_restart bash -c 'sleep 0.5; exec "$@"' tmxreport "$@"
  _tmux pipe-pane -o -t tmx "cat >> '$TMX_DIR/.stream'"
}

# Started in an 80x24 window: the terminal is asked once for 80x25, and the
# request to enlarge the window stands until it is that big.
TMX_ROWS=24 start_recorded "$BIN"
tmx_wait_text 1 1 "Please make this window at least 80x25 (it is 80x24)."
expect_eq "$(grep -c $'\e\\[8;25;80t' "$TMX_DIR/.stream")" "1" "asked once for 80x25"
_tmux resize-window -t tmx -x 80 -y 25
tmx_menu
tmx_quit

# Outside a UTF-8 locale only ASCII is sent; with NO_COLOR no colour, the
# highlight in reverse video.
walk() {
  tmx_wait_text 25 1 "$PROMPT"
  tmx_keys Space
  tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
  tmx_keys s
  tmx_wait_text 1 72 "SETTINGS"
  tmx_keys Escape
  tmx_wait_text 1 72 "  MAIN"
  tmx_keys c
  tmx_wait_text 1 72 "CATEGORY"
  tmx_keys Escape
  tmx_wait_text 1 72 "  MAIN"
  report_figures > /dev/null
  tmx_quit
}
tmx_demo  # the demo as it comes, LOG FILE DEMO.LOG
start_recorded env LANG=C "$BIN" DEMO
tmx_wait_text 1 1 "+===="
PROMPT="< PRESS ANY KEY TO CONTINUE >"
walk
PROMPT="◄ PRESS ANY KEY TO CONTINUE ►"
perl -ne 'exit 1 if /[\x80-\xff]/' "$TMX_DIR/.stream" || fail "LANG=C: bytes beyond ASCII were sent"
grep -q "SWITCHED" "$TMX_DIR/.stream" || fail "LANG=C: the recording is incomplete"

start_recorded env NO_COLOR=1 "$BIN" DEMO
walk
perl -ne 'while (/\e\[([0-9;]*)m/g) { for (split /;/, $1) { exit 1 if ($_ >= 30 && $_ <= 49) || ($_ >= 90 && $_ <= 107) } }' \
  "$TMX_DIR/.stream" || fail "NO_COLOR: a colour was sent"
grep -q $'\e\\[0;7m' "$TMX_DIR/.stream" || fail "NO_COLOR: no reverse video"

# TERM=dumb in a terminal: said as what it is, not as no terminal at all.
tmx_restart env TERM=dumb "$BIN"
expect_eq "$(tmx_wait_exit)" "2" "TERM=dumb status"
case $(tmx_row 1) in
  "tmxreport: TERM=dumb names a terminal that cannot draw the screen: set TERM"*) ;;
  *) fail "TERM=dumb: $(tmx_row 1)" ;;
esac
tmx_restart env -u TERM "$BIN"
expect_eq "$(tmx_wait_exit)" "2" "TERM unset status"
case $(tmx_row 1) in
  "tmxreport: TERM is not set, so the screen cannot be drawn: set TERM"*) ;;
  *) fail "TERM unset: $(tmx_row 1)" ;;
esac
echo "ok"
