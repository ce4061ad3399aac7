#!/usr/bin/env bash
# The README's one command to try it: a starter configuration from
# `tmxreport --init`, tmxlog's log filled by `tmxlog import all` from what a
# PC holds (atuin, zsh, bash and fish histories), and a usage report on it.
# Here the histories are made up, the report goes to LPT1 (a file) and must
# give each starter category the time of its commands, the estimated ones
# of bash and fish included, and a command atuin and zsh both saw counted
# once.
. "$(dirname "$0")/lib.sh"
BIN=$1
TMXLOG=${TMXLOG-}
[ -x "$TMXLOG" ] || { echo "ok (skipped: no tmxlog binary)"; exit 0; }
command -v sqlite3 > /dev/null || fail "sqlite3 is not installed"
home=$TMX_DIR/home
mkdir -p "$home/.local/share/atuin" "$home/.local/share/fish"
# Ten days of work, ending yesterday; in the first days of January the
# first ten days of the year instead, as the starter range is this year.
now=$(date +%s)
jan1=$(date -d "$(date +%Y)-01-01 12:00" +%s)
if [ $((now - 10 * 86400)) -lt "$jan1" ]; then now=$((jan1 + 11 * 86400)); fi
# atuin's tables as its migrations make them; times in nanoseconds.
{
  echo "create table history (id text primary key, timestamp text not null,
    duration integer not null, exit integer not null, command text not null,
    cwd text not null, session text not null, hostname text not null,
    unique(timestamp, cwd, command));
    alter table history add column deleted_at integer;"
  for ((d = 10; d >= 1; d--)); do
    t=$((now - d * 86400))
    echo "insert into history values ('a$d', ${t}000000000, 1800000000000, 0, 'vim notes.txt', '/', 's', 'pc', null);"
    echo "insert into history values ('b$d', $((t + 7000))000000000, 1200000000000, 0, 'python3 train.py', '/', 's', 'pc', null);"
  done
} | sqlite3 "$home/.local/share/atuin/history.db"
for ((d = 10; d >= 1; d--)); do
  t=$((now - d * 86400))
  # vim is atuin's too: one record of it.
  printf ': %d:%d;%s\n' $t 1800 'vim notes.txt' $((t + 1800)) 600 'make -j8' \
    $((t + 2400)) 60 'git commit -a' $((t + 2460)) 3600 'libreoffice report.odt' \
    $((t + 6060)) 5 'ls -l' >> "$home/.zsh_history"
  # bash and fish keep no durations: nano runs until the next command,
  # 5 minutes; firefox is followed after 33 minutes, capped to 10.
  printf '#%d\n%s\n#%d\nls\n' $((t + 9000)) 'nano todo' $((t + 9300)) >> "$home/.bash_history"
  printf -- '- cmd: %s\n  when: %d\n- cmd: ls\n  when: %d\n' firefox $((t + 10000)) $((t + 12000)) \
    >> "$home/.local/share/fish/fish_history"
done

# As the README has it, run from the source tree R, with the build
# directory B's programs for its build/.
R=$TMX_SOURCE_DIR B=$(dirname "$TMXLOG")
recipe=$(awk '/^To try it on your own history/ {on = 1} on && /^    / {code = 1; print substr($0, 5); next} code {exit}' "$R/README.md")
case $recipe in *'--init MINE'*'import all'*) ;; *) fail "no recipe in the README: $recipe" ;; esac
{ printf 'cd %q\n' "$R"; sed "s|\"\\\$OLDPWD/build/|\"$B/|g" <<<"$recipe"; } > "$TMX_DIR/readme.sh"
grep -q "$B/tmxreport\" --init MINE" "$TMX_DIR/readme.sh" || fail "recipe not adapted: $(cat "$TMX_DIR/readme.sh")"
tmx_start env -u XDG_DATA_HOME HOME="$home" bash "$TMX_DIR/readme.sh"
tmx_menu
tmx_keys r
tmx_wait_text 2 1 "SCREEN  1-LPT1  2-LPT2"
tmx_keys 1
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
tmx_quit
lpt=$home/tmx-try/LPT1
log=$home/.local/share/tmxlog/ACTIVITY.LOG
[ -s "$lpt" ] || fail "no report in LPT1"
# The machine's own journal or wtmp may add switch-on records; the runs
# are 20 from atuin, 40 from zsh (its vim is atuin's), 20 each from bash
# and fish.
expect_eq "$(tr -d '\r' < "$log" | grep -ac '^.\{16\}  ')" 100 "run records imported"
# Per day: vim 30 and nano 5 minutes; make 10, git 1 and python 20; office
# an hour; firefox 10 minutes; ls belongs to no category.
for want in "EDITING.*0005:50" "BUILDS.*0001:40" "VERSION CONTROL.*0000:10" \
  "PROGRAMMING.*0003:20" "DOCUMENTS.*0010:00" "BROWSING.*0001:40"; do
  grep -aq "$want" "$lpt" || fail "LPT1 has no line like '$want': $(tr -d '\r' < "$lpt")"
done
grep -aq "LOG FILE NAME: $log" "$lpt" || fail "LPT1 does not name the log"
# Once more, counting only: everything is in the log already.
out=$(env -u XDG_DATA_HOME HOME="$home" "$TMXLOG" import all --dry-run --log "$log") ||
  fail "second import all failed: $out"
for src in atuin fish zsh-history bash; do
  grep -q "^tmxlog: $src .*: 0 records would be added" <<< "$out" || fail "second import of $src: $out"
done
expect_eq "$(grep -c '^tmxlog: ' <<< "$out" | head -1)" "$(grep -c '' <<< "$out")" "one line per source"
echo "ok"
