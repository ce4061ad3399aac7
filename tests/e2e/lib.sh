# End-to-end harness: runs the real binary in tmux at 80x25 in a fresh
# temporary directory. Source it from a *_test.sh script:
#   . "$(dirname "$0")/lib.sh"
#   tmx_start "$BIN" [args...]     start in a new directory ($TMX_DIR), in a
#                                  window of 80 x ${TMX_ROWS:-25}
#   tmx_keys q y Enter             tmux send-keys (key names or literal text)
#   tmx_wait_text ROW COL TEXT     wait until TEXT stands at ROW, COL (1-based)
#   tmx_colour ROW COL             prints "fg;bg" of that cell (SGR numbers)
#   tmx_wait_exit                  waits for the program to end; prints status
#   tmx_row ROW                    prints a row of the pane
#   tmx_pid                        prints the program's process id
#   tmx_demo                       copies the demo log and configuration in
#   tmx_quit                       QUIT, YES, Enter; checks exit status 0
#   tmx_restart "$BIN" [args...]   starts the program again in $TMX_DIR
#   tmx_menu                       waits for the main menu after the title
# For long runs (the kill and signal tests):
#   tmx_years_log FILE FIRST LAST  a log of the years FIRST to LAST (90-99)
#   tmx_years_config FILE LAST-DATE [SLOT TEXT]...  a configuration for it
# For tmxlog's shell hooks:
#   tmxlog_installed               TMXLOG becomes a copy in $TMX_DIR/bin;
#                                  without a tmxlog the test is skipped
#   start_hooked_shell SHELL LOG [RC LINES]  bash or zsh with the hook
#   type_line TEXT                 types TEXT and Enter
#   log_lines LOG                  the log's lines without their CR
#   wait_lines LOG N               waits until the log has N lines
# Every wait fails the test (exit 1, with a screen dump) after $TMX_TIMEOUT s.
set -u
TMX_TIMEOUT=${TMX_TIMEOUT:-10}
TMX_SOCK="tmxe2e-$$-$RANDOM"
TMX_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tmxe2e.XXXXXX")
unset TMUX
# A home of its own: "~/" and tmxlog's default log (an empty LOG FILE) must
# never reach the real one.
mkdir -p "$TMX_DIR/home"
export HOME="$TMX_DIR/home"
unset XDG_DATA_HOME
# The screen is sent as UTF-8 only in a UTF-8 locale (C.UTF-8 is always
# there on Debian).
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE NO_COLOR

_tmux() { tmux -L "$TMX_SOCK" "$@"; }

_tmx_cleanup() {
  _tmux kill-server 2>/dev/null
  rm -rf "$TMX_DIR"
}
trap _tmx_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  _tmux capture-pane -p -t tmx 2>/dev/null | cat -n >&2
  exit 1
}

tmx_start() {
  # The command goes into a small script, so no shell on the way expands
  # what the inner one must see ($? above all).
  {
    printf 'cd %q || exit 1\n' "$TMX_DIR"
    printf '%q' "$1"
    shift
    local a
    for a in "$@"; do printf ' %q' "$a"; done
    # The pane is kept alive after the program ends, so what it left on
    # the screen can be read where it stands.
    printf '\necho $? > %q\nexec sleep 600\n' "$TMX_DIR/.exit-status"
  } > "$TMX_DIR/.run"
  # A tmux server can fail to come up on a busy machine; a second try does.
  local try
  for try in 1 2 3; do
    _tmux -f /dev/null new-session -d -s tmx -x 80 -y "${TMX_ROWS:-25}" "bash '$TMX_DIR/.run'" && return 0
    sleep 0.5
  done
  fail "tmux did not start"
}

tmx_keys() { _tmux send-keys -t tmx "$@"; }

# The program's process id: the child of the pane's shell (other tests may
# run the same binary at the same time).
tmx_pid() { pgrep -P "$(_tmux display -p -t tmx '#{pane_pid}')" | head -n 1; }

tmx_row() { _tmux capture-pane -p -t tmx | sed -n "${1}p"; }

