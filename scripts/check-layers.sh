#!/usr/bin/env bash
# Keeps the folders of src/ in one direction of dependencies: each folder may
# include only the folders below it. Fails naming every file and line that
# includes a folder at or above its own, and every direct call outside files/
# of the system calls that replace, sync or remove a file (files/ is the one
# mechanism for those, and its fault seam is how tests break them; a call
# through the seam, ops.rename(...), is not a direct call), and every file
# opened by name through stdio or a file stream outside files/ (those block on
# a FIFO and follow any link: files/small_file reads a small file, safe_file
# writes one), and every place where cli/ would build the screen. Checks the
# tree at $1 (default: this checkout).
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Bottom to top; the features share one level and may not include each other;
# cli/ (the modes without a terminal) stands on the features, shell/ on cli/.
declare -A level=(
  [files]=0 [logdata]=1 [config]=2 [engine]=3 [ui]=4 [output]=5 [app]=6
  [report]=7 [detail]=7 [settings]=7 [categories]=7 [purge]=7
  [cli]=8 [shell]=9
)
# tmxlog's code sits beside the features on files/ and logdata/ only.
declare -A only=([logger]="files logdata")

bad=0
while IFS= read -r file; do
  dir=${file#src/}
  dir=${dir%%/*}
  while IFS=: read -r line text; do
    [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z_]+)/ ]] || continue
    target=${BASH_REMATCH[1]}
    [ "$target" = "$dir" ] && continue
    ok=0
    if [ -n "${only[$dir]:-}" ]; then
      [[ " ${only[$dir]} " == *" $target "* ]] && ok=1
    elif [ -z "${level[$dir]:-}" ]; then
      echo "$file: folder $dir has no place in scripts/check-layers.sh" >&2
      bad=1
      break
    elif [ -n "${level[$target]:-}" ] && [ "${level[$target]}" -lt "${level[$dir]}" ]; then
      ok=1
    fi
    if [ "$ok" = 0 ]; then
      echo "$file:$line: $dir/ may not include $target/ ($text)" >&2
      bad=1
    fi
  done < <(grep -n '#[[:space:]]*include' "$file" || true)
done < <(find src -name '*.h' -o -name '*.cpp' | sort)

# Comments and string literals are left out; a name after "." or "->" is a
# call through the seam.
calls='rename|renameat|renameat2|fsync|fdatasync|mkstemp|mkostemp|unlink|unlinkat'
while IFS= read -r hit; do
  echo "$hit" >&2
  bad=1
done < <(find src -path src/files -prune -o \( -name '*.h' -o -name '*.cpp' \) \
           -print | sort | xargs -r perl -ne '
  BEGIN { $calls = shift @ARGV }
  my $t = $_;
  chomp $t;
  $t =~ s{"(?:\\.|[^"\\])*"}{""}g;
  $t =~ s{//.*$}{};
  $t =~ s{/\*.*?\*/}{}g;
  (my $text = $_) =~ s/^\s+|\s+$//g;
  if ($t !~ /^\s*\*/ && $t =~ /(?<![.>\w])((?:std)?::)?($calls)\s*\(/) {
    print "$ARGV:$.: calls $2() outside files/ ($text)\n";
  } elsif ($t !~ /^\s*(\*|#)/ &&
           $t =~ /(?<![.>\w])((?:std)?::)?(fopen|freopen|[io]?fstream)\b/) {
    print "$ARGV:$.: opens a file with $2 outside files/ ($text)\n";
  }
  close ARGV if eof;' "$calls")

# The modes without a terminal build no screen: cli/ neither makes nor names
# the program's App (which holds the screen) and draws on no screen itself.
while IFS= read -r hit; do
  echo "$hit" >&2
  bad=1
done < <(find src/cli \( -name '*.h' -o -name '*.cpp' \) -print | sort |
           xargs -r perl -ne '
  my $t = $_;
  chomp $t;
  $t =~ s{"(?:\\.|[^"\\])*"}{""}g unless $t =~ /^\s*#\s*include/;
  $t =~ s{//.*$}{};
  (my $text = $_) =~ s/^\s+|\s+$//g;
  if ($t =~ m{^\s*#\s*include\s*"(app/app\.h|ui/screen\.h)"} ||
      $t =~ /(?<![.>\w])App\b/) {
    print "$ARGV:$.: cli/ may build no screen ($text)\n";
  }
  close ARGV if eof;')

[ "$bad" = 0 ] && echo "layers: every include points down; files are replaced, removed and opened by name only by files/; cli/ builds no screen"
exit "$bad"
