#!/usr/bin/env bash
# run-fuzz.sh BUILD SECONDS [TARGET...]: runs each fuzz target of the build
# folder BUILD (configured with -DQELM_FUZZ=ON) for SECONDS seconds, with
# the seeds that fuzz_seeds writes (the compiler's: the test scripts), the
# target's dictionary and the corpus kept from earlier runs in BUILD.
# Without targets it runs all of them, FUZZ_JOBS (default 4) at a time.
# Fails when a target reports a crash, a timeout of one input, a memory
# blow-up or a sanitizer report; the input is left in BUILD/fuzz-findings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=$2
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/fuzz_*; do
    name=$(basename "$t")
    [ "$name" = fuzz_seeds ] || targets+=("${name#fuzz_}")
  done
fi

# Seeds are written afresh for each run, so that runs may share the build.
seeds=$(mktemp -d "$build/fuzz-seeds.XXXXXX")
trap 'rm -rf "$seeds"' EXIT
"$build/fuzz/fuzz_seeds" "$seeds"
mkdir -p "$seeds/compile"
cp "$root"/tests/scripts/*.c "$root"/tests/scripts/*.h "$root/include/qelm.h" "$seeds/compile/"

run_one() {
  local name=$1
  local corpus="$build/fuzz-corpus/$name" work="$build/fuzz-work/$name" findings="$build/fuzz-findings"
  mkdir -p "$corpus" "$work" "$findings" "$seeds/$name"
  local dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict=("-dict=$root/fuzz/$name.dict")
  # An input may take a few seconds under the sanitizers; 25 s is a hang.
  if (cd "$work" && "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 \
      -artifact_prefix="$findings/$name-" -print_final_stats=1 "${dict[@]}" "$corpus" "$seeds/$name" \
      >"$build/fuzz-$name.log" 2>&1); then
    echo "fuzz_$name: ${seconds} s, no finding"
  else
    echo "fuzz_$name: FINDING (see $build/fuzz-$name.log)"
    tail -40 "$build/fuzz-$name.log"
    return 1
  fi
}

export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
jobs=${FUZZ_JOBS:-4}
failed=0
pids=()
for name in "${targets[@]}"; do
  run_one "$name" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit $failed
