#!/usr/bin/env bash
# Sets everything up like ./run.sh, then runs the whole test suite: the unit
# tests of the release build, a short run of every benchmark, the same tests
# under AddressSanitizer and UBSan, the threaded code's tests under
# ThreadSanitizer, a short bounded run of every fuzz target,
# and the platform-boundary check.  Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

# The duration of each phase, printed at the end (also after a failure).
kt_phase_names=()
kt_phase_seconds=()
kt_phase_name=""
kt_phase_start=0
kt_run_start=$SECONDS
kt_phase() {
  kt_phase_end
  kt_phase_name="$1"
  kt_phase_start=$SECONDS
  echo "== $1"
}
kt_phase_end() {
  if [ -n "$kt_phase_name" ]; then
    kt_phase_names+=("$kt_phase_name")
    kt_phase_seconds+=($((SECONDS - kt_phase_start)))
  fi
  kt_phase_name=""
}
kt_phase_report() {
  local status=$?
  kt_phase_end
  echo "== phase durations"
  local i
  for i in "${!kt_phase_names[@]}"; do
    printf '  %-44s %4d:%02d\n' "${kt_phase_names[$i]}" $((kt_phase_seconds[i] / 60)) $((kt_phase_seconds[i] % 60))
  done
  printf '  %-44s %4d:%02d\n' "total" $(((SECONDS - kt_run_start) / 60)) $(((SECONDS - kt_run_start) % 60))
  return $status
}
trap kt_phase_report EXIT

kt_phase "packages"
kt_install_packages

# Tests never need a desktop: the window and display layers run on SDL's
# dummy video driver, which behaves like a real one without showing anything.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}"

kt_phase "platform boundary"
"$KT_ROOT/tools/check_boundary.sh"

kt_phase "release build"
kt_build "$KT_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT_WERROR=ON -DKT_STRICT=ON
kt_phase "release tests"
ctest --test-dir "$KT_ROOT/build" --output-on-failure -j "$KT_JOBS"

kt_phase "benchmarks (a short run of each: they must run; their ratios are printed)"
for bench in "$KT_ROOT"/build/bin/bench_*; do
  echo "-- $(basename "$bench")"
  out=$("$bench" --benchmark_min_time=0.01 2>/dev/null) || { echo "benchmark failed: $bench"; exit 1; }
  printf '%s\n' "$out" | sed 's/\x1b\[[0-9;]*m//g' | grep -v -E '^(BM_[^=]*|-+|Benchmark .*|)$' || true
done

# The sanitizers' own advice for a usable speed: -O1 (every check stays;
# the tests run several times faster than at -O0). With the sanitizers'
# code inlined, three of the compiler's flow warnings see paths that cannot
# happen; they stay warnings here (the release build keeps them errors).
asan_flags="-g -O1 -Wno-error=format-truncation -Wno-error=stringop-overflow -Wno-error=clobbered"
kt_phase "sanitizer build"
kt_build "$KT_ROOT/build/asan" -DCMAKE_BUILD_TYPE=Debug -DKT_WERROR=ON -DKT_STRICT=ON -DKT_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="$asan_flags" -DCMAKE_C_FLAGS_DEBUG="$asan_flags" \
  -DKT_BENCH=OFF -DKT_BIN_DIR="$KT_ROOT/build/bin/asan" -DKT_DEMO_DATA_ROOT="$KT_ROOT/build"
kt_phase "sanitizer tests"
# CTest starts the tests it knows to be long first; on a first run the
# release tree's timings stand in for the sanitizer tree's own, so that the
# long tests do not start last and run on alone.
costs="$KT_ROOT/build/asan/Testing/Temporary/CTestCostData.txt"
if [ ! -s "$costs" ] && [ -s "$KT_ROOT/build/Testing/Temporary/CTestCostData.txt" ]; then
  mkdir -p "$(dirname "$costs")"
  cp "$KT_ROOT/build/Testing/Temporary/CTestCostData.txt" "$costs"
fi
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$KT_ROOT/build/asan" --output-on-failure -j "$KT_JOBS"

# The threaded code (the rasteriser's workers and the display's textures
# written while they draw, the music streaming thread, the launcher's loader
# thread, the container encoder's workers, the computer cars' step workers)
# under ThreadSanitizer: only their tests.
tsan_flags="-g -O1 -Wno-error=format-truncation -Wno-error=stringop-overflow -Wno-error=clobbered"
tsan_tests=(test_HostRaster test_HostDisplay test_RasterRecord test_RasterPaths test_HostCd test__cd test_main_CdMusic test__Windows_Loader
  test_ZPK310_LzssThreads test_g_cpu_prepare)
kt_phase "thread sanitizer build"
kt_build "$KT_ROOT/build/tsan" -DCMAKE_BUILD_TYPE=Debug -DKT_WERROR=ON -DKT_STRICT=ON -DKT_SANITIZE_THREAD=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="$tsan_flags" -DCMAKE_C_FLAGS_DEBUG="$tsan_flags" \
  -DKT_BENCH=OFF -DKT_BIN_DIR="$KT_ROOT/build/bin/tsan" -DKT_DEMO_DATA_ROOT="$KT_ROOT/build" -- "${tsan_tests[@]}"
kt_phase "thread sanitizer tests (side by side)"
# Each test runs in a directory of its own; the logs follow in the list's
# order once all have ended.
tsan_run="$KT_ROOT/build/tsan/testrun"
rm -rf "$tsan_run"
tsan_pids=()
for t in "${tsan_tests[@]}"; do
  mkdir -p "$tsan_run/$t"
  (cd "$tsan_run/$t" &&
    KT_TEST_SOURCE_DIR="$KT_ROOT" TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
      "$KT_ROOT/build/bin/tsan/$t" --gtest_brief=1 >"$tsan_run/$t.log" 2>&1) &
  tsan_pids+=($!)
done
tsan_failed=()
for i in "${!tsan_tests[@]}"; do
  wait "${tsan_pids[$i]}" || tsan_failed+=("${tsan_tests[$i]}")
done
for t in "${tsan_tests[@]}"; do
  echo "-- $t"
  cat "$tsan_run/$t.log"
done
if [ ${#tsan_failed[@]} -gt 0 ]; then
  echo "thread sanitizer: ${tsan_failed[*]} failed"
  exit 1
fi

kt_phase "fuzz build"
kt_build "$KT_ROOT/build/fuzz" -DCMAKE_BUILD_TYPE=Debug -DKT_FUZZ=ON -DKT_STRICT=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKT_BIN_DIR="$KT_ROOT/build/bin/fuzzbuild" \
  -- kt_fuzz_all
kt_phase "fuzz targets (side by side)"
"$KT_ROOT/tools/run_fuzzers.sh" "$KT_ROOT/build/bin/fuzzbuild/fuzz" "${KT_FUZZ_SECONDS:-20}"

kt_phase_end
echo "== all tests passed"
