#!/usr/bin/env bash
# Checks that every ELF binary under the given folders (or the given files)
# carries the hardening of cmake/Hardening.cmake and debian/rules, with
# devscripts' hardening-check: executables PIE, the stack protector, the
# checked C library functions, RELRO, BIND_NOW. Debug symbol files
# (usr/lib/debug) are not binaries and are left out.
#
# Two checks are made otherwise:
# - Control flow marks. hardening-check looks for the IBT and SHSTK property
#   note, which the linker keeps only when every object linked has it, and
#   Debian 12's C library start files (crti.o, crtn.o, Scrt1.o) have none:
#   no program or library linked there can pass. So the check is on our own
#   code instead: every function a library exports, and an executable's
#   code somewhere, must start with the endbr64 that -fcf-protection puts at
#   indirect branch targets.
# - The checked functions. hardening-check fails a binary that calls only
#   unchecked ones even when nothing could have been checked. Global memory
#   calls memset alone, on blocks whose size the compiler cannot see (the
#   caller's), so fortification has nothing to check there: that library is
#   let off that one item, and its report still lists what it calls.
#
# Usage: check-hardening.sh PATH...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 PATH..." >&2; exit 2; }

nofortify_pattern='libkova_global_memory.so*'

is_elf() { [ "$(head -c 4 "$1" 2>/dev/null | od -An -tx1 | tr -d " ")" = 7f454c46 ]; }

# The addresses of the functions a binary defines in its dynamic symbol
# table whose first instruction is not endbr64; prints "none" for an
# executable without a single endbr64.
missing_branch_marks() {
  local file=$1
  local exported
  exported=$(nm -D --defined-only "$file" | awk '$2 == "T" { sub(/^0+/, "", $1); print $1, $3 }')
  objdump -d --no-show-raw-insn "$file" | awk -v exported="$exported" -v exe="$2" '
    BEGIN {
      n = split(exported, f, "\n")
      for (i = 1; i <= n; i++) { split(f[i], p, " "); if (p[1] != "") name[p[1]] = p[2] }
    }
    /^ +[0-9a-f]+:\t/ {
      addr = $1; sub(/:$/, "", addr); sub(/^0+/, "", addr)
      if ($2 == "endbr64") marks++
      if (addr in name) { if ($2 != "endbr64") print name[addr]; delete name[addr] }
    }
    END {
      for (a in name) print name[a] " (not found)"
      if (exe == "yes" && marks == 0) print "none"
    }'
}

files=()
for path in "$@"; do
  if [ -d "$path" ]; then
    while IFS= read -r -d '' f; do
      is_elf "$f" && files+=("$f")
    done < <(find "$path" -type f -not -path '*/usr/lib/debug/*' -print0 | sort -z)
  elif is_elf "$path"; then
    files+=("$path")
  fi
done
[ ${#files[@]} -gt 0 ] || { echo "check-hardening.sh: no ELF binaries under $*" >&2; exit 1; }

failed=0
for f in "${files[@]}"; do
  options=(--nocfprotection)
  # shellcheck disable=SC2053
  [[ $(basename "$f") == $nofortify_pattern ]] && options+=(--nofortify)
  if ! report=$(hardening-check --verbose "${options[@]}" "$f"); then
    echo "$report"
    failed=1
    continue
  fi
  exe=no
  readelf -l "$f" | grep -q INTERP && exe=yes
  unmarked=$(missing_branch_marks "$f" "$exe")
  if [ -n "$unmarked" ]; then
    echo "$f: without endbr64 at the start: $(echo "$unmarked" | tr '\n' ' ')"
    failed=1
    continue
  fi
  echo "ok: $f"
done
if [ $failed -ne 0 ]; then
  echo "check-hardening.sh: some binaries lack their hardening (see above)" >&2
  exit 1
fi
echo "check-hardening.sh: ${#files[@]} binaries hardened"
