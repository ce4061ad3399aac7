#!/usr/bin/env bash
# Peak memory of tmxlog's importers on large inputs: for each kind an input
# of about MEGABYTES (default 1024) is made in a temporary directory, imported
# into an empty log and then once more (which adds nothing, but compares every
# entry with the log), each under /usr/bin/time -v. Prints the input's size,
# the seconds, the peak resident memory and tmxlog's own line for each.
#
#   bash bench/import_memory.sh [MEGABYTES] [KIND...]
#
# KINDs: bash zsh fish acct atuin activitywatch aw-title aw-nesting (default
# all). aw-title is one event whose title is MEGABYTES/10 MB; aw-nesting an
# export holding arrays nested 5 million deep. TMXLOG names the program
# (default build/tmxlog, built here when missing). Needs twice MEGABYTES free
# in TMPDIR (or /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" sqlite3 time
size=${1:-1024}
shift || true
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(bash zsh fish acct atuin activitywatch aw-title aw-nesting)
bin=${TMXLOG:-build/tmxlog}
if [ ! -x "$bin" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "${TMX_JOBS:-4}" --target tmxlog >/dev/null
fi
bin=$(realpath "$bin")
work=$(mktemp -d "${TMPDIR:-/tmp}/tmxlog-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "tmxlog $bin, inputs of ${size} MB in $work; $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"

# An atuin database of about $1 MB made by SQLite itself, with atuin's schema.
make_atuin() {
  local rows=$(($2 * 1024 * 1024 / 470))
  sqlite3 "$1" >/dev/null <<SQL
pragma journal_mode=wal;
create table history (id text primary key, timestamp text not null,
  duration integer not null, exit integer not null, command text not null,
  cwd text not null, session text not null, hostname text not null,
  deleted_at integer, unique(timestamp, cwd, command));
create index idx_history_timestamp on history(timestamp);
create index idx_history_command on history(command);
create index idx_history_command_timestamp on history(command, timestamp);
with recursive n(x) as (select 1 union all select x + 1 from n where x < $rows)
insert into history select lower(hex(randomblob(16))),
  (1600000000 + x * 37 + (x % 7) * 1000) * 1000000000, (x % 50) * 1000000000, 0,
  printf('git commit -m "change %d" %s', x, lower(hex(randomblob(12)))),
  '/home/user/src', 's1', 'pc:user', null from n;
SQL
}

# One import under /usr/bin/time: seconds, peak kB, tmxlog's last line.
measure() {
  local what=$1
  shift
  local out="$work/out" tv="$work/time"
  local status=0
  /usr/bin/time -v -o "$tv" "$bin" import "$@" --log "$work/LOG" > "$out" 2>&1 || status=$?
  local kb secs
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$tv")
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$tv")
  printf '%-28s %9s s %8d kB  %s\n' "$what" "$secs" "$kb" \
    "$(tail -n 1 "$out" | cut -c1-150)$([ "$status" = 0 ] || echo " [exit $status]")"
}

for kind in "${kinds[@]}"; do
  input="$work/input"
  case $kind in
    atuin) make_atuin "$input" "$size" ;;
    aw-title) python3 bench/make_import_data.py aw-title "$input" $((size / 10)) ;;
    aw-nesting) python3 bench/make_import_data.py aw-nesting "$input" 5 ;;
    *) python3 bench/make_import_data.py "$kind" "$input" "$size" ;;
  esac
  mb=$(($(du -k --apparent-size "$input" | cut -f1) / 1024))
  case $kind in
    bash | fish) args=("$kind" --file "$input") ;;
    atuin) args=(atuin --db "$input") ;;
    zsh) args=(zsh-history "$input") ;;
    aw-*) args=(activitywatch "$input") ;;
    *) args=("$kind" "$input") ;;
  esac
  rm -f "$work/LOG"
  measure "$kind ($mb MB), first" "${args[@]}"
  [ -e "$work/LOG" ] && measure "$kind, again" "${args[@]}"
  rm -f "$input" "$input"-* "$work/LOG"
done
