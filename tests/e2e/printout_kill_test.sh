#!/usr/bin/env bash
# SIGKILL at a random moment of a scheduled report or detail listing
# (tmxreport --report / --detail --to FILE): once the next run has started,
# FILE holds what it held before and whole printouts only, never a torn
# one. TMX_KILL_TRIALS sets the number of kills of each (default 8),
# TMX_KILL_SEED the random moments.
. "$(dirname "$0")/lib.sh"
BIN=$1
TRIALS=${TMX_KILL_TRIALS:-8}
seed=${TMX_KILL_SEED:-$$}
RANDOM=$seed
export TMX_THREADS=1
cd "$TMX_DIR" || fail "no directory"

# Five years of days, each a switch-on and 100 runs (11 MB); the detail
# report lists a tenth of the runs (5 MB).
tmx_years_log T.LOG 90 94
tmx_years_config TMXREPT.CFG 12-31-94 551 REPORT3
"$BIN" --report --to WHOLE.report || fail "reference report failed"
"$BIN" --detail --to WHOLE.detail || fail "reference detail failed"

# True when the file is EARLIER followed by whole printouts only.
whole_printouts() {
  perl -e '
    my ($file, $unit) = @ARGV;
    local $/; open my $f, "<", $file or exit 1; my $t = <$f>;
    open my $u, "<", $unit or exit 1; my $w = <$u>;
    exit 1 unless $t =~ s/^EARLIER\r\n//;
    while (length $t) { exit 1 unless substr($t, 0, length $w) eq $w; substr($t, 0, length $w) = "" }
    exit 0' "$1" "$2"
}

torn=0
declare -A torn_of=([report]=0 [detail]=0)
for mode in report detail; do
  for ((t = 0; t < TRIALS; t++)); do
    printf 'EARLIER\r\n' > OUT.TXT
    # Each run takes about 40 ms here, start to end.
    delay_us=$((RANDOM % 45000))
    "$BIN" --"$mode" --to OUT.TXT 2>/dev/null &
    pid=$!
    perl -e 'select(undef, undef, undef, $ARGV[0] / 1e6)' "$delay_us"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    # The next run: it finishes what the killed one left, then appends.
    "$BIN" --"$mode" --to OUT.TXT > /dev/null 2>&1
    if ! whole_printouts OUT.TXT "WHOLE.$mode"; then
      torn=$((torn + 1))
      torn_of[$mode]=$((torn_of[$mode] + 1))
      echo "torn: --$mode killed after $delay_us us" >&2
    fi
    [ ! -e OUT.TXT.print-pending ] || fail "the note outlived the next run"
  done
done
echo "kills during printouts: report ${torn_of[report]} of $TRIALS torn," \
  "detail ${torn_of[detail]} of $TRIALS torn (seed $seed)"
[ "$torn" -eq 0 ] || fail "$torn torn printouts (seed $seed)"
