#!/usr/bin/env bash
# The shell hooks for real: bash and zsh run interactively in tmux with the
# snippet of `tmxlog init` in their rc files; what is typed at their prompts
# must arrive in the log, with a switch-on for the boot from the first
# shell only. zsh's own history file is then imported and must give the
# same records as its hook.
. "$(dirname "$0")/lib.sh"
tmxlog_installed
export LC_ALL=C.UTF-8
# The boot's minute as /proc/stat says it now; on a virtual machine btime
# drifts by seconds, so tmxlog may read it across a minute boundary.
boot_stamp() {
  date -d "@$(awk '$1 == "btime" { print $2 }' /proc/stat)" +%y%m%d%H%M
}

check_shell() {  # SHELL
  local sh=$1 log=$TMX_DIR/$1.LOG
  local day_before day_after
  day_before=$(date +%y%m%d%H%M)
  local boot_before boot_after first
  boot_before=$(boot_stamp)
  start_hooked_shell "$sh" "$log"
  wait_lines "$log" 1
  boot_after=$(boot_stamp)
  first=$(log_lines "$log" | head -1)
  [ "$first" = "$boot_before" ] || [ "$first" = "$boot_after" ] ||
    fail "expected '$boot_before' or '$boot_after', got '$first' ($sh: switch-on at the boot)"
  type_line 'echo one'
  wait_lines "$log" 2
  type_line 'sleep 2'
  wait_lines "$log" 3
  type_line 'false'
  # Each line's logger runs in the background: the next line waits for it,
  # so the records come in the order typed.
  wait_lines "$log" 4
  type_line 'echo "status=$?" > status.txt'
  wait_lines "$log" 5
  expect_eq "$(cat "$TMX_DIR/status.txt")" "status=1" "$sh: the hook keeps \$?"
  type_line "echo 'Çafé ∑'"
  wait_lines "$log" 6
  type_line 'for i in 1 2'
  type_line 'do echo $i'
  type_line 'done'
  wait_lines "$log" 7
  type_line exit
  tmx_wait_exit > /dev/null
  # A second shell in the same boot adds no switch-on.
  start_hooked_shell "$sh" "$log"
  type_line 'echo two'
  wait_lines "$log" 8
  sleep 0.5
  day_after=$(date +%y%m%d%H%M)

  local multi
  [ "$sh" = bash ] && multi='for i in 1 2; do echo $i; done' || multi='for i in 1 2 do echo $i done'
  # The double quotes go in as single ones, which the report's reader
  # does not take as the start of a quoted item.
  local want=("echo one" "sleep 2" "false" "echo 'status=\$?' > status.txt"
    "echo '"$'\x80'"af"$'\x82'" ?'" "$multi" "echo two")
  mapfile -t lines < <(log_lines "$log")
  expect_eq "${#lines[@]}" 8 "$sh: records"
  local i stamp
  for ((i = 1; i < 8; i++)); do
    stamp=${lines[i]:0:10}
    [[ $stamp > $day_before || $stamp == "$day_before" ]] && [[ $stamp < $day_after || $stamp == "$day_after" ]] ||
      fail "$sh: record $i stamped $stamp, not between $day_before and $day_after"
    expect_eq "${lines[i]:16:2}" "  " "$sh: blanks of record $i"
    expect_eq "${lines[i]:18}" "${want[i - 1]}" "$sh: command of record $i"
  done
  case ${lines[2]:10:6} in 000002 | 000003) ;; *) fail "$sh: sleep 2 took ${lines[2]:10:6}" ;; esac
  expect_eq "${lines[1]:10:6}" 000000 "$sh: echo took no time"
}

