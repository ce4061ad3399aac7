#!/usr/bin/env bash
# Builds tmxreport and tmxlog (all that `cmake --install build` installs)
# and starts tmxreport on the demo data, in a copy of examples/ under
# build/demo (made once, so settings changed in the demo are kept; delete
# build/demo to start afresh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tmxreport tmxlog >/dev/null
if [ ! -d build/demo ]; then
  mkdir -p build/demo
  cp examples/DEMO.LOG examples/DEMO.CFG build/demo/
fi
cd build/demo
exec ../tmxreport DEMO
