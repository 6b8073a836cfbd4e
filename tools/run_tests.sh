#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them,
# after 60 seconds of fuzzing the ROM archive installer and 30 of the scores file (clang,
# libFuzzer, the two side by side) and a ThreadSanitizer run of the ring and audio tests;
# then each test program runs whole in a Release build, as many at once as there are cores.
# (ctest in build/asan still runs each case alone, for a developer who wants that.)
set -euo pipefail

# The output ends with one line "N passed, N failed" over every test program run: the
# test cases, from each run's own GoogleTest summary (its last "[==========] N tests ...
# ran." line and the PASSED and SKIPPED counts after it; a child case's summary quoted in
# a failure message comes before it). The failed are the cases that ran and neither
# passed nor were skipped: a --gtest_brief summary has no count of them. A run that fails
# without a failed case of its own (a crash, a sanitizer report at exit, a fuzzer's
# finding) counts as one failed, and so does a failed build. Skipped cases count in
# neither.
passed=0
failed=0
tally() {  # a run's log, its exit status
  local p f
  read -r p f <<< "$(awk '
    /^\[==========\] [0-9]+ tests? from .* ran\./ { seen = 1; r = $2; p = 0; s = 0; next }
    seen && /^\[  PASSED  \] [0-9]+ tests?\./ { p = $4 }
    seen && /^\[  SKIPPED \] [0-9]+ tests?[.,]/ { s = $4 }
    END { print (seen ? p + 0 : 0), (seen ? r - p - s : 0) }' "$1" 2> /dev/null)"
  p=${p:-0}
  f=${f:-0}
  [ "$2" -eq 0 ] || [ "$f" -gt 0 ] || f=1
  passed=$((passed + p))
  failed=$((failed + f))
}
closing_line() {  # the script's exit status
  [ "$1" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1
  echo "$passed passed, $failed failed"
}
# Every test program run has a time limit (SECONDS, the first word): at the limit
# `timeout` ends it (TERM, then KILL 30 s later) and the run fails with a line that says
# so. Each case's children have limits of their own (tests/support/child_run.h); this one
# ends a run that hangs outside them.
limited() {  # the limit, then the command line
  local limit=$1 start=$SECONDS code=0
  shift
  timeout -k 30 "$limit" "$@" || code=$?
  if { [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; } && [ $((SECONDS - start)) -ge "$limit" ]; then
    echo "== timed out after $limit s: $*"
  fi
  return "$code"
}
# Sourced (tests/tools/run_tests_tally_test.cpp, run_tests_limit_test.cpp) it stops here.
if (return 0 2> /dev/null); then return 0; fi
trap 'closing_line $?' EXIT

top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/tools/install_deps.sh"
jobs="$(nproc)"
# A test program run's limit: the longest, test_host's (a shard under the sanitizers, or
# the whole program in Release), takes about 20 minutes on a loaded machine.
run_limit=5400
logs="$top/build/logs"
mkdir -p "$logs"

cmake -S "$top" -B "$top/build/fuzz" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSKYVOLTA_FUZZ=ON
cmake --build "$top/build/fuzz"
mkdir -p "$top/build/fuzz/corpus" "$top/build/fuzz/scores_corpus"
# The targets work in a scratch folder of their own and print the installer's and the
# loader's lines; -close_fd_mask keeps those out of the log (crash reports still show).
# Each fuzzes on a core of its own. When the shorter ends, the ring and audio tests are
# built and run alone under ThreadSanitizer: the audio thread against the main thread.
# Any report fails the run. Each run has ten minutes.
limited 600 "$top/build/fuzz/tests/fuzz/zip_walk_fuzz" -max_total_time=60 -max_len=16384 -close_fd_mask=3 \
  -print_final_stats=1 "$top/build/fuzz/corpus" "$top/tests/fuzz/seeds" > "$logs/zip_walk_fuzz.txt" 2>&1 &
zip_walk=$!
{
  limited 600 "$top/build/fuzz/tests/fuzz/scores_load_fuzz" -max_total_time=30 -close_fd_mask=3 -print_final_stats=1 \
    "$top/build/fuzz/scores_corpus" "$top/tests/fuzz/scores_seeds"
  cmake -S "$top" -B "$top/build/tsan" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSKYVOLTA_TSAN=ON
  cmake --build "$top/build/tsan" -j 1
  limited 600 env SDL_AUDIODRIVER=dummy TSAN_OPTIONS=halt_on_error=1 "$top/build/tsan/tests/tsan/audio_tsan_test" \
    --gtest_shuffle
} > "$logs/scores_fuzz_and_tsan.txt" 2>&1 &
scores_and_tsan=$!
status=0
code=0
wait "$zip_walk" || code=$?
tally "$logs/zip_walk_fuzz.txt" "$code"
[ "$code" -eq 0 ] || status=1
code=0
wait "$scores_and_tsan" || code=$?
tally "$logs/scores_fuzz_and_tsan.txt" "$code"
[ "$code" -eq 0 ] || status=1
cat "$logs/zip_walk_fuzz.txt" "$logs/scores_fuzz_and_tsan.txt"
[ "$status" -eq 0 ]

# Test runs go through one pool: at most $jobs at once, each run's log shown when it ends.
declare -A label_of log_of
running=0
started=0
run_start() {  # label, then the command line
  local log="$logs/run_$started.txt"
  limited "$run_limit" "${@:2}" > "$log" 2>&1 &
  label_of[$!]=$1
  log_of[$!]=$log
  running=$((running + 1))
  started=$((started + 1))
}
run_end() {
  local pid code=0
  wait -n -p pid || code=$?
  local label=${label_of[$pid]}
  echo "== $label"
  cat "${log_of[$pid]}"
  [ "$code" -eq 0 ] || { echo "== $label failed (exit status $code)"; status=1; }
  tally "${log_of[$pid]}" "$code"
  running=$((running - 1))
}
run_slot() { [ "$running" -lt "$jobs" ] || run_end; }

# Line tables are all a sanitizer report needs of the debug information (-g1 builds and
# links faster than -g).
cmake -S "$top" -B "$top/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKYVOLTA_SANITIZE=ON \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
cmake --build "$top/build/asan" -j "$jobs"

# Every case under the sanitizers, each program in shards run side by side, its cases
# shuffled: a sanitized program takes over a second to start, which one process per case
# paid two thousand times over. test_host's programs open atlas pages of 1024 x 1024, as
# under ctest (tests/CMakeLists.txt says why).
cd "$top/build/asan/tests"
shards=$((jobs > 4 ? jobs : 4))
for program in $(ls -S test_*); do
  [ -f "$program" ] && [ -x "$program" ] || continue
  atlas=()
  [ "$program" != test_host ] || atlas=(ENG_ATLAS_DIM=1024)
  for ((shard = 0; shard < shards; shard++)); do
    run_slot
    run_start "$program, shard $((shard + 1)) of $shards, sanitizers" env SDL_AUDIODRIVER=dummy "${atlas[@]}" \
      GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard "./$program" --gtest_shuffle --gtest_brief=1
  done
done
while [ "$running" -gt 0 ]; do run_end; done

# Each test program once more as one whole program in a Release build without sanitizers:
# a test that leans on an earlier test's leftovers, or on the build, fails here. The
# largest programs start first. test_host, the longest run, is built first and runs while
# the rest builds.
rel="$top/build/rel"
cmake -S "$top" -B "$rel" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKYVOLTA_BENCH=OFF
cmake --build "$rel" -j "$jobs" --target test_host
cd "$rel/tests"
whole_run() { run_start "$1, whole, Release" env SDL_AUDIODRIVER=dummy "./$1" --gtest_brief=1; }
whole_run test_host
cmake --build "$rel" -j "$jobs" || { echo "== the Release build failed"; status=1; failed=$((failed + 1)); }
for program in $(ls -S test_*); do
  [ -f "$program" ] && [ -x "$program" ] && [ "$program" != test_host ] || continue
  run_slot
  whole_run "$program"
done
while [ "$running" -gt 0 ]; do run_end; done
exit "$status"
