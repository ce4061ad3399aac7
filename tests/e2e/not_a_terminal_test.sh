#!/usr/bin/env bash
# Without a terminal the program says so and touches nothing.
BIN=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
err=$("$BIN" WORK </dev/null 2>&1 >/dev/null)
status=$?
[ "$status" = 2 ] || { echo "FAIL: exit status $status, expected 2"; exit 1; }
case "$err" in *terminal*) ;; *) echo "FAIL: message '$err'"; exit 1 ;; esac
[ -z "$(ls -A "$dir")" ] || { echo "FAIL: files were created"; exit 1; }
echo "ok"
