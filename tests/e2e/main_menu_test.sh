#!/usr/bin/env bash
# The title, the main menu and QUIT in a real terminal.
. "$(dirname "$0")/lib.sh"
BIN=$1

tmx_start "$BIN"
tmx_wait_text 2 1 "║ TMX:Report: TMXLog report program    V1.4 ║"
tmx_wait_text 1 1 "╔═══"
tmx_wait_text 25 1 "◄ PRESS ANY KEY TO CONTINUE ►"
tmx_keys Space
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
tmx_wait_text 1 72 "  MAIN"
tmx_wait_text 1 1 "» Set up program & REPORT settings «"
expect_eq "$(tmx_colour 2 1)" "30;47" "SETTINGS highlighted"
expect_eq "$(tmx_colour 2 11)" "97;40" "REPORT bright"
expect_eq "$(tmx_colour 3 1)" "37;40" "rule normal"

tmx_keys Left
tmx_wait_text 1 1 "» Leave program «"
expect_eq "$(tmx_colour 2 46)" "30;47" "QUIT highlighted after Left"

tmx_keys p
tmx_wait_text 1 1 "» REMOVE ALL LOG RECORDS BEFORE WHAT DATE? «"
tmx_keys Escape
tmx_wait_text 1 1 "» Purge old Log records «"
tmx_wait_text 2 1 "SETTINGS"

tmx_keys q
tmx_wait_text 1 72 "  QUIT"
tmx_wait_text 2 1 "NO  YES"
tmx_keys y
tmx_wait_text 11 1 "press [Enter]..."
tmx_keys "ignored text" Enter
status=$(tmx_wait_exit)
expect_eq "$status" "0" "exit status"
# The closing page stays visible after the program has ended.
tmx_wait_text 1 1 "TMX:Report has ended."
tmx_wait_text 3 1 "Goodbye."
echo "ok"
