#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build, and a build with the address and undefined-behaviour sanitizers;
# then the tests of threads under the thread sanitizer, and every fuzz target
# for a bounded time.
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

# The tests that exercise threads (script threads, the window-request queue,
# sound streaming, MIDI and CD output, the network, the restart stress test)
# under the thread sanitizer. A report fails the test program. The demo
# title's run is left out: it is drawing more than threads, and under the
# thread sanitizer on a loaded machine it outlasts its time limits.
thread_tests='^(ThreadTest|ThreadProgramsTest|VmTest|GatewayTest|TitleRunTest|RestartStressTest|SoundSlots|SoundScriptTest|MidiPlayerTest|MidiOutputTest|MidiCdTitleTest|CdAudioTest|NetTest|NetScriptTest)\.'
cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELM_TSAN=ON -DQELM_BENCH=OFF >/dev/null
cmake --build "$root/build-tsan" -j "$jobs" --target test_vm test_host test_media test_net
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
  ctest --test-dir "$root/build-tsan" -R "$thread_tests" -j "$jobs" --output-on-failure --timeout 600

# Every fuzz target for a bounded time (clang with libFuzzer): FUZZ_SECONDS
# each (45 by default, about 10 minutes in all). A crash, a timeout of one
# input or a sanitizer report fails the run; a toolchain that cannot build
# the targets skips it.
if command -v clang++ >/dev/null 2>&1 &&
  CC=clang CXX=clang++ "$root/scripts/build.sh" "$root/build-fuzz" -DQELM_FUZZ=ON -DQELM_TESTS=OFF -DQELM_BENCH=OFF; then
  unset ASAN_OPTIONS UBSAN_OPTIONS
  "$root/scripts/run-fuzz.sh" "$root/build-fuzz" "${FUZZ_SECONDS:-45}"
else
  echo "fuzz run skipped: the fuzz targets could not be built"
fi
