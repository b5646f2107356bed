#!/usr/bin/env bash
# Runs every host test program of a build under valgrind memcheck: any
# invalid read or write, use of an uninitialised value, or block lost
# (definitely or indirectly) fails the run. Child processes that a test
# forks are checked too; programs a test executes are not.
#
#   scripts/memcheck.sh build/release
#
# Tests whose point is a block of hundreds of megabytes, or a probe of a
# megabyte of random bytes, are left out (KOVA_MEMCHECK_FILTER, a
# GoogleTest filter): under valgrind they take minutes and prove nothing
# the sanitizer builds do not.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:?usage: scripts/memcheck.sh <build dir>}"
filter="${KOVA_MEMCHECK_FILTER:--*HugeBlock*:*NoWorkForItsDeepPass*}"

shopt -s nullglob
programs=("$build"/tests/*/*_tests)
if [ ${#programs[@]} -eq 0 ]; then
  echo "memcheck: no test programs in $build/tests" >&2
  exit 1
fi

# Programs run side by side, one a core (KOVA_MEMCHECK_JOBS overrides):
# valgrind runs each on one thread. The lines come out in program order.
jobs="${KOVA_MEMCHECK_JOBS:-$(nproc)}"

check_program() {
  local program="$1" name log
  name="$(basename "$program")"
  log="$build/memcheck-$name.log"
  if (cd "$(dirname "$program")" &&
      valgrind --error-exitcode=99 --leak-check=full \
        --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
        --suppressions="$OLDPWD/tests/reliability/valgrind.supp" \
        --quiet "./$name" --gtest_brief=1 --gtest_filter="$filter") > "$log" 2>&1; then
    echo "memcheck: $name clean"
    return 0
  fi
  echo "memcheck: $name FAILED; the end of $log:"
  tail -n 60 "$log"
  return 1
}

runnable=()
for program in "${programs[@]}"; do
  [ -x "$program" ] && runnable+=("$program")
done

source scripts/side_by_side.sh
side_by_side "$jobs" check_program "${runnable[@]}"
