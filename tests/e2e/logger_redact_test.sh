#!/usr/bin/env bash
# Secrets never reach the log: typed at real bash and zsh prompts with the
# hook, or held in fish, bash and zsh histories that are imported, they are
# masked before any byte is written. `tmxlog redact` cleans an old log while
# shells append to it, loses no record, says how many it masked by rule,
# and a kill at any moment leaves the old or the new log whole.
. "$(dirname "$0")/lib.sh"
tmxlog_installed
export LC_ALL=C.UTF-8
# No rule file of whoever runs the tests.
export XDG_CONFIG_HOME=$TMX_DIR/config
cd "$TMX_DIR" || exit 1

secrets=(Hunter2x9 Passw0rdQ ghp_R4nd0mL3tt3rsAndD1g1tsXyZ0123456789
  eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJtZSJ9.c2lnbmF0dXJlX2hlcmU wJalrXUtnFEMIK7MDENGbPxRfiCY
  tiger42q pgSecret7 ssPass3z)
typed=(
  "mysql -u root -pHunter2x9 shop 2>/dev/null; true"
  "curl -s -u me:Passw0rdQ http://127.0.0.1:9/ 2>/dev/null; true"
  "export GITHUB_TOKEN=ghp_R4nd0mL3tt3rsAndD1g1tsXyZ0123456789"
  "echo \"Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJtZSJ9.c2lnbmF0dXJlX2hlcmU\" > /dev/null"
  "AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMIK7MDENGbPxRfiCY true"
  "git clone -q https://me:tiger42q@127.0.0.1:9/x.git 2>/dev/null; true"
  "PGPASSWORD='pgSecret7' true"
  "sshpass -p ssPass3z ssh -p 2222 host 2>/dev/null; true"
)
# As the log holds them: masked, double quotes as their stand-in.
logged=(
  "mysql -u root -p**** shop 2>/dev/null; true"
  "curl -s -u me:**** http://127.0.0.1:9/ 2>/dev/null; true"
  "export GITHUB_TOKEN=****"
  "echo 'Authorization: Bearer ****' > /dev/null"
  "AWS_SECRET_ACCESS_KEY=**** true"
  "git clone -q https://me:****@127.0.0.1:9/x.git 2>/dev/null; true"
  "PGPASSWORD='****' true"
  "sshpass -p **** ssh -p 2222 host 2>/dev/null; true"
)