tmx_wait_text() {
  local row=$1 col=$2 text=$3 i
  for ((i = 0; i < TMX_TIMEOUT * 20; i++)); do
    local line
    line=$(tmx_row "$row")
    [ "${line:$((col - 1)):${#text}}" = "$text" ] && return 0
    sleep 0.05
  done
  fail "'$text' not at row $row, column $col"
}

# capture-pane -e carries colours from one line into the next, so the lines
# before the wanted one are walked too.
tmx_colour() {
  _tmux capture-pane -e -p -t tmx | perl -CS -e '
    my ($row, $col) = @ARGV; my ($fg, $bg) = (39, 49); my $r = 0;
    while (my $line = <STDIN>) {
      $r++; chomp $line; my $c = 0;
      while (length $line) {
        if ($line =~ s/^\e\[([0-9;]*)m//) {
          for my $p (split /;/, ($1 eq "" ? "0" : $1)) {
            if ($p == 0) { ($fg, $bg) = (39, 49) }
            elsif (($p >= 30 && $p <= 37) || ($p >= 90 && $p <= 97) || $p == 39) { $fg = $p }
            elsif (($p >= 40 && $p <= 47) || $p == 49) { $bg = $p }
          }
        } elsif ($line =~ s/^\e[^a-zA-Z]*[a-zA-Z]//) {
        } else {
          $line =~ s/^.//s; $c++;
          if ($r == $row && $c == $col) { print "$fg;$bg\n"; exit 0 }
        }
      }
      if ($r == $row) { print "$fg;$bg\n"; exit 0 }
    }' "$1" "$2"
}

tmx_wait_exit() {
  local i
  for ((i = 0; i < TMX_TIMEOUT * 20; i++)); do
    if [ -s "$TMX_DIR/.exit-status" ]; then
      cat "$TMX_DIR/.exit-status"
      return 0
    fi
    sleep 0.05
  done
  fail "the program did not end"
}

tmx_demo() {
  cp "${TMX_SOURCE_DIR:?}/examples/DEMO.LOG" "${TMX_SOURCE_DIR}/examples/DEMO.CFG" "$TMX_DIR/"
}

tmx_menu() {
  tmx_wait_text 25 1 "◄ PRESS ANY KEY TO CONTINUE ►"
  tmx_keys Space
  tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
}

tmx_quit() {
  tmx_keys q
  tmx_wait_text 2 1 "NO  YES"
  tmx_keys y
  tmx_wait_text 11 1 "press [Enter]..."
  tmx_keys Enter
  expect_eq "$(tmx_wait_exit)" "0" "exit status"
}

# A fresh server on a socket of its own: a new session started on the socket
# of a server just killed can meet that server on its way out.
tmx_restart() {
  _tmux kill-server 2>/dev/null
  _tmx_restarts=$((${_tmx_restarts:-0} + 1))
  TMX_SOCK="${TMX_SOCK%-r*}-r$_tmx_restarts"
  rm -f "$TMX_DIR/.exit-status"
  tmx_start "$@"
}

expect_eq() {
  [ "$1" = "$2" ] || fail "expected '$2', got '$1'${3:+ ($3)}"
}

# ---- Long runs --------------------------------------------------------------

# Every day of the years (28 a month) a switch-on at 08:00 and 100 runs of
# "WP REPORTn.DOC" from 08:00 to 17:45: 2.2 MB a year.
tmx_years_log() {  # FILE FIRST LAST (two digits)
  perl -e '
    my ($first, $last) = @ARGV;
    my $pad = "X" x 30;
    for my $y ($first .. $last) { for my $m (1 .. 12) { for my $d (1 .. 28) {
      my $date = sprintf("%02d%02d%02d", $y, $m, $d);
      print "${date}0800\r\n";
      for my $h (8 .. 17) { for my $k (0 .. 9) {
        printf "%s%02d%02d000137  WP REPORT%d.DOC %s\r\n", $date, $h, $k * 5, $k, $pad;
      } }
    } } }' "$2" "$3" > "$1"
}

# The configuration of such a log, T.LOG, from 01-01-90 to LAST-DATE: the
# export EXPORT.TXT, category 1 WORDPROC by "WP", and TEXT in each SLOT
# named (the detail strings are 551 on).
tmx_years_config() {  # FILE LAST-DATE [SLOT TEXT]...
  local file=$1 last=$2 i
  shift 2
  local -A text=([14]=WORDPROC [15]=WP)
  while [ $# -ge 2 ]; do text[$1]=$2; shift 2; done
  { printf 'T.LOG\r\n01-01-90\r\n%s\r\n\r\n\r\n\r\nEXPORT.TXT\r\nC\r\nD\r\nS\r\nM\r\nY\r\n' "$last"
    for ((i = 13; i <= 650; i++)); do printf '%s\r\n' "${text[$i]-}"; done; } > "$file"
}

# ---- tmxlog's shell hooks ---------------------------------------------------

# The hook is made by an installed copy: init refuses the build's own.
tmxlog_installed() {
  TMXLOG=${TMXLOG-}
  [ -x "$TMXLOG" ] || { echo "ok (skipped: no tmxlog binary)"; exit 0; }
  mkdir -p "$TMX_DIR/bin"
  cp "$TMXLOG" "$TMX_DIR/bin/tmxlog"
  TMXLOG=$TMX_DIR/bin/tmxlog
}

log_lines() { tr -d '\r' < "$1"; }

wait_lines() {  # LOG N: until the log has N lines
  local i
  for ((i = 0; i < TMX_TIMEOUT * 20; i++)); do
    [ -f "$1" ] && [ "$(wc -l < "$1")" -ge "$2" ] && return 0
    sleep 0.05
  done
  fail "$1 has fewer than $2 lines: $(cat -A "$1" 2>/dev/null)"
}

type_line() { tmx_keys -l "$1"; tmx_keys Enter; }

# The first prompt: on row 1, or, with prompt_anywhere set (a shell whose
# records fail may say so first), on any row.
_wait_prompt() {  # CHAR
  [ -n "${prompt_anywhere-}" ] || { tmx_wait_text 1 1 "$1"; return; }
  local i
  for ((i = 0; i < TMX_TIMEOUT * 20; i++)); do
    _tmux capture-pane -p -t tmx | grep -q "^$1" && return 0
    sleep 0.05
  done
  fail "no prompt '$1': $(_tmux capture-pane -p -t tmx)"
}

# bash or zsh, interactive in a fresh tmux session, with the snippet of
# `tmxlog init` writing to LOG in its rc file after the RC LINES, and its
# home in $TMX_DIR/home-SHELL${home_suffix}; back at its first prompt.
start_hooked_shell() {  # SHELL LOG [RC LINES]
  local home=$TMX_DIR/home-$1${home_suffix-} extra=${3-}
  mkdir -p "$home"
  # Each shell gets a tmux server of its own: a new session at once on the
  # socket of a server just killed can meet that server still going away.
  _tmux kill-server 2>/dev/null
  _shells_started=$((${_shells_started:-0} + 1))
  TMX_SOCK=${TMX_SOCK%-shell*}-shell$_shells_started
  rm -f "$TMX_DIR/.exit-status"
  case $1 in
  bash)
    printf 'PS1="$ "\nHISTFILE=%q\n%s\neval "$(%q init bash --log %q)"\n' \
      "$home/.bash_history" "$extra" "$TMXLOG" "$2" > "$home/.bashrc"
    tmx_start env HOME="$home" bash --rcfile "$home/.bashrc" -i
    _wait_prompt '$'
    ;;
  zsh)
    printf '%s\n' 'PS1="%% "' "HISTFILE=$home/.zsh_history" SAVEHIST=1000 \
      HISTSIZE=1000 'setopt extended_history inc_append_history_time' "$extra" \
      "eval \"\$($TMXLOG init zsh --log $2)\"" > "$home/.zshrc"
    tmx_start env HOME="$home" ZDOTDIR="$home" zsh -i
    _wait_prompt '%'
    ;;
  esac
}
