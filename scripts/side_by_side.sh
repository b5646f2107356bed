# Sourced by the fuzz and memcheck drivers: runs one command per item, up to
# a number at once, and prints what each said in the order of the items
# (what a failed one said goes to standard error).
#
#   side_by_side JOBS FUNCTION ITEM...
#
# FUNCTION ITEM is run in the background with its output kept apart; its
# exit status says whether the item passed. Returns 1 when any item failed.
side_by_side() {
  local jobs="$1" fn="$2"
  shift 2
  local kept i=0 item
  kept="$(mktemp -d "${TMPDIR:-/tmp}/side-by-side.XXXXXX")"
  for item in "$@"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
      wait -n || true
    done
    (
      if "$fn" "$item" > "$kept/$i.out" 2>&1; then
        echo ok > "$kept/$i.status"
      fi
    ) &
    i=$((i + 1))
  done
  wait
  local status=0
  for ((i = 0; i < $#; i++)); do
    if [ -f "$kept/$i.status" ]; then
      cat "$kept/$i.out"
    else
      cat "$kept/$i.out" >&2
      status=1
    fi
  done
  rm -rf "$kept"
  return $status
}
