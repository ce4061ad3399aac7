#!/usr/bin/env bash
# REPORT on the demo data in a real terminal: to the screen with its pauses,
# then to LPT1, which is a file in the current directory.
. "$(dirname "$0")/lib.sh"
BIN=$1

tmx_demo
tmx_start "$BIN" DEMO
tmx_menu
tmx_keys r
tmx_wait_text 2 1 "SCREEN  1-LPT1  2-LPT2"
tmx_wait_text 1 72 " REPORT"
tmx_keys Enter
# The scan screen: progress box, categories, and the wait over it.
tmx_wait_text 4 50 "◄ PRESS ANY KEY TO CONTINUE ►"
tmx_wait_text 1 1 "║START DATE│ END DATE │ CURRENT  │ DAY │    BITS PROCESSED    │ REMAIN'G  CON  ║"
tmx_wait_text 2 1 "║ 11-23-26 │ 12-20-26 │ 12-19-26 │ 26  │"
tmx_wait_text 2 59 "100%│ 0000:00"
tmx_wait_text 6 1 "║EDITING        │"
tmx_wait_text 5 1 "║*NO CATEGORY*  │"
expect_eq "$(tmx_colour 6 2)" "97;40" "category name bright"
expect_eq "$(tmx_colour 6 1)" "37;40" "frame normal"
tmx_keys x
tmx_wait_text 3 1 "                LOG FILE NAME: DEMO.LOG"
tmx_wait_text 3 50 "◄ PRESS ANY KEY TO CONTINUE ►"
tmx_wait_text 7 1 "            TOTAL DAYS IN USE: 26"
tmx_keys x
# The daily usage list pauses after every 21 lines.
tmx_wait_text 1 1 "    SWITCHED ON:       SWITCHED OFF:    DURATION  IN-USE    IDLE TIME"
tmx_wait_text 25 50 "◄ PRESS ANY KEY TO CONTINUE ►"
tmx_wait_text 21 1 "  "
tmx_keys x
# The next page holds only its lines: the prompt of the pause is gone from
# among them, and they are in the normal colour.
for ((i = 0; i < TMX_TIMEOUT * 20; i++)); do
  [ "$(tmx_row 1 | cut -c1-17)" != "    SWITCHED ON: " ] && break
  sleep 0.05
done
tmx_wait_text 25 50 "◄ PRESS ANY KEY TO CONTINUE ►"
for ((row = 1; row <= 24; row++)); do
  case $(tmx_row "$row") in *CONTINUE* | *PRESS*) fail "row $row keeps the prompt" ;; esac
done
for ((row = 1; row <= 24; row++)); do
  expect_eq "$(tmx_colour "$row" 70)" "37;40" "row $row, column 70 normal"
done
pages=1
for ((i = 0; i < 10; i++)); do
  line=$(tmx_row 2)
  [ "${line:0:28}" = "SETTINGS  REPORT  DETAIL  CA" ] && break
  tmx_wait_text 25 50 "◄ PRESS ANY KEY TO CONTINUE ►"
  tmx_keys x
  pages=$((pages + 1))
  sleep 0.2
done
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
[ "$pages" -ge 2 ] || fail "the usage list did not pause ($pages pages)"
expect_eq "$(head -c 12 "$TMX_DIR/DEMO.CSV")" "Time:HHHH:MM" "export written"

# To the printer: no waits, the output lands in the file LPT1.
tmx_keys r
tmx_wait_text 2 1 "SCREEN  1-LPT1  2-LPT2"
tmx_keys 1
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
grep -q "^          TMX:Report v1.3"$'\r'"$" "$TMX_DIR/LPT1" || fail "LPT1 has no header"
grep -q "TOTAL DAYS IN USE: 26 " "$TMX_DIR/LPT1" || fail "LPT1 has no summary"
[ "$(grep -c $'^\f\r$' "$TMX_DIR/LPT1")" = 2 ] || fail "LPT1 form feeds"
tmx_quit
echo "ok"
