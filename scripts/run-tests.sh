#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build, and a build with the address and undefined-behaviour sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
jobs=$(nproc)

"$root/scripts/build.sh" "$root/build-test"
ctest --test-dir "$root/build-test" -j "$jobs" --output-on-failure --timeout 300

export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$root/scripts/build.sh" "$root/build-asan" -DQELM_SANITIZE=ON -DQELM_BENCH=OFF
ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure --timeout 600

# A bounded run of the compiler's fuzz target (clang with libFuzzer). Only a
# crash found by the fuzzer fails here; a toolchain that cannot build the
# target skips the run.
if command -v clang++ >/dev/null 2>&1 &&
  CC=clang CXX=clang++ "$root/scripts/build.sh" "$root/build-fuzz" -DQELM_FUZZ=ON -DQELM_TESTS=OFF -DQELM_BENCH=OFF; then
  seeds="$root/build-fuzz/fuzz-seeds"
  found="$root/build-fuzz/fuzz-corpus"
  mkdir -p "$seeds" "$found"
  cp "$root"/tests/scripts/*.c "$root"/tests/scripts/*.h "$root/include/qelm.h" "$seeds/"
  (cd "$root/build-fuzz" && ./fuzz/fuzz_compile -max_total_time=60 -rss_limit_mb=4096 -timeout=30 \
    -dict="$root/fuzz/script.dict" \
    -print_final_stats=1 "$found" "$seeds")
else
  echo "fuzz run skipped: the fuzz target could not be built"
fi
