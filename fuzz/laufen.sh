#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a set time.
#   fuzz/laufen.sh [--sekunden N] [--bau DIR] [ZIEL...]
# ZIEL is satz, laeufe or helfer (all when none is named). Findings land in
# DIR/funde; the corpus grows in DIR/korpus/ZIEL.
set -euo pipefail
cd "$(dirname "$0")/.."
sekunden=60
bau=build/fuzz
ziele=()
while (($#)); do
  case "$1" in
    --sekunden) sekunden="$2"; shift 2 ;;
    --bau) bau="$2"; shift 2 ;;
    *) ziele+=("$1"); shift ;;
  esac
done
((${#ziele[@]})) || ziele=(satz laeufe helfer)
command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (scripts/setup installs it)"; exit 77; }

mkdir -p "$bau/funde"
quellen=(src/mft/satz.cpp src/mft/laeufe.cpp src/mft/treiber.cpp src/mft/helfer.cpp src/kern/pool.cpp src/kern/fehlercodes.cpp src/kern/text.cpp)
for z in "${ziele[@]}"; do
  prog="$bau/${z}_fuzz"
  neu=0
  [ -x "$prog" ] || neu=1
  for q in "fuzz/${z}_fuzz.cpp" "${quellen[@]}" src/mft/*.hpp; do
    [ "$q" -nt "$prog" ] && neu=1
  done
  if ((neu)); then
    clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
      -Isrc -o "$prog" "fuzz/${z}_fuzz.cpp" "${quellen[@]}" -lpthread
  fi
  mkdir -p "$bau/korpus/$z"
  echo "fuzz: $z for ${sekunden}s"
  "$prog" -max_total_time="$sekunden" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$bau/funde/${z}-" -print_final_stats=0 "$bau/korpus/$z" 2>&1 | tail -n 3
done
