#!/usr/bin/env bash
# The README's first commands on a fresh copy of the source tree: the demo
# (which builds and starts the program), then the README's install line to a
# prefix, which must give both programs and both manual pages.
. "$(dirname "$0")/lib.sh"
src=${TMX_SOURCE_DIR:?}
clone=$TMX_DIR/clone
mkdir -p "$clone"
# The tree as it stands, without any build of it or benchmark data.
tar -C "$src" --exclude='./build*' --exclude=./.git --exclude=./.cache \
  --exclude=./bench/data -cf - . |
  tar -C "$clone" -xf - || fail "copying the source tree"
readme=$clone/README.md
grep -q '^    bash scripts/demo.sh$' "$readme" || fail "the README starts no demo"

# The demo builds in the copy; two jobs, so the tests beside it keep theirs.
export CMAKE_BUILD_PARALLEL_LEVEL=2
TMX_TIMEOUT=300 tmx_start bash "$clone/scripts/demo.sh"
TMX_TIMEOUT=300 tmx_wait_text 25 1 "◄ PRESS ANY KEY TO CONTINUE ►"
tmx_keys Space
tmx_wait_text 2 1 "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT"
tmx_quit

# The README's install line to a prefix of one's own, as typed in the tree.
line=$(grep -E '^    cmake --install build --prefix ' "$readme" | head -n 1 | sed 's/^    //; s/ *#.*//')
[ -n "$line" ] || fail "no install line with a prefix in the README"
(cd "$clone" && bash -c "$line") > "$TMX_DIR/.install" 2>&1 ||
  fail "$line: $(cat "$TMX_DIR/.install")"
prefix=$HOME/.local
for f in bin/tmxreport bin/tmxlog share/man/man1/tmxreport.1 share/man/man1/tmxlog.1; do
  [ -s "$prefix/$f" ] || fail "not installed: $f ($(cat "$TMX_DIR/.install"))"
done
expect_eq "$("$prefix/bin/tmxreport" --version)" "tmxreport 1.4" "installed tmxreport"
expect_eq "$("$prefix/bin/tmxlog" --version)" "tmxlog 1.4" "installed tmxlog"
echo ok
