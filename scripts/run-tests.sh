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
