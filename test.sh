#!/usr/bin/env bash
# Sets everything up like ./run.sh, then runs the whole test suite: the unit
# tests of the release build, a short run of every benchmark, the same tests
# under AddressSanitizer and UBSan, a short bounded run of every fuzz target,
# and the platform-boundary check.  Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
kt_install_packages

# Tests never need a desktop: the window and display layers run on SDL's
# dummy video driver, which behaves like a real one without showing anything.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}"

echo "== platform boundary"
"$KT_ROOT/tools/check_boundary.sh"

echo "== release build and tests"
kt_build "$KT_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT_WERROR=ON -DKT_STRICT=ON
ctest --test-dir "$KT_ROOT/build" --output-on-failure -j "$KT_JOBS"

echo "== benchmarks (a short run of each: they must run; their ratios are printed)"
for bench in "$KT_ROOT"/build/bin/bench_*; do
  echo "-- $(basename "$bench")"
  out=$("$bench" --benchmark_min_time=0.01 2>/dev/null) || { echo "benchmark failed: $bench"; exit 1; }
  printf '%s\n' "$out" | sed 's/\x1b\[[0-9;]*m//g' | grep -v -E '^(BM_[^=]*|-+|Benchmark .*|)$' || true
done

echo "== sanitizer build and tests"
kt_build "$KT_ROOT/build/asan" -DCMAKE_BUILD_TYPE=Debug -DKT_WERROR=ON -DKT_STRICT=ON -DKT_SANITIZE=ON \
  -DKT_BENCH=OFF -DKT_BIN_DIR="$KT_ROOT/build/bin/asan" -DKT_DEMO_DATA_ROOT="$KT_ROOT/build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$KT_ROOT/build/asan" --output-on-failure -j "$KT_JOBS"

echo "== fuzz targets"
kt_build "$KT_ROOT/build/fuzz" -DCMAKE_BUILD_TYPE=Debug -DKT_FUZZ=ON -DKT_STRICT=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKT_BIN_DIR="$KT_ROOT/build/bin/fuzzbuild"
"$KT_ROOT/tools/run_fuzzers.sh" "$KT_ROOT/build/bin/fuzzbuild/fuzz" "${KT_FUZZ_SECONDS:-20}"

echo "== all tests passed"
