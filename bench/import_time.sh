#!/usr/bin/env bash
# What masking secrets costs an import. For each kind an input of about
# MEGABYTES (default 40) is made in a temporary directory and imported into
# an empty log three ways: with the built-in rules, with the built-in rules
# and three rules of the user's own, and with every rule switched off; then
# once more with the built-in rules into the log that made (which adds
# nothing, but masks every entry and compares it with the log). Prints the
# best wall-clock seconds of ROUNDS runs (default 3) of each.
#
#   bash bench/import_time.sh [MEGABYTES] [KIND...]
#
# KINDs: bash bash-secrets zsh fish acct activitywatch (default bash
# bash-secrets acct activitywatch); bash-secrets has a secret in one command
# in ten. TMXLOG names the program (default build-bench/tmxlog, built here in
# Release when missing); several, separated by blanks, are timed in turn in
# each round, so a busy minute of a shared machine slows each alike, and the
# logs each one made are compared byte for byte with the first one's.
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-40}
shift || true
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(bash bash-secrets acct activitywatch)
rounds=${ROUNDS:-3}
read -r -a bins <<< "${TMXLOG:-build-bench/tmxlog}"
if [ "${bins[*]}" = build-bench/tmxlog ] && [ ! -x build-bench/tmxlog ]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-bench -j "${TMX_JOBS:-4}" --target tmxlog >/dev/null
fi
for i in "${!bins[@]}"; do bins[i]=$(realpath "${bins[i]}"); done
work=$(mktemp -d "${TMPDIR:-/tmp}/tmxlog-time.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "inputs of ${size} MB in $work, best of $rounds; $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"

# The three rule settings, each a configuration directory of its own.
mkdir -p "$work/builtin/tmxlog" "$work/own/tmxlog" "$work/none/tmxlog"
printf '%s\n' 'sqlplus ^sqlplus [^/ ]+/([^@ ]+)' 'pin (?i)pin=[0-9]+' \
  'ticket TKT-[A-Z0-9]{8}' > "$work/own/tmxlog/redact.rules"
sed -n '/kRules\[\] = {/,/^};/p' src/logger/redact_rules.cpp |
  sed -n 's/^    {"\([a-z-]*\)".*/off \1/p' > "$work/none/tmxlog/redact.rules"
chmod 600 "$work"/*/tmxlog/redact.rules 2>/dev/null || true
rm -f "$work/builtin/tmxlog/redact.rules"

# One import: its seconds into $secs, its last line into $said.
run_import() {
  local bin=$1 rules=$2 log=$3
  shift 3
  local t0 t1
  t0=$(date +%s%N)
  said=$(XDG_CONFIG_HOME="$work/$rules" "$bin" import "$@" --log "$log" 2>&1 | tail -n 1)
  t1=$(date +%s%N)
  secs=$(((t1 - t0) / 1000000))
}

for kind in "${kinds[@]}"; do
  input="$work/input"
  python3 bench/make_import_data.py "$kind" "$input" "$size"
  mb=$(($(du -k --apparent-size "$input" | cut -f1) / 1024))
  case $kind in
    bash* | fish) args=("${kind%-secrets}" --file "$input") ;;
    zsh) args=(zsh-history "$input") ;;
    *) args=("$kind" "$input") ;;
  esac
  declare -A best=()
  for ((round = 0; round < rounds; ++round)); do
    for b in "${!bins[@]}"; do
      for mode in builtin own none again; do
        log="$work/LOG.$b.$mode"
        case $mode in
          again) cp "$work/LOG.$b.builtin" "$log"; rules=builtin ;;
          *) rm -f "$log"; rules=$mode ;;
        esac
        run_import "${bins[b]}" "$rules" "$log" "${args[@]}"
        k="$b $mode"
        if [ -z "${best[$k]-}" ] || [ "$secs" -lt "${best[$k]}" ]; then best[$k]=$secs; fi
      done
    done
  done
  for b in "${!bins[@]}"; do
    same=""
    if [ "$b" -gt 0 ]; then
      same=" logs identical to the first program's"
      for mode in builtin own none again; do
        cmp -s "$work/LOG.0.$mode" "$work/LOG.$b.$mode" || same=" LOG OF $mode DIFFERS"
      done
    fi
    printf '%-14s %4d MB  %s: built-in %5d ms, own rules %5d ms, no rules %5d ms, again %5d ms;%s\n' \
      "$kind" "$mb" "${bins[b]}" "${best[$b builtin]}" "${best[$b own]}" \
      "${best[$b none]}" "${best[$b again]}" "$same"
  done
  echo "    $said"
  unset best
  rm -f "$input" "$work"/LOG.*
done