# Lines the shell keeps out of its history are not logged, and do not make
# the line before them logged again. SHELL LOG RC-LINES, then the lines to
# type; the log must then hold exactly the lines of the array "want", in
# any order.
check_hidden() {
  local sh=$1 log=$2 rc=$3 line home_suffix=-hidden
  shift 3
  rm -f "$log" "$TMX_DIR/home-$sh-hidden/.${sh}_history"
  start_hooked_shell "$sh" "$log" "$rc"
  wait_lines "$log" 1
  for line in "$@"; do type_line "$line"; done
  wait_lines "$log" $((${#want[@]} + 1))
  sleep 1  # time for a record that should not come
  mapfile -t lines < <(log_lines "$log" | tail -n +2)
  # The background loggers may finish in another order than typed: the
  # records are compared sorted, each as often as it was logged.
  local got=() l
  for l in "${lines[@]}"; do got+=("${l:18}"); done
  expect_eq "$(printf '%s\n' "${got[@]}" | sort)" "$(printf '%s\n' "${want[@]}" | sort)" "$sh with $rc"
  type_line exit
  tmx_wait_exit > /dev/null
  # The history the shell wrote at its exit, when the case names it.
  if [ -n "${want_history+set}" ]; then
    expect_eq "$(grep -v '^#' "$TMX_DIR/home-$sh-hidden/.${sh}_history" |
      sed -E 's/^: [0-9]+:[0-9]+;//' | grep -vx exit)" \
      "$(printf '%s\n' "${want_history[@]}")" "$sh history with $rc"
    unset want_history
  fi
}

# A log that cannot be written (a read-only home, here a log whose folder is
# a file, which fails for root too): the shell says so on its terminal, at
# a prompt, once however many records fail.
check_failure() {  # SHELL
  local sh=$1 home_suffix=-failing prompt_anywhere=1 i said
  : > "$TMX_DIR/not-a-folder"
  start_hooked_shell "$sh" "$TMX_DIR/not-a-folder/ACTIVITY.LOG"
  count_said() { _tmux capture-pane -p -t tmx | grep -c '^tmxlog: not logged: '; }
  for ((i = 0; i < TMX_TIMEOUT * 4; i++)); do
    type_line true
    sleep 0.25
    [ "$(count_said)" -ge 1 ] && break
  done
  said=$(_tmux capture-pane -p -t tmx | grep -A1 '^tmxlog: not logged: ' | tr -d '\n')
  case $said in
  *"not-a-folder/ACTIVITY.LOG: Not a directory (said once for this shell)"*) ;;
  *) fail "$sh: the failed record was not said: $(_tmux capture-pane -p -t tmx)" ;;
  esac
  for i in 1 2 3 4; do type_line "echo more $i"; sleep 0.2; done
  _tmux send-keys -t tmx C-l
  type_line 'echo done'
  sleep 0.5
  expect_eq "$(count_said)" 0 "$sh: failures said again after the first"
  type_line exit
  tmx_wait_exit > /dev/null
}

check_shell bash
check_failure bash
want=("echo a" "echo b" "echo c")
check_hidden bash "$TMX_DIR/hide1.LOG" 'HISTCONTROL=ignorespace' \
  'echo a' ' echo secret' 'echo b' '  echo secret too' 'echo c'
check_hidden bash "$TMX_DIR/hide2.LOG" "HISTCONTROL=ignoreboth HISTIGNORE='ls*'" \
  'echo a' ' echo secret' 'ls -l' 'echo b' 'echo c'
# Under ignoredups alone a line left out of the history was a repeat of the
# last one: it ran, so it is logged.
want=("echo a" "echo a" "echo b" "echo c")
check_hidden bash "$TMX_DIR/hide3.LOG" 'HISTCONTROL=ignoredups' 'echo a' 'echo a' 'echo b' 'echo c'
# erasedups moves a repeated line to the end: the count of entries stays.
want=("echo a" "echo b" "echo a" "echo c")
check_hidden bash "$TMX_DIR/hide6.LOG" 'HISTCONTROL=erasedups' 'echo a' 'echo b' 'echo a' 'echo c'

# Repeats that bash keeps out of its history ran all the same, and are
# logged, also where a leading blank hides a line: Debian's stock ~/.bashrc
# (HISTCONTROL=ignoreboth). The history itself still follows the rules.
stock_rc='HISTCONTROL=ignoreboth HISTSIZE=1000 HISTFILESIZE=2000; shopt -s histappend'
[ -r /etc/skel/.bashrc ] && stock_rc=". /etc/skel/.bashrc; PS1='\$ '"
want=("sleep 2" "sleep 2" "sleep 2" "echo b")
want_history=("sleep 2" "echo b")
check_hidden bash "$TMX_DIR/hide7.LOG" "$stock_rc" \
  'sleep 2' 'sleep 2' ' secret' 'sleep 2' ' secret' 'echo b'
