# Sourced by run.sh. ceiling DIR CMD... runs 2, 4, 8 and then as many
# copies of CMD as there are processors at once, each in a folder of its
# own beside the same log (DIR/BENCH.LOG, linked) with TMX_THREADS=1: reports
# that share nothing but the machine. Their total speed is what this
# machine's cores give this work side by side, the ceiling for the workers
# of one report; the sweep's figures are to be read against it. CMD prints
# one line with " in SECONDS s:" in it, and must write only in its folder.
ceiling() {
  local dir=$1 n i s slowest line total=
  shift
  local bytes
  bytes=$(stat -c %s "$dir/BENCH.LOG")
  local room="$dir/.ceiling"
  for n in 2 4 8 "$(nproc)"; do
    rm -rf "$room"
    for i in $(seq "$n"); do
      mkdir -p "$room/$i"
      ln -s "$(realpath "$dir/BENCH.LOG")" "$room/$i/BENCH.LOG"
      cp "$dir/BENCH.CFG" "$room/$i/"
    done
    for i in $(seq "$n"); do
      (cd "$room/$i" && TMX_THREADS=1 "$@" > out) &
    done
    wait
    slowest=0
    for i in $(seq "$n"); do
      s=$(sed -n 's/.* in \([0-9.]*\) s:.*/\1/p' "$room/$i/out")
      slowest=$(awk -v a="$s" -v b="$slowest" 'BEGIN { print (a > b ? a : b) }')
    done
    line=$(awk -v n="$n" -v b="$bytes" -v s="$slowest" 'BEGIN {
      printf " %d: %.0f MB/s", n, n * b / 1e6 / s }')
    total+=$line
  done
  rm -rf "$room"
  echo "one-worker reports side by side, in all (the slowest one's time):$total"
}
