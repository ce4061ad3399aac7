#!/usr/bin/env bash
# PURGE on the demo log in a real terminal, then DETAIL and REPORT showing
# only the records kept; the purged ones are in the archive file.
. "$(dirname "$0")/lib.sh"
BIN=$1

tmx_demo
before=$(wc -l < "$TMX_DIR/DEMO.LOG")
tmx_start "$BIN" DEMO
tmx_menu
tmx_keys p
tmx_wait_text 1 72 " PURGE"
tmx_wait_text 1 1 "» REMOVE ALL LOG RECORDS BEFORE WHAT DATE? «"
tmx_wait_text 2 1 "  -  -"
expect_eq "$(tmx_colour 2 1)" "30;47" "date field highlighted"

# Esc on the file goes back to the date; Esc there to the main menu.
tmx_keys 120126 Enter
tmx_wait_text 1 1 "» MOVE THE PURGED RECORDS TO WHAT FILE? «"
tmx_keys Escape
tmx_wait_text 1 1 "» REMOVE ALL LOG RECORDS BEFORE WHAT DATE? «"
tmx_wait_text 2 1 "12-01-26"
tmx_keys Escape
tmx_wait_text 1 72 "  MAIN"
[ -e "$TMX_DIR/TEMP.DAT" ] && fail "TEMP.DAT made before the purge"

tmx_keys p
tmx_wait_text 2 1 "12-01-26"
tmx_keys Enter
tmx_wait_text 1 1 "» MOVE THE PURGED RECORDS TO WHAT FILE? «"
tmx_keys archive.log Enter
tmx_wait_text 1 1 "MOVING ALL RECORDS BEFORE 12-01-26"
tmx_wait_text 2 1 "TO THE FILE archive.log"
tmx_wait_text 2 42 "10233/10233"
tmx_wait_text 2 59 "100%"
tmx_wait_text 25 1 "◄ PRESS ANY KEY TO CONTINUE ►"
tmx_keys x
tmx_wait_text 1 72 "  MAIN"

log=$TMX_DIR/DEMO.LOG
archive=$TMX_DIR/archive.log
[ -e "$TMX_DIR/TEMP.DAT" ] && fail "TEMP.DAT left behind"
kept=$(wc -l < "$log")
moved=$(wc -l < "$archive")
expect_eq "$((kept + moved))" "$before" "every line in one of the files"
[ "$moved" -gt 0 ] || fail "nothing purged"
expect_eq "$(cut -c1-6 "$archive" | awk '$1 >= 261201' | wc -l)" "0" "archive dates"
expect_eq "$(cut -c1-6 "$log" | awk '$1 < 261201' | wc -l)" "0" "log dates"
expect_eq "$(grep -c '[a-z]' "$log")" "0" "the new log is upper case"

# DETAIL lists only the kept records.
tmx_keys d
tmx_wait_text 1 72 " DETAIL"
tmx_keys Home
tmx_wait_text 2 1 "SCREEN  1-LPT1  2-LPT2"
tmx_keys 1
tmx_wait_text 1 72 "  MAIN"
first=$(grep -m1 '^[0-9][0-9]-' "$TMX_DIR/LPT1" | cut -c1-8)
expect_eq "$first" "12-01-26" "first date listed"
grep -q '^11-' "$TMX_DIR/LPT1" && fail "a purged record was listed"

# So does the usage report: its daily list starts on the cut-off day.
rm -f "$TMX_DIR/LPT1"
tmx_keys r
tmx_wait_text 2 1 "SCREEN  1-LPT1  2-LPT2"
tmx_keys 1
tmx_wait_text 1 72 "  MAIN"
grep -q '11/[0-9][0-9]/26 @' "$TMX_DIR/LPT1" && fail "the report shows purged days"
grep -q '12/01/26 @' "$TMX_DIR/LPT1" || fail "the report lacks the first kept day"

# A second purge offers the answers of the first; its archive is appended to.
tmx_keys p
tmx_wait_text 2 1 "12-01-26"
tmx_keys 120326 Enter
tmx_wait_text 2 1 "archive.log"
tmx_keys Enter
tmx_wait_text 25 1 "◄ PRESS ANY KEY TO CONTINUE ►"
tmx_keys x
tmx_wait_text 1 72 "  MAIN"
expect_eq "$(($(wc -l < "$log") + $(wc -l < "$archive")))" "$before" "nothing lost"
expect_eq "$(head -c 6 "$log")" "261203" "log starts on the new cut-off day"
tmx_quit
echo "ok"
