#!/usr/bin/env bash
# The fast mode against its peers on one NTFS image of at least 200,000
# files, in one run, cold (page cache dropped and the mount made afresh
# before each run; needs root) and warm.
#   bench/mft.sh [FILES] [IMAGE]   (default 200000, a file in the build folder)
# Prints seconds and the ratio of each peer to our fast mode. The machine is
# shared: the figures are noisy, compare them within one run only.
set -euo pipefail
cd "$(dirname "$0")/.."
DATEIEN=${1:-200000}
BILD=${2:-build/bench-mft/ntfs-$DATEIEN.img}
WERKZEUG=build/default/bench/quarn-bench
ORT=$(mktemp -d "${TMPDIR:-/tmp}/quarn-mft-XXXXXX")
[ -x "$WERKZEUG" ] || { cmake --preset default >/dev/null && cmake --build --preset default -j 6 >/dev/null; }
[ "$(id -u)" -eq 0 ] || { echo "mft.sh: root is needed for the mount and for dropping the page cache"; exit 1; }
aufraeumen() { umount "$ORT" 2>/dev/null || true; rmdir "$ORT" 2>/dev/null || true; }
trap aufraeumen EXIT

if [ ! -f "$BILD" ]; then
  # 220 folders, 1 GiB in all: file sizes spread from a few bytes to 40 KiB.
  mkdir -p "$(dirname "$BILD")"
  truncate -s 3G "$BILD"
  mkntfs -Q -q -F -f "$BILD" >/dev/null 2>&1
  ntfs-3g -o big_writes "$BILD" "$ORT"
  echo "filling $BILD with $DATEIEN files (once)"
  python3 - "$ORT" "$DATEIEN" <<'PY'
import os, sys, random
wurzel, n = sys.argv[1], int(sys.argv[2])
random.seed(7)
ordner = [os.path.join(wurzel, "o%03d" % i, "u%d" % (i % 7)) for i in range(220)]
for o in ordner:
    os.makedirs(o, exist_ok=True)
block = os.urandom(1 << 16)
ziel = 1 << 30
for i in range(n):
    groesse = min(int(random.expovariate(1.0 / (ziel / n))), 40 << 10)
    with open(os.path.join(ordner[i % 220], "d%06d.bin" % i), "wb") as f:
        f.write(block[:groesse])
PY
  umount "$ORT"
fi

kalt() { sync; echo 3 > /proc/sys/vm/drop_caches; }
einhaengen() { umount "$ORT" 2>/dev/null || true; ntfs-3g -o ro "$BILD" "$ORT"; }
sekunden() {
  local t0 t1
  t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.3f", b-a}'
}

# The MFT's own bytes for dd: offset from the boot sector, length from our read.
read -r MFT_OFFSET < <(python3 -c "
import struct,sys
b=open(sys.argv[1],'rb').read(512)
bps=struct.unpack_from('<H',b,11)[0]; spc=b[13]
cl=bps*spc if spc<=0x80 else 1<<(256-spc)
print(struct.unpack_from('<Q',b,0x30)[0]*cl)" "$BILD")
einhaengen
echo "ours:      $("$WERKZEUG" mft "$BILD")"
echo "our walk:  $("$WERKZEUG" walk "$ORT")"
echo "--schnell: $("$WERKZEUG" walk "$ORT" --schnell)"
MFT_BYTES=$("$WERKZEUG" mft "$BILD" | python3 -c "import json,sys; print(json.load(sys.stdin)['gelesen_bytes'])")
# Totals without NTFS's own files, which the mount hides.
"$WERKZEUG" mft "$BILD" --liste | python3 -c "
import json,sys
d=b=0
for z in sys.stdin:
    e=json.loads(z)
    if e['pfad'].startswith('\$'): continue
    if not e['ordner']: d+=1; b+=e['groesse']
print('ours without system files: dateien %d bytes %d' % (d,b))"

lauf() { # NAME MODE COMMAND...
  local name=$1 modus=$2; shift 2
  if ! command -v "$1" >/dev/null && [ ! -x "$1" ]; then printf '%-26s %-5s missing\n' "$name" "$modus"; return; fi
  if [ "$modus" = kalt ]; then einhaengen; kalt; fi
  local t; t=$(sekunden "$@")
  ERGEBNIS[$name,$modus]=$t
}
declare -A ERGEBNIS
for modus in kalt warm; do
  if [ "$modus" = warm ]; then einhaengen; "$WERKZEUG" walk "$ORT" >/dev/null; fi
  lauf "quarn mft (fast mode)" "$modus" "$WERKZEUG" mft "$BILD"
  lauf "quarn walk (mount)" "$modus" "$WERKZEUG" walk "$ORT"
  lauf "du -s (mount)" "$modus" du -s "$ORT"
  lauf "ntfsls -R -l -f" "$modus" ntfsls -R -l -f "$BILD"
  lauf "fls -r -p" "$modus" fls -r -p "$BILD"
  lauf "dd iflag=direct MFT" "$modus" dd if="$BILD" of=/dev/null bs=4M iflag=direct,skip_bytes,count_bytes \
    skip="$MFT_OFFSET" count="$MFT_BYTES"
done
for modus in kalt warm; do
  wir=${ERGEBNIS["quarn mft (fast mode)",$modus]}
  echo "== $modus (MFT $MFT_BYTES bytes)"
  for name in "quarn mft (fast mode)" "quarn walk (mount)" "du -s (mount)" "ntfsls -R -l -f" "fls -r -p" "dd iflag=direct MFT"; do
    t=${ERGEBNIS[$name,$modus]:-}
    [ -n "$t" ] || continue
    printf '%-26s %8s s   %7.1f x ours\n' "$name" "$t" "$(awk -v a="$t" -v b="$wir" 'BEGIN{print a/b}')"
  done
done
