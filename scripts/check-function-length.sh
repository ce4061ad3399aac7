#!/usr/bin/env bash
# Keeps every function of src/ short enough to read on one screen: fails
# naming each function body longer than 60 lines (from the line of its
# opening brace to its closing one). A definition is found the way the tree
# is formatted: its closing brace alone at the indent of its first line.
# Checks the tree at $1 (default: this checkout).
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
limit=60
find src -name '*.cpp' -o -name '*.h' | sort | xargs perl -e '
  my $limit = shift @ARGV;
  my $bad = 0;
  for my $file (@ARGV) {
    open(my $fh, "<", $file) or die "$file: $!";
    my @lines = <$fh>;
    my ($start, $indent, $name, $raw);
    for my $i (0 .. $#lines) {
      my $l = $lines[$i];
      # A raw string literal (a shell script, a page) holds no definitions.
      if (defined $raw) { undef $raw if index($l, ")$raw\"") >= 0; next; }
      if ($l =~ /R"([^(\s]*)\((.*)$/ && index($2, ")$1\"") < 0) { $raw = $1; next; }
      if (!defined $start) {
        # A line that opens a function body: a parameter list closes before
        # the brace, and it is no type, namespace, control statement or lambda.
        next unless $l =~ /^(\s*)\S.*\)\s*(const\s*)?(noexcept\s*)?(override\s*)?(->\s*[\w:<>]+\s*)?\{\s*$/;
        my $ind = $1;
        next if $l =~ /^\s*(if|for|while|switch|catch|do|else|namespace|struct|class|enum|union)\b/;
        next if $l =~ /\[[^\]]*\]\s*\([^)]*\)/;   # a lambda
        next if $l =~ /^\s*\}/;
        # The signature may start on earlier lines: take the first of them.
        my $j = $i;
        while ($j > 0 && $lines[$j] =~ /^\s/ && $lines[$j - 1] =~ /\S/ &&
               $lines[$j - 1] !~ /[;{}:]\s*$/ && $lines[$j - 1] !~ m{^\s*//}) { $j--; }
        ($lines[$j] =~ /^(\s*)/) and $ind = $1;
        ($start, $indent, $name) = ($i, $ind, $lines[$j]);
        next;
      }
      if ($l =~ /^\Q$indent\E\}/ && $l !~ /^\Q$indent\E\s/) {
        my $len = $i - $start + 1;
        if ($len > $limit) {
          chomp $name; $name =~ s/^\s+//;
          printf STDERR "%s:%d: %d lines: %s\n", $file, $start + 1, $len, $name;
          $bad = 1;
        }
        undef $start;
      }
    }
  }
  exit $bad;
' "$limit" && echo "functions: none longer than $limit lines"
