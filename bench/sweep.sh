# Sourced by the benchmark scripts. sweep DIR CMD... runs CMD in DIR with
# TMX_THREADS set to 1, 2, 4 and 8 and unset (every processor), in three
# rounds in which every count runs once in turn, so that a slow minute of a
# shared machine falls on all counts alike rather than on one. CMD prints
# one line with " N workers" and " in SECONDS s:" in it. Prints the line of
# each count's best run, then each count's speed against one worker and how
# much of one worker's speed each added worker gave. Leaves the best time with
# every processor in sweep_best_all.
sweep() {
  local dir=$1 t s line round
  shift
  local -a counts=(1 2 4 8 all)
  local -A best=() bestLine=()
  for round in 1 2 3; do
    for t in "${counts[@]}"; do
      if [ "$t" = all ]; then
        line=$(cd "$dir" && env -u TMX_THREADS "$@")
      else
        line=$(cd "$dir" && TMX_THREADS=$t "$@")
      fi
      s=$(sed -n 's/.* in \([0-9.]*\) s:.*/\1/p' <<< "$line")
      if [ -z "${best[$t]:-}" ] ||
         awk -v a="$s" -v b="${best[$t]}" 'BEGIN { exit !(a < b) }'; then
        best[$t]=$s
        bestLine[$t]=$line
      fi
    done
  done
  for t in "${counts[@]}"; do echo "${bestLine[$t]}"; done
  sweep_best_all=${best[all]}  # for the floor line of run.sh
  local n summary="against 1 worker (best of 3 rounds):"
  for t in "${counts[@]:1}"; do
    n=$(sed -n 's/.* \([0-9]*\) workers.*/\1/p' <<< "${bestLine[$t]}")
    summary+=$(awk -v one="${best[1]}" -v s="${best[$t]}" -v n="$n" 'BEGIN {
      x = one / s
      printf " %d: %.1fx (%.2f a worker added)", n, x, (n > 1 ? (x - 1) / (n - 1) : 0) }')
  done
  echo "$summary"
}
