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

# One run of a command: its wall-clock seconds, a colon, and the seconds it
# reports itself as "sekunden" (the scan alone, without start and exit), or
# the wall-clock again for a program that reports none.
einmal() {
  ((KALT)) && { sync; echo 3 >/proc/sys/vm/drop_caches; }
  local t0 t1 aus
  t0=$(date +%s.%N)
  aus=$("$@" 2>/dev/null || true)
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" -v aus="$aus" 'BEGIN{
    s = b - a; if (match(aus, /"sekunden":[0-9.]+/)) s = substr(aus, RSTART + 11, RLENGTH - 11)
    printf "%.4f:%.4f", b - a, s }'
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
  # The process's own start (libraries, threads, buffers) is no cost of an
  # entry: an empty folder's walk gives it, for the second figure.
  local leer; leer=$(mktemp -d)
  local grund; grund=$("$WERKZEUG" walk "$leer" 2>/dev/null | sed -n 's/.*"rss_bytes":\([0-9]*\).*/\1/p' || true)
  rmdir "$leer"
  awk -v knoten="$(sed -n 's/.*"knoten":\([0-9]*\).*/\1/p' <<<"$zeile")" \
      -v rss="$(sed -n 's/.*"rss_bytes":\([0-9]*\).*/\1/p' <<<"$zeile")" -v grund="${grund:-0}" \
      'BEGIN{ if (knoten > 0) printf "memory:       %.1f bytes an entry (peak RSS / nodes); %.1f above the %.1f MB of an empty folder'"'"'s walk\n", rss / knoten, (rss - grund) / knoten, grund / 1e6 }'
  echo "Wall: the whole process, best and range. Scan: the time the bare pool and our walk report"
  echo "themselves, from the first thread's start to the finished tree, without process start and exit."
  printf '%-22s %8s  %-17s %8s  %8s %8s  %s\n' "" "wall s" "range s" "x bare" "x ours" "scan s" "scan x bare"
  for i in "${!namen[@]}"; do
    printf '%s\n' "${namen[$i]}|${zeiten[$i]}"
  done | awk -F'|' '
    { name[NR] = $1; n = split($2, t, " "); anzahl[NR] = n
      if ($2 ~ /fehlt/) { fehlt[NR] = 1; next }
      lo = ""; hi = ""; slo = ""
      for (k = 1; k <= n; ++k) { split(t[k], teil, ":"); w = teil[1] + 0; s = teil[2] + 0
        scan[NR, k] = s
        if (lo == "" || w < lo) lo = w; if (hi == "" || w > hi) hi = w; if (slo == "" || s < slo) slo = s }
      best[NR] = lo; max[NR] = hi; sbest[NR] = slo }
    END {
      for (z = 1; z <= NR; ++z) {
        if (fehlt[z]) { printf "%-22s  missing\n", name[z]; continue }
        printf "%-22s %8.3f  %7.3f-%-9.3f %6.2f x  %6.2f x", name[z], best[z], best[z], max[z], best[z] / best[1], best[z] / best[2]
        if (z <= 2) printf " %8.3f %8.2f x", sbest[z], sbest[z] / sbest[1]
        if (z == 2) {
          lo = ""; hi = ""
          for (k = 1; k <= anzahl[z]; ++k) { q = scan[2, k] / scan[1, k]
            if (lo == "" || q < lo) lo = q; if (hi == "" || q > hi) hi = q }
          printf "  (per round %.2f-%.2f)", lo, hi
        }
        printf "\n"
      } }'
}

for z in "${ZIELE[@]}"; do
  messen "$z"
done
