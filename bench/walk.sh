#!/usr/bin/env bash
# Our walk against the bare system-call pool (bench/nackter_pool.c) and the
# peers du, gdu and ncdu, on a synthetic tree and on the real folders given.
#
#   bench/walk.sh [ENTRIES] [--runden N] [--kalt] [--baum DIR] [--ohne-baum] [FOLDER ...]
#
# ENTRIES (default 1000000) sizes the synthetic tree, made in DIR (default a
# temp folder) when missing. Each round runs every program once, back to back,
# so a burst of load on a shared machine hits all of them alike; the table
# gives the best and the range over the rounds, and our walk's ratio to the
# bare pool per round. --kalt (root only) drops the page cache before every
# run, so each one reads the folders from the disk. Every program stays on
# the target's file system (-x), as our walk does.
set -euo pipefail
cd "$(dirname "$0")/.."
EINTRAEGE=1000000
RUNDEN=5
KALT=0
BAUM=""
MIT_BAUM=1
ZIELE=()
while (($#)); do
  case $1 in
    --runden) RUNDEN=$2; shift 2 ;;
    --kalt) KALT=1; shift ;;
    --baum) BAUM=$2; shift 2 ;;
    --ohne-baum) MIT_BAUM=0; shift ;;
    -h|--help) sed -n 2,13p "$0"; exit 0 ;;
    *) if [[ $1 =~ ^[0-9]+$ ]] && ((${#ZIELE[@]} == 0)) && [ ! -d "$1" ]; then EINTRAEGE=$1; else ZIELE+=("$1"); fi; shift ;;
  esac
done
BAUM=${BAUM:-${TMPDIR:-/tmp}/quarn-bench-baum-$EINTRAEGE}
if ((KALT)) && [ "$(id -u)" -ne 0 ]; then echo "walk.sh: --kalt drops the page cache and needs root" >&2; exit 2; fi

WERKZEUG=build/default/bench/quarn-bench
NACKT=build/default/bench/nackter-pool
if [ ! -x "$WERKZEUG" ] || [ ! -x "$NACKT" ]; then
  cmake --preset default >/dev/null && cmake --build --preset default -j 6 --target quarn-bench nackter-pool >/dev/null
fi
if ((MIT_BAUM)); then
  if [ ! -d "$BAUM" ]; then
    echo "making $EINTRAEGE entries in $BAUM"
    "$WERKZEUG" erzeugen "$BAUM" --eintraege "$EINTRAEGE" >/dev/null
  fi
  ZIELE=("$BAUM" "${ZIELE[@]}")
fi
((${#ZIELE[@]})) || { echo "walk.sh: nothing to measure" >&2; exit 2; }

# wall-clock seconds of one run of a command, its output dropped
einmal() {
  ((KALT)) && { sync; echo 3 >/proc/sys/vm/drop_caches; }
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.4f", b-a}'
}

messen() {
  local ziel=$1
  local -a namen=("nackter-pool" "quarn-bench walk" "du -sx" "gdu -nx" "ncdu -x -o /dev/null")
  local -a befehle=("$NACKT $ziel" "$WERKZEUG walk $ziel" "du -sx $ziel" "gdu -n -p -x $ziel"
                    "ncdu -q -x -o /dev/null $ziel")
  local -A zeiten=()
  local i r
  if ((!KALT)); then # warm the caches
    "$WERKZEUG" walk "$ziel" >/dev/null 2>&1 || true
    "$NACKT" "$ziel" >/dev/null 2>&1 || true
  fi
  local zeile; zeile=$("$WERKZEUG" walk "$ziel" 2>/dev/null || true)
  local nackt_zeile; nackt_zeile=$("$NACKT" "$ziel" 2>/dev/null || true)
  for ((r = 0; r < RUNDEN; ++r)); do
    for i in "${!namen[@]}"; do
      local prog=${befehle[$i]%% *}
      if ! command -v "$prog" >/dev/null; then zeiten[$i]="fehlt"; continue; fi
      # shellcheck disable=SC2086 # the command line is split on purpose
      zeiten[$i]="${zeiten[$i]:-} $(einmal ${befehle[$i]})"
    done
  done
  local art=warm; ((KALT)) && art=kalt
  echo
  echo "== $ziel ($art, $RUNDEN rounds interleaved; the machine is shared, so times are noisy)"
  echo "quarn:        $zeile"
  echo "nackter-pool: $nackt_zeile"
  awk -v knoten="$(sed -n 's/.*"knoten":\([0-9]*\).*/\1/p' <<<"$zeile")" \
      -v rss="$(sed -n 's/.*"rss_bytes":\([0-9]*\).*/\1/p' <<<"$zeile")" \
      'BEGIN{ if (knoten > 0) printf "memory:       %.1f bytes an entry (peak RSS / nodes)\n", rss / knoten }'
  printf '%-22s %8s  %-17s %9s  %s\n' "" "best s" "range s" "x bare" "x ours"
  for i in "${!namen[@]}"; do
    printf '%s\n' "${namen[$i]}|${zeiten[$i]}"
  done | awk -F'|' '
    { name[NR] = $1; n = split($2, t, " "); anzahl[NR] = n
      if ($2 ~ /fehlt/) { fehlt[NR] = 1; next }
      lo = ""; hi = ""
      for (k = 1; k <= n; ++k) { zeit[NR, k] = t[k] + 0
        if (lo == "" || t[k] + 0 < lo) lo = t[k] + 0; if (hi == "" || t[k] + 0 > hi) hi = t[k] + 0 }
      best[NR] = lo; max[NR] = hi }
    END {
      for (z = 1; z <= NR; ++z) {
        if (fehlt[z]) { printf "%-22s  missing\n", name[z]; continue }
        printf "%-22s %8.3f  %7.3f-%-9.3f %8.2f x  %6.2f x", name[z], best[z], best[z], max[z], best[z] / best[1], best[z] / best[2]
        if (z == 2) {
          lo = ""; hi = ""
          for (k = 1; k <= anzahl[z]; ++k) { q = zeit[2, k] / zeit[1, k]
            if (lo == "" || q < lo) lo = q; if (hi == "" || q > hi) hi = q }
          printf "   (per round %.2f-%.2f x bare)", lo, hi
        }
        printf "\n"
      } }'
}

for z in "${ZIELE[@]}"; do
  messen "$z"
done
