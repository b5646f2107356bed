#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz: clang, ASan + UBSan) and runs
# each one for a set time, starting from its seed corpus in
# fuzz/corpus/<target>/. What a run discovers goes to a working corpus in
# the build folder, never into the repository.
#
#   scripts/fuzz.sh [seconds per target]     (default 15; CI uses 60)
#   KOVA_FUZZ_BUILD=/tmp/build-fuzz scripts/fuzz.sh 60
#
# Prints one line per target with its executions, and fails when a
# target finds a crash, a leak or a failed check; the input that did it is
# kept beside the log as <build>/<target>-crash-* for `<target> <file>`.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-15}"
build="${KOVA_FUZZ_BUILD:-build/fuzz}"

cmake --preset fuzz -B "$build" > /dev/null
cmake --build "$build" -j "$(nproc)"

shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets built in $build/fuzz" >&2
  exit 1
fi

# One target a core: each libFuzzer run is single-threaded, so on a
# machine with N cores N targets run side by side for the same wall time
# as one (KOVA_FUZZ_JOBS overrides). The lines come out in target order.
jobs="${KOVA_FUZZ_JOBS:-$(nproc)}"

run_target() {
  local target="$1" name work log runs
  name="$(basename "$target")"
  work="$build/corpus/$name"
  log="$build/$name.log"
  mkdir -p "$work"
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$build/$name-" \
       "$work" "${seeds[@]}" > "$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    echo "fuzz: $name: ${runs:-?} executions in ${seconds} s, corpus $(ls "$work" | wc -l) inputs"
    return 0
  fi
  echo "fuzz: $name FAILED; the end of $log:"
  tail -n 40 "$log"
  return 1
}

runnable=()
for target in "${targets[@]}"; do
  [ -x "$target" ] && [ -f "$target" ] && runnable+=("$target")
done

source scripts/side_by_side.sh
side_by_side "$jobs" run_target "${runnable[@]}"
