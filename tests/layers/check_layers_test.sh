#!/usr/bin/env bash
# The layer check passes on the tree and fails, naming file and line, on an
# include that points up or sideways and on a direct call, outside files/, of
# a system call that replaces, syncs or removes a file, or of a stdio or
# stream opening of a file by name; and on cli/ making the program's App or
# including the screen.
set -euo pipefail
src=${TMX_SOURCE_DIR:?}
bash "$src/scripts/check-layers.sh" "$src" >/dev/null
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
plant() {  # file, include line, expected message part
  rm -rf "$tmp/src"; cp -r "$src/src" "$tmp/src"
  echo "$2" >> "$tmp/src/$1"
  if out=$(bash "$src/scripts/check-layers.sh" "$tmp" 2>&1); then
    echo "planted $2 in $1 passed"; exit 1
  fi
  grep -q "$3" <<<"$out" || { echo "unexpected message: $out"; exit 1; }
}
plant ui/text.cpp '#include "app/app.h"' "src/ui/text.cpp:[0-9]*: ui/ may not include app/"
plant report/log_scan.h '#include "detail/detail_run.h"' "report/ may not include detail/"
plant engine/matcher.cpp '#include "ui/screen.h"' "engine/ may not include ui/"
plant config/config_store.h '#include "engine/matcher.h"' "config/ may not include engine/"
plant files/file_guard.cpp '#include "logdata/date_time.h"' "files/ may not include logdata/"
plant logger/log_file.cpp '#include "ui/screen.h"' "logger/ may not include ui/"
plant app/app.h '# include "shell/main_menu.h"' "app/ may not include shell/"
plant report/report_run.cpp '#include "cli/options.h"' "report/ may not include cli/"
plant cli/options.cpp '#include "shell/main_menu.h"' "cli/ may not include shell/"
plant logger/import.cpp '  ::rename(from.c_str(), to.c_str());' "src/logger/import.cpp:[0-9]*: calls rename() outside files/"
plant cli/batch_run.cpp 'if (made) unlink(path.c_str());' "src/cli/batch_run.cpp:[0-9]*: calls unlink() outside files/"
plant config/config_store.cpp 'int r = std::rename(a, b);' "calls rename() outside files/"
plant report/report_run.cpp '  if (::fsync (fd) != 0) return;' "src/report/report_run.cpp:[0-9]*: calls fsync()"
plant detail/detail_run.cpp 'fdatasync(fd);' "calls fdatasync()"
plant ui/text.h 'int fd = ::mkstemp(name);' "src/ui/text.h:[0-9]*: calls mkstemp()"
plant purge/purge_run.cpp '::unlinkat(dir, name, 0);' "calls unlinkat()"
plant logger/log_file.cpp '::renameat(d, a, d, b);' "calls renameat()"
plant logger/user_service.cpp '  std::ifstream in(unit);' "src/logger/user_service.cpp:[0-9]*: opens a file with ifstream outside files/"
plant config/cli_config.cpp 'FILE* f = fopen(path.c_str(), "r");' "opens a file with fopen outside files/"
plant report/switch_on.cpp '  std::ofstream out("TMXUSE.DAT");' "opens a file with ofstream"
plant cli/check.cpp 'std::fstream io(name);' "opens a file with fstream"
plant cli/batch_run.cpp 'void F() { App app; }' "src/cli/batch_run.cpp:[0-9]*: cli/ may build no screen"
plant cli/command_line.cpp '#include "app/app.h"' "cli/ may build no screen"
plant cli/explain.h '#include "ui/screen.h"' "cli/ may build no screen"
# The seam, a comment, a text and a longer name are no direct calls.
pass() {  # file, line
  rm -rf "$tmp/src"; cp -r "$src/src" "$tmp/src"
  echo "$2" >> "$tmp/src/$1"
  out=$(bash "$src/scripts/check-layers.sh" "$tmp" 2>&1) ||
    { echo "planted $2 in $1 failed: $out"; exit 1; }
}
pass purge/purge_run.cpp '  if (ops.rename(from, to) == 0) ops.unlink(from);'
pass config/config_store.cpp 'f->fsync(fd);  // the seam'
pass cli/options.cpp '// a temporary file is synced, then rename()d over it'
pass cli/explain.cpp 'const char* k = "unlink(x)";'
pass logger/log_file.cpp 'RemoveLeftoverRename(x); MyUnlink(y);'
pass cli/options.cpp '// not read with std::ifstream: it would wait on a FIFO'
pass logger/import.cpp 'ReadFstreamLike(x); my_fopen_count = 0;'
# files/ itself may make those calls.
pass files/safe_file.cpp 'void F(int fd) { ::fsync(fd); ::unlink("x"); }'
pass files/small_file.cpp 'std::FILE* F() { return std::fopen("x", "r"); }'
rm -rf "$tmp/src"; cp -r "$src/src" "$tmp/src"
mkdir "$tmp/src/extra"; echo '#include "ui/screen.h"' > "$tmp/src/extra/x.cpp"
if bash "$src/scripts/check-layers.sh" "$tmp" 2>/dev/null; then echo "unplaced folder passed"; exit 1; fi
echo ok
