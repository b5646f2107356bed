#!/usr/bin/env bash
# Checks the cross-built binaries themselves, from their PE tables:
#  - Kovafabiu.dll exports exactly fltLoad, fltSave, Kova_EncodeABIC and
#    Kova_DecodeABIC, by those plain names;
#  - it imports Kovatkrnu.dll by ordinal only, exactly the kernel's twelve
#    services, and otherwise only KERNEL32.dll (global memory among it),
#    msvcrt.dll and, to seed the stack guard, ADVAPI32.dll's random source;
#  - the stand-in Kovatkrnu.dll offers those twelve ordinals without names;
#  - no binary needs a MinGW runtime DLL (libssp-0.dll among them);
#  - every binary is marked DYNAMIC_BASE and NX_COMPAT, and its code checks
#    the stack guard (calls of __stack_chk_fail, found through the symbol
#    table, which the build keeps).
# Usage: check_binaries.sh BIN_DIR
set -euo pipefail
bin=${1:?usage: $0 BIN_DIR}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
failures=0

fail() {
  echo "check_binaries: $*" >&2
  failures=$((failures + 1))
}

# The sorted names of a DLL's export name table.
export_names() {
  "$objdump" -p "$1" | awk '
    /^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
    on && NF == 0 { on = 0 }
    on { print $NF }' | sort
}

# The DLLs a binary imports, one per line.
imported_dlls() {
  "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort
}

# What a binary imports from one DLL: "ordinal name" per entry, where name
# is <none> for an import by ordinal.
imports_from() {
  "$objdump" -p "$1" | awk -v dll="$2" '
    /^[[:space:]]*DLL Name:/ { on = ($3 == dll); next }
    on && /Hint\/Ord/ { next }
    on && NF == 0 { on = 0 }
    on { print $2, $3 }' | sort -n
}

# The ordinals of a DLL's export address table.
export_ordinals() {
  "$objdump" -p "$1" | sed -n 's/.*+base\[ *\([0-9]*\)\].*/\1/p' | sort -n
}

kernel_ordinals="39 135 136 137 144 146 183 184 185 187 188 216"
module="$bin/Kovafabiu.dll"
kernel="$bin/Kovatkrnu.dll"

for f in "$module" "$kernel" "$bin/windows_tests.exe"; do
  [ -f "$f" ] || { fail "missing $f"; continue; }
  for runtime in libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll libssp-0.dll; do
    if imported_dlls "$f" | grep -qix "$runtime"; then
      fail "$(basename "$f") imports the MinGW runtime $runtime"
    fi
  done
  characteristics=$("$objdump" -p "$f" | awk '
    /^DllCharacteristics/ { on = 1; next }
    on && /^[[:space:]]+[A-Z_]+$/ { print $1; next }
    { on = 0 }' | tr '\n' ' ')
  for flag in DYNAMIC_BASE NX_COMPAT; do
    case " $characteristics" in
      *" $flag "*) ;;
      *) fail "$(basename "$f") is not marked $flag (has: $characteristics)" ;;
    esac
  done
  protected=$("$objdump" -d "$f" | grep -c 'call.*<___stack_chk_fail>' || true)
  [ "$protected" -gt 0 ] || fail "$(basename "$f") has no stack protector checks"
done
[ "$failures" -eq 0 ] || exit 1

want_exports=$(printf '%s\n' Kova_DecodeABIC Kova_EncodeABIC fltLoad fltSave | sort)
got_exports=$(export_names "$module")
[ "$got_exports" = "$want_exports" ] ||
  fail "Kovafabiu.dll exports [$(echo $got_exports)], not [$(echo $want_exports)]"

got_dlls=$(imported_dlls "$module" | tr '[:upper:]' '[:lower:]' | tr '\n' ' ')
[ "$got_dlls" = "advapi32.dll kernel32.dll kovatkrnu.dll msvcrt.dll " ] ||
  fail "Kovafabiu.dll imports from [$got_dlls], not only the kernel and system DLLs"

got_imports=$(imports_from "$module" Kovatkrnu.dll)
named=$(echo "$got_imports" | awk '$2 != "<none>"')
[ -z "$named" ] || fail "Kovafabiu.dll imports from Kovatkrnu.dll by name: $named"
got_ordinals=$(echo "$got_imports" | awk '{print $1}' | tr '\n' ' ')
[ "$got_ordinals" = "$kernel_ordinals " ] ||
  fail "Kovafabiu.dll imports the kernel ordinals [$got_ordinals], not [$kernel_ordinals]"

# Result blocks are the system's own global memory, not a stand-in's.
system_imports=$(imports_from "$module" KERNEL32.dll | awk '{print $2}')
for f in GlobalAlloc GlobalLock GlobalHandle GlobalUnlock GlobalReAlloc GlobalFree; do
  echo "$system_imports" | grep -qx "$f" || fail "Kovafabiu.dll does not import $f from KERNEL32.dll"
done

# ADVAPI32.dll only for the random seed of the stack guard.
guard_imports=$(imports_from "$module" ADVAPI32.dll | awk '{print $2}' | sort | tr '\n' ' ')
[ "$guard_imports" = "CryptAcquireContextA CryptGenRandom CryptReleaseContext " ] ||
  fail "Kovafabiu.dll imports [$guard_imports] from ADVAPI32.dll, more than the guard's seed"

kernel_exports=$(export_ordinals "$kernel" | tr '\n' ' ')
for ordinal in $kernel_ordinals; do
  case " $kernel_exports" in
    *" $ordinal "*) ;;
    *) fail "Kovatkrnu.dll does not export ordinal $ordinal" ;;
  esac
done
service_names=$(export_names "$kernel" | grep '^kernel_' | grep -v '^kernel_control_' || true)
[ -z "$service_names" ] ||
  fail "Kovatkrnu.dll exports services by name: $(echo $service_names)"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "check_binaries: exports, ordinal imports, runtime linkage and hardening as required"
