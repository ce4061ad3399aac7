#!/usr/bin/env bash
# The HTML report in a real browser: headless Chromium builds the page of
# the demo's report, and of configurations at the edges (an empty range, one
# day, one category, twenty, long names, names with < & and quotes); from
# the DOM it built, every chart has its bars, labels and legend, every
# number is the printout's and the export's, and no name turned into markup;
# its net log shows that the page asked for nothing; and tidy finds every
# file valid.
. "$(dirname "$0")/lib.sh"
BIN=$1
src=${TMX_SOURCE_DIR:?}
cd "$TMX_DIR"

for tool in chromium tidy python3; do
  command -v "$tool" >/dev/null ||
    fail "$tool is not installed (bash scripts/test.sh installs it)"
done

# The DOM as the browser built it; the net log beside it.
render() {
  local profile
  profile=$(mktemp -d "$TMX_DIR/profile.XXXXXX")
  local sandbox=()
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
  timeout 120 chromium --headless --disable-gpu --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    "${sandbox[@]}" --user-data-dir="$profile" --log-net-log="$TMX_DIR/$1.net" \
    --dump-dom "file://$TMX_DIR/$1" >"$TMX_DIR/$1.dom" 2>"$TMX_DIR/.chromium" ||
    fail "chromium: $(tail -n 3 "$TMX_DIR/.chromium")"
  rm -rf "$profile"
  grep -q '</html>' "$TMX_DIR/$1.dom" || fail "no DOM for $1"
}

valid() {
  local said
  said=$(tidy -q -e "$1" 2>&1) || fail "tidy on $1: $said"
  [ -z "$said" ] || fail "tidy on $1: $said"
  # Nothing in the file may point anywhere: no src or href at all.
  ! grep -Eiq '(src|href)=|url\((["'\'']?)(https?|//)' "$1" ||
    fail "$1 names something outside it"
}

# Checks one run: its file, its DOM and its numbers; extra arguments are
# names that must stand as text.
check() {
  local html=$1 printout=$2 export=$3
  shift 3
  valid "$html"
  render "$html"
  local usage=TMXUSE.DAT
  [ -f "$usage" ] || usage=-
  python3 "$src/tests/e2e/html_dom_check.py" "$html.dom" "$printout" "$export" \
    "$usage" "$html.net" "$@" >"$TMX_DIR/.check" ||
    fail "$html: $(cat "$TMX_DIR/.check")"
}

# The demo: one run gives the printout, the export and the HTML file.
tmx_demo
"$BIN" --report --config DEMO --to report.txt --html demo.html </dev/null ||
  fail "demo report"
check demo.html report.txt DEMO.CSV
expect_eq "$(cat "$TMX_DIR/.check")" "charts: 5 periods, 33 switch-ons, 26 days" "demo charts"
# --html alone writes the same file, and prints nothing.
mv demo.html demo-with-printout.html
printed=$(md5sum < report.txt)
"$BIN" --html demo.html --config DEMO </dev/null || fail "--html alone"
cmp -s demo.html demo-with-printout.html || fail "--html alone gave another file"
expect_eq "$(md5sum < report.txt)" "$printed" "nothing printed"
[ ! -e LPT1 ] || fail "--html alone printed to LPT1"

# A configuration of the demo's log with other settings and categories.
# $1: name; $2: range start; $3: end; $4: summary; then category names.
config() {
  local name=$1 start=$2 end=$3 summary=$4
  shift 4
  python3 - "$name" "$start" "$end" "$summary" "$@" <<'EOF'
import sys
name, start, end, summary, *categories = sys.argv[1:]
slots = [""] * 651
import os
slots[1:13] = [os.environ.get("LOG", "DEMO.LOG"), start, end, "150", "60", "0.14", name + ".CSV",
               "Commas", "CATEGORY/DATES", "Minutes", summary, "Yes"]
strings = ["VIM", "NANO", "GCC", "MAKE", "CURL", "TOP", "MUTT", "GIT", "SSH",
           "PYTHON", "MAN", "EMACS", "GNUPLOT", "LESS", "TAR", "FIREFOX",
           "LIBRE", "NETHACK", "SORT", "SOFFICE"]
for k, category in enumerate(categories, 1):
    slots[25 * k + 1] = category
    slots[25 * k + 2] = strings[k - 1]
with open(name + ".CFG", "wb") as f:
    f.write("".join(s + "\r\n" for s in slots[1:]).encode("cp437"))
EOF
}

evil='<B onclick="x">&amp; '"'"'Q'"'"' </td>'
long=$(printf 'VERY LONG CATEGORY NAME %.0s' 1 2 3 4 5 6)
config EMPTY 01-01-90 12-31-90 Weekly EDITING
config ONEDAY 12-01-26 12-01-26 Monthly EDITING PROGRAMMING
config ONECAT 11-23-26 12-20-26 Weekly EDITING
config TWENTY 11-01-26 12-31-26 Quarterly $(printf 'CAT%02d ' $(seq 1 20))
config NAMES 11-23-26 12-20-26 Weekly "$evil" "$long" 'A&B' '"QUOTED"' "O'NEIL" \
  'CP437 üß' ''
config TOTAL 11-23-26 12-20-26 Total EDITING PROGRAMMING
# Two years of daily use: the calendar as one path a shade, no timeline.
python3 - <<'EOF'
import datetime
day, out = datetime.date(2024, 1, 1), []
while day.year < 2026:
    d = day.strftime("%y%m%d")
    out.append(d + "0700")
    for k, command in enumerate(["VIM A", "GCC B", "CURL C", "LS"][: 1 + day.toordinal() % 4]):
        out.append(d + "%02d00%02d%02d00  %s" % (8 + k, day.day % 3, day.toordinal() % 60, command))
    day += datetime.timedelta(days=1)
open("LONG.LOG", "wb").write(("\r\n".join(out) + "\r\n").encode())
EOF
LOG=LONG.LOG config LONG 01-01-24 12-31-25 Monthly EDITING PROGRAMMING INTERNET
for name in EMPTY ONEDAY ONECAT TWENTY NAMES TOTAL LONG; do
  rm -f TMXUSE.DAT
  "$BIN" --report --config "$name" --to "$name.txt" --html "$name.html" </dev/null ||
    fail "$name: status $?"
  case $name in
    NAMES) check "$name.html" "$name.txt" "$name.CSV" "$evil" "${long:0:60}" 'A&B' \
      '"QUOTED"' "O'NEIL" "CP437 üß" ;;
    *) check "$name.html" "$name.txt" "$name.CSV" ;;
  esac
done
grep -q 'No program ran in the range' EMPTY.html || fail "empty range"
grep -q 'SUMMARIES is Total' TOTAL.html || fail "total range"
expect_eq "$(tail -n 1 "$TMX_DIR/.check")" "charts: 24 periods, 0 switch-ons, 731 days" "long range"
grep -q '<path class="day l2" d="M' LONG.html || fail "long range: no calendar paths"
expect_eq "$(grep -o '<g class="bar"' TWENTY.html | wc -l)" 21 "twenty categories and none"
[ "$(grep -o 'class="legend-item"' TWENTY.html | wc -l)" -ge 15 ] || fail "twenty: legend"

# The README's picture is this page.
[ -s "$src/docs/html-report.png" ] || fail "no docs/html-report.png"
echo ok
