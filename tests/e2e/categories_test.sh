#!/usr/bin/env bash
# CATEGORIES in a real terminal: a category with two match strings is saved
# and shown again after the program is started anew in the same directory.
. "$(dirname "$0")/lib.sh"
BIN=$1

tmx_start "$BIN"
tmx_menu
tmx_keys c
tmx_wait_text 1 72 "CATEGORY"
tmx_wait_text 2 1 "use ↑↓ keys to select then press [ENTER] or PRESS [ESC] FOR MAIN MENU"
tmx_wait_text 1 1 "» SELECT A CATEGORY THEN PRESS [ENTER] «"
tmx_wait_text 23 1 "20"
expect_eq "$(tmx_colour 4 30)" "30;47" "category 1 highlighted"
tmx_keys Down Down Down Enter
tmx_wait_text 4 1 "CATEGORY: #4"
tmx_wait_text 5 39 "What words or characters in the logged"
tmx_wait_text 6 39 "COMMAND LINE would indicate this category?"
tmx_wait_text 1 1 "» Type the name of this category «"
tmx_keys 'Spreadsheets' Enter 'calc' Enter 'sc.exe'
tmx_wait_text 8 43 "SC.EXE"
tmx_keys Escape
tmx_wait_text 7 1 "4 SPREADSHEETS"
expect_eq "$(tmx_colour 7 1)" "30;47" "list reopened on category 4"

# Changes left with PgDn are dropped and the main menu comes back.
tmx_keys Enter
tmx_wait_text 4 1 "CATEGORY: #4"
tmx_keys 'other' PageDown
tmx_wait_text 1 72 "  MAIN"
tmx_quit
tmx_restart "$BIN"
tmx_menu
tmx_keys c
tmx_wait_text 7 1 "4 SPREADSHEETS"
tmx_keys 4
tmx_wait_text 4 15 "SPREADSHEETS"
# capture-pane drops trailing blanks, so whole rows show nothing follows.
expect_eq "$(tmx_row 4)" "CATEGORY: #4  SPREADSHEETS"
expect_eq "$(tmx_row 7)" "                                          CALC"
expect_eq "$(tmx_row 8)" "                                          SC.EXE"
expect_eq "$(tmx_row 9)" ""
tmx_keys Escape
tmx_wait_text 7 1 "4 SPREADSHEETS"
tmx_keys Escape
tmx_wait_text 1 72 "  MAIN"
echo "ok"
