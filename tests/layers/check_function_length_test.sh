#!/usr/bin/env bash
# The function-length check fails, naming file, line and length, on a
# function body of 61 lines (its signature on one line or several) and
# passes one of 60, a raw string literal that holds what looks like a long
# function (a shell script), and a long type or table that is no function.
set -euo pipefail
src=${TMX_SOURCE_DIR:?}
# The whole tree is checked too: no function of src/ may be longer than 60
# lines.
whole_tree=on
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
body() {  # N lines of a body
  for ((k = 1; k <= $1; ++k)); do echo "  x += $k;"; done
}
plant() {  # name, file text
  rm -rf "$tmp/src"; mkdir -p "$tmp/src/x"
  printf '%s\n' "$2" > "$tmp/src/x/$1"
}
fails() {  # name, file text, expected message
  plant "$1" "$2"
  if out=$(bash "$src/scripts/check-function-length.sh" "$tmp" 2>&1); then
    echo "planted $1 passed"; exit 1
  fi
  grep -qxF "$3" <<<"$out" || { echo "$1: unexpected message: $out"; exit 1; }
}
passes() {  # name, file text
  plant "$1" "$2"
  out=$(bash "$src/scripts/check-function-length.sh" "$tmp" 2>&1) ||
    { echo "planted $1 failed: $out"; exit 1; }
}
fails long.cpp "$(printf 'int Long(int x) {\n'; body 59; echo '}')" \
  "src/x/long.cpp:1: 61 lines: int Long(int x) {"
fails signature.cpp "$(printf 'namespace {\n\nbool Split(const char* a,\n           int b) const {\n'; body 59; printf '}\n\n}  // namespace\n')" \
  "src/x/signature.cpp:4: 61 lines: bool Split(const char* a,"
fails member.h "$(printf 'struct S {\n  void Run() override {\n'; body 59; printf '  }\n};\n')" \
  "src/x/member.h:2: 61 lines: void Run() override {"
passes sixty.cpp "$(printf 'int Sixty(int x) {\n'; body 58; echo '}')"
passes raw.cpp "$(printf 'const char* kScript = R"SH(\nlong_fn() {\n'; body 80; printf '}\n)SH";\n'; printf 'int Short() {\n'; body 3; echo '}')"
passes table.cpp "$(printf 'struct Row {\n'; body 70; printf '};\nconstexpr Row kRows[] = {\n'; body 70; echo '};')"
# A raw string inside a function counts: it is the function's length.
fails rawbody.cpp "$(printf 'void F() {\n  const char* s = R"(\n'; body 58; printf ')";\n}\n')" \
  "src/x/rawbody.cpp:1: 62 lines: void F() {"
if [ "$whole_tree" = on ]; then bash "$src/scripts/check-function-length.sh" "$src"; fi
echo ok
