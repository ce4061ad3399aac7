#!/usr/bin/env bash
# The README's one command: a fresh log filled from the user's zsh history,
# and a usage report on it. Here the history is made up, the report goes to
# LPT1 (a file) and must give each category the time of its commands.
. "$(dirname "$0")/lib.sh"
BIN=$1
TMXLOG=${TMXLOG-}
[ -x "$TMXLOG" ] || { echo "ok (skipped: no tmxlog binary)"; exit 0; }
home=$TMX_DIR/home
mkdir -p "$home"
# Ten days of work, ending yesterday: editing, building and office work.
now=$(date +%s)
for ((d = 10; d >= 1; d--)); do
  t=$((now - d * 86400))
  printf ': %d:%d;%s\n' $t 1800 'vim notes.txt' $((t + 1800)) 600 'make -j8' \
    $((t + 2400)) 60 'git commit -a' $((t + 2460)) 3600 'libreoffice report.odt' \
    $((t + 6060)) 5 'ls -l'
done > "$home/.zsh_history"

# As in the README, with the build's own paths: R is the source tree, B the
# build directory.
R=$TMX_SOURCE_DIR B=$(dirname "$TMXLOG")
cat > "$TMX_DIR/readme.sh" <<SH
cd "$R"
mkdir -p ~/tmx-try && "$B/tmxlog" import zsh-history ~/.zsh_history --log ~/tmx-try/ACTIVITY.LOG &&
  { printf '%s\r\n' ACTIVITY.LOG "\$(date -d '1 year ago' +%m-%d-%y)" "\$(date +%m-%d-%y)"; tail -n +4 examples/DEMO.CFG; } > ~/tmx-try/MINE.CFG &&
  (cd ~/tmx-try && exec "$BIN" MINE)
SH
tmx_start env HOME="$home" bash "$TMX_DIR/readme.sh"
tmx_menu
tmx_keys r
tmx_wait_text 2 1 "SCREEN  1-LPT1  2-LPT2"
tmx_keys 1
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
tmx_quit
lpt=$home/tmx-try/LPT1
[ -s "$lpt" ] || fail "no report in LPT1"
expect_eq "$(tr -d '\r' < "$home/tmx-try/ACTIVITY.LOG" | wc -l)" 50 "records imported"
# 10 x 30 minutes of vim, 10 x (10 + 1) minutes of make and git, 10 hours
# of office work; ls belongs to no category.
for want in "EDITING.*0005:00" "PROGRAMMING.*0001:50" "OFFICE.*0010:00"; do
  grep -aq "$want" "$lpt" || fail "LPT1 has no line like '$want': $(tr -d '\r' < "$lpt")"
done
grep -aq "LOG FILE NAME: ACTIVITY.LOG" "$lpt" || fail "LPT1 does not name the log"
echo "ok"