for l in "${lines[@]}"; do
  [ "${l:18}" = "sleep 2" ] || continue
  case ${l:10:6} in 000002 | 000003) ;; *) fail "a sleep 2 logged as ${l:10:6}" ;; esac
done
# The terminal closes while the last line's logger waits for the log's lock
# (held here): the record is written all the same once the lock is free.
hup_log=$TMX_DIR/hup.LOG
start_hooked_shell bash "$hup_log" "$stock_rc"
wait_lines "$hup_log" 1
exec 9>> "$hup_log"
flock 9
type_line 'echo last'
tmx_wait_text 2 1 'last'
sleep 0.5
_tmux kill-server
sleep 0.5
flock -u 9
exec 9>&-
wait_lines "$hup_log" 2
expect_eq "$(log_lines "$hup_log" | tail -1 | cut -c19-)" "echo last" "the record of the last line"

want=("echo a" "echo b" "echo a" "echo a" "echo c")
want_history=("echo b" "echo a" "echo c")
check_hidden bash "$TMX_DIR/hide8.LOG" 'HISTCONTROL=ignorespace:erasedups' \
  'echo a' 'echo b' 'echo a' ' echo secret' 'echo a' 'echo c'
want=("echo a" "echo a" "echo b")
want_history=("echo a" "echo b")
check_hidden bash "$TMX_DIR/hide9.LOG" "HISTCONTROL=ignoredups HISTIGNORE='ls*'" \
  'echo a' 'ls' 'echo a' 'echo b'

if ! command -v zsh > /dev/null; then
  echo "ok (skipped: zsh is not installed; bash passed)"
  exit 0
fi
check_shell zsh
check_failure zsh
want=("echo a" "echo b" "echo c")
check_hidden zsh "$TMX_DIR/hide4.LOG" 'setopt hist_ignore_space hist_no_store' \
  'echo a' ' echo secret' 'echo b' 'history' 'fc -l' 'echo c'
# A repeat that zsh keeps out of its history ran, and is logged.
want=("sleep 2" "sleep 2" "sleep 2" "echo b")
want_history=("sleep 2" "echo b")
check_hidden zsh "$TMX_DIR/hide10.LOG" 'setopt hist_ignore_dups hist_ignore_space' \
  'sleep 2' 'sleep 2' ' secret' 'sleep 2' ' secret' 'echo b'
# Without the option a leading blank is only a blank.
want=("echo a" "echo visible")
check_hidden zsh "$TMX_DIR/hide5.LOG" 'unsetopt hist_ignore_space' 'echo a' ' echo visible'

# zsh wrote its history itself; imported, it gives what the hook logged.
hist=$TMX_DIR/home-zsh/.zsh_history
out=$("$TMXLOG" import zsh-history "$hist" --log "$TMX_DIR/IMPORT.LOG") || fail "import failed"
case $out in *"records added to $TMX_DIR/IMPORT.LOG"*) ;; *) fail "import said '$out'" ;; esac
mapfile -t hooked < <(log_lines "$TMX_DIR/zsh.LOG" | tail -n +2)
mapfile -t imported < <(log_lines "$TMX_DIR/IMPORT.LOG" | grep -av '  exit$')
expect_eq "${#imported[@]}" "${#hooked[@]}" "imported records"
for ((i = 0; i < ${#hooked[@]}; i++)); do
  expect_eq "${imported[i]:0:10}${imported[i]:16}" "${hooked[i]:0:10}${hooked[i]:16}" "imported record $i"
  a=$((10#${imported[i]:14:2})) b=$((10#${hooked[i]:14:2}))
  [ $((a - b)) -le 1 ] && [ $((b - a)) -le 1 ] || fail "elapsed ${imported[i]:10:6} against ${hooked[i]:10:6}"
done
echo "ok"
