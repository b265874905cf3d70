#!/usr/bin/env bash
# Our walk against du, gdu and ncdu on one synthetic tree, warm cache, in one
# run. Usage: bench/walk.sh [ENTRIES] [FOLDER]   (default 1000000, a temp folder)
set -euo pipefail
cd "$(dirname "$0")/.."
EINTRAEGE=${1:-1000000}
ORDNER=${2:-${TMPDIR:-/tmp}/quarn-bench-baum-$EINTRAEGE}
WERKZEUG=build/default/bench/quarn-bench
[ -x "$WERKZEUG" ] || { cmake --preset default >/dev/null && cmake --build --preset default >/dev/null; }
if [ ! -d "$ORDNER" ]; then
  echo "making $EINTRAEGE entries in $ORDNER"
  "$WERKZEUG" erzeugen "$ORDNER" --eintraege "$EINTRAEGE"
fi

# best of N wall-clock seconds of a command
beste() {
  local n=$1; shift
  local best=""
  for _ in $(seq "$n"); do
    local t0 t1
    t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v c="$best" 'BEGIN{d=b-a; if(c==""||d<c) c=d; printf "%.3f", c}')
  done
  echo "$best"
}

"$WERKZEUG" walk "$ORDNER" >/dev/null; du -s "$ORDNER" >/dev/null   # warm the caches
echo "quarn: $("$WERKZEUG" walk "$ORDNER")"
wir=$(beste 5 "$WERKZEUG" walk "$ORDNER")
printf '%-22s %8s s\n' "quarn-bench walk" "$wir"
vergleich() {
  local name=$1; shift
  if ! command -v "$1" >/dev/null; then printf '%-22s  missing\n' "$name"; return; fi
  local t; t=$(beste 3 "$@")
  printf '%-22s %8s s   %6.1f x ours\n' "$name" "$t" "$(awk -v a="$t" -v b="$wir" 'BEGIN{print a/b}')"
}
vergleich "du -s" du -s "$ORDNER"
vergleich "gdu -n" gdu -n -p "$ORDNER"
vergleich "ncdu -o /dev/null" ncdu -q -o /dev/null "$ORDNER"
