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
echo "build: $SECONDS s since the start"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export TARVEX_REQUIRE_TOOLS=1
export LD_BIND_NOW=1
[ -d ../shared/corpus ] || echo "../shared/corpus is absent: the corpus tests skip"
# Each test suite runs in one process (cmake/TarvexGTestSuites.cmake) and
# writes its cases' results into $BUILD/gtest-xml; the cases are summed up
# after the run.
rm -rf "$BUILD/gtest-xml"
# The files ImageMagick makes for the tests are kept for the rest of this
# run (tests/common/tool_cache.h); every run makes them afresh.
rm -rf "$BUILD/tool-cache"
ctest_status=0
# One suite more than cores: many suites wait part of their time for the
# programs they start (the tools that make and check their files, the
# program under test, the X server), and the spare suite fills that time.
ctest --test-dir "$BUILD" --output-on-failure -j"$(( $(nproc) + 1 ))" || ctest_status=$?
/usr/bin/python3 - "$BUILD/gtest-xml" <<'PY'
import glob, sys, xml.etree.ElementTree as ET
passed = failed = skipped = 0
for name in glob.glob(sys.argv[1] + "/*.xml"):
    for case in ET.parse(name).getroot().iter("testcase"):
        if case.find("failure") is not None:
            failed += 1
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            skipped += 1
        elif case.get("status", "run") == "run":
            passed += 1
print(f"cases: {passed} passed, {failed} failed, {skipped} skipped")
PY
echo "ctest: $SECONDS s since the start"
[ "$ctest_status" -eq 0 ] || exit "$ctest_status"
FUZZ_SECONDS=${FUZZ_SECONDS:-8}
# Fuzz smoke runs: every target in "$BUILD"/fuzz runs for FUZZ_SECONDS on a copy
# of its seed corpus fuzz/corpus/<name> (without SOURCE.txt and README), with
# the libFuzzer options of fuzz/<name>.options ("key = value" lines under
# [libfuzzer], as OSS-Fuzz writes them; max_len there matches the target's own
# input cap). The runs go side by side, FUZZ_JOBS (one per core) at a time.
# Why 8 s: the whole test command must stay well under 40 minutes on a
# 2-core machine. Build and ctest take most of that; some ninety targets at
# 8 s on two cores take about 90 x 8 / 2 = 360 s. A target that runs at 1,000
# executions per second does some 8,000 executions on its seeds in that
# time: enough to catch what a change broke, not a fuzzing campaign (run
# longer with FUZZ_SECONDS=600).
FUZZ_JOBS=${FUZZ_JOBS:-$(nproc)}
# The executions per second a target must reach: the floor catches a target
# that has become several times slower (a path gone quadratic, a cache
# rebuilt for every input), not the machine's own speed. The heaviest
# targets (a compiled master, a laid-out page, a profile written and read
# for each input) run at 700 to 1,300 a second, as the machine is busy and
# as the inputs the run finds are light or heavy: so 500 (some 4,000
# executions in 8 s). A target whose every input is a whole session
# names its own floor in fuzz/<name>.options, under [tarvex]:
#   min_exec_per_sec = N
FUZZ_MIN_EXECS=500
# AddressSanitizer holds freed memory back (256 MB by default) to catch a use
# after free. For the fuzz runs 8 MB: more than any target frees in one
# execution, so a use after free within it is still caught, while the memory
# stays in cache instead of being faulted in afresh for each allocation; the
# targets run three to thirty times as fast.
FUZZ_ASAN_OPTIONS="${ASAN_OPTIONS:-}:quarantine_size_mb=8"
FUZZ_OUT=$(mktemp -d)
trap 'rm -rf "$FUZZ_OUT"' EXIT
# Inputs that make a target fail are kept here.
FUZZ_ARTIFACTS=$BUILD/fuzz-artifacts
mkdir -p "$FUZZ_ARTIFACTS"

