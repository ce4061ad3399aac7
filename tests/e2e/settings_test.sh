#!/usr/bin/env bash
# SETTINGS in a real terminal: what is typed is saved and shown again after
# the program is started anew in the same directory.
. "$(dirname "$0")/lib.sh"
BIN=$1

tmx_start "$BIN"
tmx_menu
tmx_keys s
tmx_wait_text 1 72 "SETTINGS"
tmx_wait_text 1 1 "» What is the name of the Log file to be analyzed? «"
tmx_wait_text 2 1 "Press the arrow keys to move the cursor. Press [ESC] when done"
tmx_wait_text 5 22 "LOG FILE:"
tmx_wait_text 24 11 "MAKE USAGE REPORT?:"
tmx_wait_text 14 10 "The variables below are used"
expect_eq "$(tmx_colour 5 22)" "37;40" "label normal"
expect_eq "$(tmx_colour 5 32)" "30;47" "log file field highlighted"
expect_eq "$(tmx_colour 14 10)" "97;40" "explanation bright"

tmx_keys '~/logs/Activity_1.log' Down 0 1 0 1 9 1 Down 1 2 3 1 9 1
tmx_wait_text 7 32 "12-31-91"
tmx_wait_text 1 1 "» End with what date? «"
tmx_keys Down 6 5 Down
tmx_wait_text 9 32 " 65"
tmx_keys Down Down Down t
tmx_wait_text 18 32 "Tabs"
tmx_keys Escape
tmx_wait_text 1 72 "  MAIN"
expect_eq "$(head -n 4 "$TMX_DIR/TMXREPT.CFG" | tr '\r\n' '|~')" \
  '~/logs/Activity_1.log|~01-01-91|~12-31-91|~ 65|~' "slots saved"
expect_eq "$(wc -l < "$TMX_DIR/TMXREPT.CFG")" "650" "lines saved"

tmx_quit
tmx_restart "$BIN"
tmx_menu
tmx_keys s
tmx_wait_text 5 32 "~/logs/Activity_1.log"
# capture-pane drops trailing blanks, so a whole row shows nothing follows.
expect_eq "$(tmx_row 5)" "                     LOG FILE: ~/logs/Activity_1.log"
expect_eq "$(tmx_row 6)" "                STARTING DATE: 01-01-91"
expect_eq "$(tmx_row 7)" "                  ENDING DATE: 12-31-91"
expect_eq "$(tmx_row 9)" "        PC POWER SUPPLY WATTS:  65"
expect_eq "$(tmx_row 18)" "             FIELD DELIMITERS: Tabs"
tmx_keys Escape
tmx_wait_text 1 72 "  MAIN"
echo "ok"
