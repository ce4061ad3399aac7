#!/usr/bin/env bash
# The layer check passes on the tree and fails, naming file and line, on an
# include that points up or sideways.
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
plant files/file_guard.cpp '#include "logdata/date_time.h"' "files/ may not include logdata/"
plant logger/log_file.cpp '#include "ui/screen.h"' "logger/ may not include ui/"
plant app/app.h '# include "shell/main_menu.h"' "app/ may not include shell/"
plant report/report_run.cpp '#include "cli/options.h"' "report/ may not include cli/"
plant cli/options.cpp '#include "shell/main_menu.h"' "cli/ may not include shell/"
rm -rf "$tmp/src"; cp -r "$src/src" "$tmp/src"
mkdir "$tmp/src/extra"; echo '#include "ui/screen.h"' > "$tmp/src/extra/x.cpp"
if bash "$src/scripts/check-layers.sh" "$tmp" 2>/dev/null; then echo "unplaced folder passed"; exit 1; fi
echo ok
