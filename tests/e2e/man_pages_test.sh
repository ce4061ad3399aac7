#!/usr/bin/env bash
# The manual pages as a user reads them: no groff warning, no line wider
# than an 80-column terminal, every option tag whole on its line, and only
# installed things named (no README, which is not installed).
src=${TMX_SOURCE_DIR:?}
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v groff >/dev/null || { echo "ok (skipped: no groff)"; exit 0; }
for page in "$src"/man/*.1; do
  name=$(basename "$page")
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "$name: groff warns: $warnings"
  # man draws an 80-column terminal so: a line of 78 and a margin.
  text=$(groff -man -Tutf8 -rLL=78n -P-cbou "$page" 2>/dev/null) || fail "$name: groff failed"
  wide=$(awk 'length > 80' <<<"$text")
  [ -z "$wide" ] || fail "$name: lines wider than 80 columns: $wide"
  # A tag stands at the paragraph indent, its text under it further in: a
  # tag line with an unclosed bracket lost its end to the next line.
  broken=$(awk '
    prev != "" && /^              / && prev ~ /^       [^ ]/ {
      t = prev; o = gsub(/\[/, "", t); c = gsub(/\]/, "", t)
      if (o != c) print prev
    }
    { prev = $0 }' <<<"$text")
  [ -z "$broken" ] || fail "$name: tag broken over two lines: $broken"
  if grep -qi 'readme' "$page"; then fail "$name names the README, which is not installed"; fi
done
echo ok
