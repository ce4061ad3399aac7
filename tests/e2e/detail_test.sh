#!/usr/bin/env bash
# DETAIL on the demo data in a real terminal: the search strings are edited
# and saved, listed on the screen with its pauses, then printed to LPT1.
. "$(dirname "$0")/lib.sh"
BIN=$1

# Waits until a row of the pane is exactly TEXT.
wait_anywhere() {
  local i
  for ((i = 0; i < TMX_TIMEOUT * 20; i++)); do
    _tmux capture-pane -p -t tmx | grep -qxF -- "$1" && return 0
    sleep 0.05
  done
  fail "'$1' not on the screen"
}

tmx_demo
tmx_start "$BIN" DEMO
tmx_menu
tmx_keys d
tmx_wait_text 1 72 " DETAIL"
tmx_wait_text 1 1 "» Type the command line to be detailed «"
tmx_wait_text 2 1 "use ↑↓ keys to select then press [ENTER] or PRESS [ESC] FOR MAIN MENU"
tmx_wait_text 4 4 "Print separate DETAILED REPORTS for each"
tmx_wait_text 5 4 "command line containing these characters:"
tmx_wait_text 20 39 "Press [Home] to begin printing"
tmx_wait_text 6 5 "VIM"
tmx_wait_text 7 5 "SSH"
expect_eq "$(tmx_colour 6 5)" "30;47" "first field highlighted"
expect_eq "$(tmx_colour 7 5)" "97;40" "other fields bright"

# Typed in lower case, stored upper case, saved on Esc.
tmx_keys Down Down tar Escape
tmx_wait_text 1 72 "  MAIN"
expect_eq "$(sed -n 553p "$TMX_DIR/DEMO.CFG" | tr -d '\r')" "TAR" "string 3 saved"

# PgDn leaves without storing.
tmx_keys d
tmx_wait_text 1 72 " DETAIL"
tmx_keys Down Down Down xyz PageDown
tmx_wait_text 1 72 "  MAIN"
expect_eq "$(sed -n 554p "$TMX_DIR/DEMO.CFG" | tr -d '\r')" "" "string 4 not saved"

# Home prints: to the screen, 18 record lines a page.
tmx_keys d
tmx_wait_text 1 72 " DETAIL"
tmx_keys Home
tmx_wait_text 2 1 "SCREEN  1-LPT1  2-LPT2"
tmx_keys Enter
tmx_wait_text 25 1 "◄ PRESS ANY KEY TO CONTINUE ►"
# The heading's first two lines have scrolled off the top.
expect_eq "$(tmx_row 1)" "   LOG FILE: DEMO.LOG"
expect_eq "$(tmx_row 2)" " START DATE: 11-23-26"
expect_eq "$(tmx_row 5)" "  DATE    TIME   ELAPSED   COMMAND LINE"
expect_eq "$(tmx_row 7)" "11-23-26  08:12  01:20:14  VIM SRC/MAIN.C"
expect_eq "$(tmx_row 10)" "          16:13  00:41:15  VIM SRC/MAIN.C"
# Each pause in turn: VIM's totals, SSH's totals (8 lines), TAR's first
# 18 lines, TAR's totals, then the main menu.
tmx_keys x
tmx_wait_text 4 1 "TOTAL NUMBER OF DAYS: 12   TOTAL ELAPSED TIME: 0006:42"
tmx_wait_text 25 1 "◄ PRESS ANY KEY TO CONTINUE ►"
tmx_keys x
wait_anywhere "TOTAL NUMBER OF DAYS: 8   TOTAL ELAPSED TIME: 0002:42"
expect_eq "$(tmx_row 1)" "Looking for: SSH"
tmx_wait_text 25 1 "◄ PRESS ANY KEY TO CONTINUE ►"
tmx_keys x
tmx_wait_text 24 1 "          11:23  00:00:18  TAR CZF BACKUP.TGZ DOCS"
tmx_wait_text 25 1 "◄ PRESS ANY KEY TO CONTINUE ►"
tmx_keys x
wait_anywhere "TOTAL NUMBER OF DAYS: 14   TOTAL ELAPSED TIME: 0004:23"
tmx_wait_text 25 1 "◄ PRESS ANY KEY TO CONTINUE ►"
tmx_keys x
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"

# To the printer: no pauses, three listings in LPT1.
tmx_keys d
tmx_wait_text 1 72 " DETAIL"
tmx_keys Home
tmx_wait_text 2 1 "SCREEN  1-LPT1  2-LPT2"
tmx_keys 1
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
lpt=$TMX_DIR/LPT1
expect_eq "$(grep -c '^Looking for: ' "$lpt")" "3" "listings"
grep -q $'^TOTAL NUMBER OF DAYS: 12   TOTAL ELAPSED TIME: 0006:42\r$' "$lpt" ||
  fail "VIM totals missing from LPT1"
grep -q $'^12-06-26  12:16  00:00:40  SSH BACKUP.EXAMPLE.ORG\r$' "$lpt" ||
  fail "an SSH line missing from LPT1"
tmx_quit
echo "ok"
