#!/usr/bin/env bash
# The real binary on a configuration it cannot read: a directory, a link to
# /dev/zero (no end to read to), a FIFO with no writer. The program starts
# (no abort, no hang), says why at the start, refuses to save over it, and
# ends normally with the terminal given back.
. "$(dirname "$0")/lib.sh"
BIN=$1

for kind in directory zero fifo; do
  rm -rf "$TMX_DIR/TMXREPT.CFG"
  case $kind in
    directory) mkdir "$TMX_DIR/TMXREPT.CFG" ;;
    zero) ln -s /dev/zero "$TMX_DIR/TMXREPT.CFG" ;;
    fifo) mkfifo "$TMX_DIR/TMXREPT.CFG" ;;
  esac
  tmx_restart "$BIN"
  tmx_wait_text 11 1 "FILE TMXREPT.CFG IS NOT A REGULAR FILE; SETTINGS WILL NOT BE SAVED"
  tmx_menu
  tmx_keys S
  tmx_wait_text 1 72 "SETTINGS"
  tmx_keys Escape
  tmx_wait_text 1 1 "SETTINGS NOT SAVED: FILE TMXREPT.CFG IS NOT A REGULAR FILE"
  tmx_keys Space
  tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
  tmx_quit
  case $kind in
    directory) [ -d "$TMX_DIR/TMXREPT.CFG" ] ;;
    zero) [ -L "$TMX_DIR/TMXREPT.CFG" ] ;;
    fifo) [ -p "$TMX_DIR/TMXREPT.CFG" ] ;;
  esac || fail "$kind: the configuration was replaced"
  # The terminal is the shell's again: not raw, not on the alternate screen.
  tmx_wait_text 1 1 "TMX:Report has ended."
done
echo "ok"
