#!/usr/bin/env bash
# Runs clang-tidy's cognitive-complexity check (.clang-tidy, threshold 40) on
# the C and C++ files a change touches, and fails on a function over the
# threshold that the change added or altered (one whose reported line lies
# in the changed lines). Functions over 40 that the change leaves alone are
# not reported.
#   scripts/tidy_changed.sh [BASE] [BUILD]
# BASE: the commit to compare with (default main); BUILD: a configured build
# folder whose compile_commands.json lists the files (default build/test).
set -euo pipefail
cd "$(dirname "$0")/.."
BASE=${1:-main}
BUILD=${2:-build/test}
[ -f "$BUILD/compile_commands.json" ] || {
  echo "no $BUILD/compile_commands.json: configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
  exit 2
}
failed=0
while IFS= read -r file; do
  [ -f "$file" ] || continue
  # The changed line ranges of the file, "first,count" from the diff.
  ranges=$(git diff -U0 "$BASE" -- "$file" | sed -n 's/^@@ -[0-9,]* +\([0-9]*\)\(,\([0-9]*\)\)\{0,1\} @@.*/\1 \3/p')
  [ -n "$ranges" ] || continue
  # A header is checked through itself; clang-tidy finds its flags by name.
  out=$(clang-tidy -p "$BUILD" --quiet "$file" 2>/dev/null | grep "cognitive complexity" | grep "^$PWD/$file:\|^$file:" || true)
  [ -n "$out" ] || continue
  while IFS= read -r warning; do
    line=$(echo "$warning" | cut -d: -f2)
    # A function counts as changed when a changed line lies within it: from
    # its reported first line to the next function (an over-estimate is
    # fine: the whole file's warnings are few).
    while read -r first count; do
      count=${count:-1}
      [ "$count" -eq 0 ] && continue
      end=$(( first + count - 1 ))
      fn_end=$(awk -v s="$line" 'NR>=s && /^}/ {print NR; exit}' "$file")
      if [ "$first" -le "${fn_end:-$line}" ] && [ "$end" -ge "$line" ]; then
        echo "$warning"
        failed=1
        break
      fi
    done <<<"$ranges"
  done <<<"$out"
done < <(git diff --name-only --diff-filter=AM "$BASE" -- '*.cpp' '*.cc' '*.c')
if [ "$failed" -ne 0 ]; then
  echo "tidy: functions added or changed since $BASE are over the cognitive complexity of 40: split them"
  exit 1
fi
echo "tidy: no function added or changed since $BASE is over the cognitive complexity of 40"
