#!/usr/bin/env bash
# F1 in a real terminal: the panel of the screen's keys over the screen, and
# the screen as it was after the next key.
. "$(dirname "$0")/lib.sh"
BIN=$1

tmx_start "$BIN"
tmx_menu
before=$(tmx_row 12)
tmx_keys F1
tmx_wait_text 9 20 "KEYS"
tmx_wait_text 10 19 "Left, Right     move along the menu"
tmx_keys Space
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
expect_eq "$(tmx_row 12)" "$before" "row 12 after the panel"

# A form: its own keys, and the key that closes the panel types nothing.
tmx_keys s
tmx_wait_text 1 72 "SETTINGS"
tmx_keys F1
tmx_wait_text 13 11 "Esc              saves the settings and leaves"
tmx_keys x
tmx_wait_text 12 10 "An empty LOG FILE means"
case "$(tmx_row 5)" in
  *LOG\ FILE:\ x*) fail "the key that closed the panel was typed" ;;
esac
tmx_keys Escape
tmx_wait_text 2 1 "SETTINGS  REPORT"
tmx_quit
echo "ok"
