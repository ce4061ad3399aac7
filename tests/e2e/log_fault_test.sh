#!/usr/bin/env bash
# The real binary on a log it cannot read: REPORT, DETAIL and PURGE on a log
# that is a FIFO with no writer (a blocking open would hang for good) and on
# one that is a directory each say why in one line, and the main menu comes
# back.
. "$(dirname "$0")/lib.sh"
BIN=$1

{ printf 'T.LOG\r\n01-01-90\r\n12-31-91\r\n'
  for ((i = 4; i <= 650; i++)); do
    if [ "$i" = 551 ]; then printf 'WP\r\n'; else printf '\r\n'; fi
  done; } > "$TMX_DIR/TMXREPT.CFG"

for kind in fifo directory; do
  rm -rf "$TMX_DIR/T.LOG"
  case $kind in
    fifo) mkfifo "$TMX_DIR/T.LOG"; why="FILE T.LOG IS NOT A REGULAR FILE" ;;
    directory) mkdir "$TMX_DIR/T.LOG"; why="FILE T.LOG CANNOT BE OPENED: IS A DIRECTORY" ;;
  esac
  tmx_restart "$BIN"
  tmx_menu
  tmx_keys R
  tmx_wait_text 1 72 " REPORT"
  tmx_keys S
  tmx_wait_text 1 1 "$why"
  tmx_keys Space
  tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
  tmx_keys D
  tmx_wait_text 1 72 " DETAIL"
  tmx_keys Home
  tmx_wait_text 1 72 " REPORT"
  tmx_keys S
  tmx_wait_text 1 1 "$why"
  tmx_keys Space
  tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
  tmx_keys P
  tmx_wait_text 1 1 "» REMOVE ALL LOG RECORDS BEFORE WHAT DATE? «"
  tmx_keys 010191 Enter
  tmx_wait_text 1 1 "» MOVE THE PURGED RECORDS TO WHAT FILE? «"
  tmx_keys OLD.LOG Enter
  tmx_wait_text 4 1 "LOG $why"
  tmx_keys Space
  tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
  [ -e "$TMX_DIR/OLD.LOG" ] && fail "$kind: a purge file was made"
  tmx_quit
done
echo "ok"
