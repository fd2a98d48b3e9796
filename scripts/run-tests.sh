#!/usr/bin/env bash
# Installs the dependencies, builds Tarvex with clang under AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer instrumentation, runs every test,
# then runs each fuzz target briefly on its seed corpus. A missing test tool
# or library fails the test that needs it, and every program binds all its
# symbols at start, so that a call nobody defines fails at once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD=build/test
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTARVEX_SANITIZE=ON -DTARVEX_FUZZ=ON
cmake --build "$BUILD"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TARVEX_REQUIRE_TOOLS=1
export LD_BIND_NOW=1
[ -d ../shared/corpus ] || echo "../shared/corpus is absent: the corpus tests skip"
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)"
FUZZ_SECONDS=${FUZZ_SECONDS:-20}
for f in "$BUILD"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f"); name=${name#fuzz_}
  corpus=fuzz/corpus/$name
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "fuzz: $name for ${FUZZ_SECONDS}s"
  "$f" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -timeout=10 "$work" 2>"$work.log" || { tail -50 "$work.log"; exit 1; }
  tail -1 "$work.log"
  rm -rf "$work" "$work.log"
done
echo "all tests and fuzz runs passed"