# No secret, nor most of one, anywhere in the file.
no_secret_in() {  # FILE WHAT
  local s
  for s in "${secrets[@]}"; do
    grep -aqF -e "$s" -e "${s:1}" -e "${s:0:${#s}-1}" "$1" &&
      fail "$2: a secret reached $1: $(grep -aF -e "${s:1}" -e "${s:0:${#s}-1}" "$1")"
  done
  return 0
}

commands_are() {  # LOG WHAT: the log's run records are exactly "logged"
  local got=() l
  while IFS= read -r l; do
    [ ${#l} -gt 18 ] && got+=("${l:18}")
  done < <(log_lines "$1")
  expect_eq "$(printf '%s\n' "${got[@]}")" "$(printf '%s\n' "${logged[@]}")" "$2"
}

hooked_shell() {  # SHELL: types every secret line at its prompt
  local sh=$1 log=$TMX_DIR/$1.LOG home=$TMX_DIR/home-$1 i
  start_hooked_shell "$sh" "$log"
  wait_lines "$log" 1  # the switch-on
  for ((i = 0; i < ${#typed[@]}; i++)); do
    type_line "${typed[i]}"
    wait_lines "$log" $((i + 2))
  done
  type_line exit
  tmx_wait_exit > /dev/null
  no_secret_in "$log" "$sh hook"
  commands_are "$log" "$sh hook"
  # The shell had them: its own history holds what was typed.
  grep -aqF "${secrets[0]}" "$home/.${sh}_history" || fail "$sh: the secrets were not typed"
}

hooked_shell bash
command -v zsh > /dev/null && hooked_shell zsh

# ---- Imports of histories that hold secrets --------------------------------
t0=1773562320
: > "$TMX_DIR/bash_history"
: > "$TMX_DIR/zsh_history"
: > "$TMX_DIR/fish_history"
for ((i = 0; i < ${#typed[@]}; i++)); do
  t=$((t0 + 60 * i))
  printf '#%s\n%s\n' "$t" "${typed[i]}" >> "$TMX_DIR/bash_history"
  printf ': %s:5;%s\n' "$t" "${typed[i]}" >> "$TMX_DIR/zsh_history"
  # fish writes a backslash as two.
  printf -- '- cmd: %s\n  when: %s\n' "${typed[i]//\\/\\\\}" "$t" >> "$TMX_DIR/fish_history"
done
for kind in bash zsh-history fish; do
  log=$TMX_DIR/import-$kind.LOG
  case $kind in
  bash) "$TMXLOG" import bash --file "$TMX_DIR/bash_history" --log "$log" > out ;;
  fish) "$TMXLOG" import fish --file "$TMX_DIR/fish_history" --log "$log" > out ;;
  zsh-history) "$TMXLOG" import zsh-history "$TMX_DIR/zsh_history" --log "$log" > out ;;
  esac
  [ $? = 0 ] || fail "import $kind failed: $(cat out)"
  no_secret_in "$log" "import $kind"
  commands_are "$log" "import $kind"
done

# ---- Cleaning a log written before masking ---------------------------------
# The records an older logger wrote of the bash history, secrets and all.
old=$TMX_DIR/OLD.LOG
{
  printf '2603150800\r\n'
  for ((i = 0; i < ${#typed[@]}; i++)); do
    printf '%s000001  %s\r\n' "$(date -d "@$((t0 + 60 * i))" +%y%m%d%H%M)" "${typed[i]//\"/\'}"
  done
} > "$old"
# Importing that history again adds nothing: the old records are its own.
out=$("$TMXLOG" import bash --file "$TMX_DIR/bash_history" --log "$old") || fail "import into the old log"
case $out in *"0 records added"*"8 skipped as already in the log"*) ;; *) fail "import into the old log: $out" ;; esac
out=$("$TMXLOG" redact --log "$old" --dry-run) || fail "redact --dry-run failed"
expect_eq "$out" "tmxlog: $old: 8 of 9 records would be masked (authorization-header 1, url-credentials 1, password-option 2, user-password 1, secret-assignment 3)" "dry run"
grep -aqF "${secrets[0]}" "$old" || fail "the dry run changed the log"
out=$("$TMXLOG" redact --log "$old") || fail "redact failed"
expect_eq "$out" "tmxlog: $old: 8 of 9 records masked (authorization-header 1, url-credentials 1, password-option 2, user-password 1, secret-assignment 3)" "redact"
no_secret_in "$old" "redact"
commands_are "$old" "redact"
out=$("$TMXLOG" redact --log "$old") || fail "second redact failed"
expect_eq "$out" "tmxlog: $old: nothing to mask in 9 records" "second redact"
out=$("$TMXLOG" import bash --file "$TMX_DIR/bash_history" --log "$old") || fail "import after redact"
case $out in *"0 records added"*) ;; *) fail "import after redact: $out" ;; esac

# What a rule does to a line.
out=$("$TMXLOG" redact --show 'mysql -pHunter2x9 -e "select 1"')
expect_eq "$out" $'mysql -p**** -e "select 1"\n(masked by password-option)' "--show"
out=$("$TMXLOG" redact --show 'git log -p')
expect_eq "$out" $'git log -p\n(nothing masked)' "--show of an ordinary line"

# ---- The user's own rules ----------------------------------------------------
mkdir -p "$XDG_CONFIG_HOME/tmxlog"
rules=$XDG_CONFIG_HOME/tmxlog/redact.rules
printf '# sqlplus user/password@db\nsqlplus-login ^sqlplus [^/ ]+/([^@ ]+)\n' > "$rules"
chmod 600 "$rules"
rm -f R.LOG
"$TMXLOG" run --start $t0 --elapsed 1 --log R.LOG -- 'sqlplus scott/tiger42q@orcl' 2> err || fail "run with rules"
expect_eq "$(cat err)" "" "a good rule file says nothing"
expect_eq "$(log_lines R.LOG | cut -c19-)" "sqlplus scott/****@orcl" "the user's rule"
chmod 666 "$rules"
"$TMXLOG" run --start $t0 --elapsed 1 --log R.LOG -- 'sqlplus scott/tiger42q@orcl PGPASSWORD=pgSecret7' 2> err || fail "run with a bad rule file"
expect_eq "$(cat err)" "tmxlog: $rules: not read (others may write it); the built-in rules apply" "a rule file others may write"
expect_eq "$(log_lines R.LOG | tail -1 | cut -c19-)" "sqlplus scott/tiger42q@orcl PGPASSWORD=****" "the built-in rules without the user's"
rm -f "$rules"

# ---- redact while shells append ----------------------------------------------
big=$TMX_DIR/BIG.LOG
awk 'BEGIN { printf "2603150800\r\n";
  for (i = 0; i < 150000; i++)
    printf "2603150812000001  make target%d%s\r\n", i, (i % 5 == 0 ? " TOKEN=t0k" i : "") }' > "$big"
writers=()
for w in 1 2 3 4; do
  (for ((n = 0; n < 60; n++)); do
    "$TMXLOG" run --start $t0 --elapsed 1 --log "$big" -- "echo writer $w record $n" || exit 1
  done) &
  writers+=($!)
done
masked=0
while true; do
  out=$("$TMXLOG" redact --log "$big") || fail "redact while appending: $out"
  case $out in *" records masked "*) n=${out##*LOG: }; masked=$((masked + ${n%% of*})) ;; esac
  running=0
  for p in "${writers[@]}"; do kill -0 "$p" 2> /dev/null && running=1; done
  [ $running = 0 ] && break
done
for p in "${writers[@]}"; do wait "$p" || fail "a writer failed"; done
expect_eq "$masked" 30000 "records masked while appending"
expect_eq "$(grep -ac 't0k' "$big")" 0 "secrets left"
expect_eq "$(wc -l < "$big")" $((1 + 150000 + 4 * 60)) "records in the log"
for w in 1 2 3 4; do
  expect_eq "$(grep -a "writer $w record" "$big" | cut -c19- | tr -d '\r')" \
    "$(for ((n = 0; n < 60; n++)); do echo "echo writer $w record $n"; done)" "writer $w"
done

# ---- SIGKILL at any moment ---------------------------------------------------
awk 'BEGIN { printf "2603150800\r\n";
  for (i = 0; i < 150000; i++)
    printf "2603150812000001  make target%d%s\r\n", i, (i % 5 == 0 ? " TOKEN=t0k" i : "") }' > "$TMX_DIR/OLD2"
cp "$TMX_DIR/OLD2" "$big"
"$TMXLOG" redact --log "$big" > /dev/null || fail "redact of the copy"
cp "$big" "$TMX_DIR/NEW2"
for delay in 0.01 0.03 0.06 0.1 0.15 0.25; do
  cp "$TMX_DIR/OLD2" "$big"
  "$TMXLOG" redact --log "$big" > /dev/null &
  pid=$!
  sleep $delay
  kill -9 $pid 2> /dev/null
  wait $pid 2> /dev/null
  cmp -s "$big" "$TMX_DIR/OLD2" || cmp -s "$big" "$TMX_DIR/NEW2" ||
    fail "killed after ${delay}s: the log is neither the old nor the new one"
  "$TMXLOG" redact --log "$big" > /dev/null || fail "redact after a kill"
  cmp -s "$big" "$TMX_DIR/NEW2" || fail "redact after a kill gave another log"
  ls "$TMX_DIR" | grep -q 'BIG.LOG.tmp-' && fail "a killed redact's file was left"
done
echo "ok"