# Runs one target; leaves "$FUZZ_OUT/<name>.log" and a result line
# "<exit status> <runs> <exec/s> <coverage> <corpus files>" in <name>.result.
fuzz_one() {
  local bin=$1 name work opts status
  name=$(basename "$bin"); name=${name#fuzz_}
  work="$FUZZ_OUT/$name.corpus"
  mkdir -p "$work"
  if [ -d "fuzz/corpus/$name" ]; then
    find "fuzz/corpus/$name" -maxdepth 1 -type f ! -name SOURCE.txt ! -name README ! -name SHARED \
      -exec cp -t "$work" {} +
  fi
  # Seeds from other projects' files stay in ../shared/corpus: SHARED lists
  # them, one path under that folder per line, and they join the run's copy
  # when the folder is there.
  if [ -f "fuzz/corpus/$name/SHARED" ] && [ -d ../shared/corpus ]; then
    while IFS= read -r seed; do
      [ -n "$seed" ] && [ -f "../shared/corpus/$seed" ] && cp "../shared/corpus/$seed" "$work/"
    done <"fuzz/corpus/$name/SHARED"
  fi
  # The plain schedule first (an options file may still choose another):
  # the entropic schedule's bookkeeping of every feature took a third to a
  # half of a short run of a large target, for no more coverage in 10 s.
  opts=(-entropic=0)
  if [ -f "fuzz/$name.options" ]; then
    while IFS= read -r line; do opts+=("-$line"); done < <(
      sed -n '/^\[libfuzzer\]/,/^\[/{s/^ *\([a-z_]*\) *= *\([^ ]*\) *$/\1=\2/p}' "fuzz/$name.options")
  fi
  status=0
  ASAN_OPTIONS=$FUZZ_ASAN_OPTIONS timeout -k 10 $((FUZZ_SECONDS + 120)) "$bin" "${opts[@]}" -max_total_time="$FUZZ_SECONDS" \
    -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -print_funcs=0 \
    -artifact_prefix="$FUZZ_ARTIFACTS/$name-" "$work" >"$FUZZ_OUT/$name.log" 2>&1 || status=$?
  local runs eps cov
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$FUZZ_OUT/$name.log")
  eps=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$FUZZ_OUT/$name.log")
  cov=$(grep -o 'cov: [0-9]*' "$FUZZ_OUT/$name.log" | tail -1 | cut -d' ' -f2)
  echo "$status ${runs:-0} ${eps:-0} ${cov:-0} $(ls "$work" | wc -l)" >"$FUZZ_OUT/$name.result"
}
export -f fuzz_one
export FUZZ_SECONDS FUZZ_OUT FUZZ_ARTIFACTS FUZZ_ASAN_OPTIONS

# The floor of one target: its own from fuzz/<name>.options, or FUZZ_MIN_EXECS.
min_execs() {
  local own=""
  [ -f "fuzz/$1.options" ] &&
    own=$(sed -n '/^\[tarvex\]/,/^\[/{s/^ *min_exec_per_sec *= *\([0-9][0-9]*\) *$/\1/p}' "fuzz/$1.options")
  echo "${own:-$FUZZ_MIN_EXECS}"
}

targets=""
[ -d "$BUILD/fuzz" ] && targets=$(find "$BUILD/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
echo "fuzz: $(echo "$targets" | wc -w) targets, ${FUZZ_SECONDS}s each, $FUZZ_JOBS at a time"
[ -z "$targets" ] || echo "$targets" | xargs -P "$FUZZ_JOBS" -I{} bash -c 'fuzz_one "$1"' _ {} || true

# A target below its floor in the parallel runs runs again alone, on a
# fresh copy of its seeds, and is judged on that run: side by side with other
# targets (and whatever else the machine runs) a target can lose half its
# speed to the others for a few seconds.
for bin in $targets; do
  name=$(basename "$bin"); name=${name#fuzz_}
  read -r status runs eps cov files <"$FUZZ_OUT/$name.result" || continue
  if [ "$status" -eq 0 ] && [ "${eps:-0}" -lt "$(min_execs "$name")" ]; then
    echo "fuzz: $name ran $eps exec/s beside the others; it runs again alone"
    mv "$FUZZ_OUT/$name.log" "$FUZZ_OUT/$name.parallel.log"
    rm -rf "$FUZZ_OUT/$name.corpus"
    fuzz_one "$bin"
  fi
done

failed=0
for bin in $targets; do
  name=$(basename "$bin"); name=${name#fuzz_}
  read -r status runs eps cov files <"$FUZZ_OUT/$name.result" || status=1
  note=""
  [ -d "fuzz/corpus/$name" ] || note="  (no seed corpus in fuzz/corpus/$name)"
  floor=$(min_execs "$name")
  if [ "$status" -eq 0 ] && [ "${eps:-0}" -lt "$floor" ]; then
    failed=1
    echo "fuzz: $name FAILED: $eps exec/s, below $floor; its last lines:"
    tail -n 5 "$FUZZ_OUT/$name.log" || true
  elif [ "$status" -ne 0 ]; then
    failed=1
    echo "fuzz: $name FAILED (exit $status) after $runs runs; its log without progress lines:"
    grep -v '^#[0-9]' "$FUZZ_OUT/$name.log" || true
    ls "$FUZZ_ARTIFACTS/$name-"* 2>/dev/null | sed 's/^/fuzz:   input kept: /' || true
  else
    printf 'fuzz: %-16s %8d exec/s %9d runs  cov %-6s corpus %s%s\n' "$name" "$eps" "$runs" "$cov" "$files" "$note"
  fi
done
echo "fuzz: $SECONDS s since the start"
[ "$failed" -eq 0 ] || { echo "fuzz: some targets failed"; exit 1; }
echo "all tests and fuzz runs passed"
