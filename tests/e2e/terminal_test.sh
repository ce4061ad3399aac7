#!/usr/bin/env bash
# How the program behaves towards its terminal: signals restore it and give
# the usual exit statuses; a window below 80x25 asks to be enlarged and the
# screen comes back whole when it is.
. "$(dirname "$0")/lib.sh"
BIN=$1

# Ctrl-C at the main menu: status 130, normal screen back (the alternate
# screen is gone, so the pane is empty again), cursor shown.
tmx_start "$BIN"
tmx_menu
tmx_keys C-c
expect_eq "$(tmx_wait_exit)" "130" "Ctrl-C status"
expect_eq "$(tmx_row 2)" "" "normal screen restored"
expect_eq "$(_tmux display -p -t tmx '#{cursor_flag}#{alternate_on}')" "10" "cursor shown, alternate screen left"

for sig in TERM:143 HUP:129; do
  tmx_restart "$BIN"
  tmx_menu
  pid=$(tmx_pid)
  [ -n "$pid" ] || fail "no process"
  kill -"${sig%%:*}" "$pid"
  expect_eq "$(tmx_wait_exit)" "${sig##*:}" "SIG${sig%%:*} status"
done

# An abort or a crash also gives the terminal back before the program ends.
for sig in ABRT SEGV; do
  tmx_restart "$BIN"
  tmx_menu
  pid=$(tmx_pid)
  [ -n "$pid" ] || fail "no process"
  kill -"$sig" "$pid"
  status=$(tmx_wait_exit)
  [ "$status" -ge 128 ] || [ "$status" = 1 ] || fail "SIG$sig: status $status"
  expect_eq "$(_tmux display -p -t tmx '#{cursor_flag}#{alternate_on}')" "10" \
    "SIG$sig: cursor shown, alternate screen left"
done

# Shrinking the window below 80x25 shows a request; growing it back
# redraws the screen as it was.
tmx_restart "$BIN"
tmx_menu
_tmux resize-window -t tmx -x 60 -y 20
tmx_wait_text 1 1 "Please make this window at least 80x25"
_tmux resize-window -t tmx -x 80 -y 25
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
tmx_wait_text 1 72 "  MAIN"
tmx_keys Right
tmx_wait_text 1 1 "» Print or display REPORTS «"
echo "ok"
