#!/usr/bin/env bash
# The delay the tmxlog shell hook adds at the prompt, per command line.
#
#   bash bench/prompt_overhead.sh [COMMANDS] [ROUNDS]   (default 500 and 5)
#
# It builds build/tmxlog, or takes the binary named by $TMXLOG.
#
# Each shell runs interactively on a pseudo-terminal (script(1)) and reads
# COMMANDS lines of ":" typed ahead, once with a plain rc file and once with
# `eval "$(tmxlog init SHELL)"` in it. The difference of the two wall times
# divided by COMMANDS is the overhead per command; the median of ROUNDS runs
# is shown. The hooked runs must also have logged every command.
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-500}
rounds=${2:-5}
tmxlog=${TMXLOG:-}
if [ -z "$tmxlog" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build build --target tmxlog > /dev/null
  tmxlog=$PWD/build/tmxlog
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An installed copy, as the README has it: init refuses the build's own.
mkdir -p "$work/bin"
cp "$tmxlog" "$work/bin/tmxlog"
tmxlog=$work/bin/tmxlog
{
  for ((i = 0; i < n; i++)); do echo ':'; done
  echo exit
} > "$work/input"

now_us() { echo $(($(date +%s%N) / 1000)); }

run_shell() {  # SHELL hooked|plain: prints the wall time in microseconds
  local home=$work/$1-$2 t0 t1
  rm -rf "$home"
  mkdir -p "$home"
  local init=""
  [ "$2" = hooked ] && init="eval \"\$('$tmxlog' init ${1%-*} --log '$home/ACTIVITY.LOG')\""
  case $1 in
  bash | bash-ignoreboth)
    # ignoreboth (Debian's stock ~/.bashrc): every ":" is a repeat, which
    # the hook takes out of the history itself.
    local hc=
    [ "$1" = bash-ignoreboth ] && hc=HISTCONTROL=ignoreboth
    printf 'PS1="$ "\nHISTFILE=%s/hist\n%s\n%s\n' "$home" "$hc" "$init" > "$home/rc"
    cmd="bash --rcfile $home/rc -i" ;;
  zsh)
    printf 'PS1="%%%% "\nHISTFILE=%s/hist\n%s\n' "$home" "$init" > "$home/.zshrc"
    cmd="zsh -i" ;;
  esac
  t0=$(now_us)
  HOME=$home ZDOTDIR=$home script -qfc "$cmd" /dev/null < "$work/input" > /dev/null
  t1=$(now_us)
  echo $((t1 - t0))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for sh in bash bash-ignoreboth zsh; do
  if ! command -v "${sh%-*}" > /dev/null; then
    echo "$sh: not installed"
    continue
  fi
  : > "$work/diffs"
  for ((r = 0; r < rounds; r++)); do
    plain=$(run_shell "$sh" plain)
    hooked=$(run_shell "$sh" hooked)
    echo $(((hooked - plain) / n)) >> "$work/diffs"
  done
  # The background loggers of the last run finish after the shell.
  log=$work/$sh-hooked/ACTIVITY.LOG
  for ((i = 0; i < 100; i++)); do
    [ "$(grep -c '  :' "$log" 2> /dev/null || true)" -ge "$n" ] && break
    sleep 0.05
  done
  logged=$(grep -c '  :' "$log" || true)
  printf '%-15s %6d us per command (median of %d rounds of %d commands; %d of %d logged)\n' \
    "$sh" "$(median < "$work/diffs")" "$rounds" "$n" "$logged" "$n"
done
