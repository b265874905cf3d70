#!/usr/bin/env bash
# Our duplicate search (scan + search, through the command set) against
# jdupes, fdupes and rmlint on one corpus of its own, warm cache, in one run;
# every tool's groups are checked against a whole-content comparison.
# Usage: bench/duplikate.sh [MIN_BYTES] [FOLDER]   (default 1, a temp folder)
set -euo pipefail
cd "$(dirname "$0")/.."
MIN=${1:-1}
ORDNER=${2:-${TMPDIR:-/tmp}/quarn-bench-duplikate}
WERKZEUG=build/default/bench/quarn-bench
[ -x "$WERKZEUG" ] || { cmake --preset default >/dev/null && cmake --build --preset default >/dev/null; }
ARBEIT=$(mktemp -d)
trap 'rm -rf "$ARBEIT"' EXIT

if [ ! -d "$ORDNER/korpus" ]; then
  echo "making the corpus in $ORDNER/korpus"
  python3 - "$ORDNER/korpus" <<'PY'
import os, random, sys
wurzel = sys.argv[1]
r = random.Random(12)
ordner = [os.path.join(wurzel, "o%03d" % i, "u%d" % (i % 5)) for i in range(200)]
for o in ordner:
    os.makedirs(o, exist_ok=True)
zaehler = [0]
def pfad():
    zaehler[0] += 1
    return os.path.join(r.choice(ordner), "f%06d.bin" % zaehler[0])
def schreiben(inhalt):
    p = pfad()
    with open(p, "wb") as f:
        f.write(inhalt)
    return p
def groesse(lo, hi):  # log-uniform
    return int(round(2 ** r.uniform(lo.bit_length() - 1, hi.bit_length() - 1)))
alle = []
for _ in range(20000):                                  # unique files, many sizes shared
    alle.append(schreiben(r.randbytes(groesse(1, 256 * 1024))))
for _ in range(1500):                                   # exact copies, 2 to 4 each
    b = r.randbytes(groesse(1024, 1024 * 1024))
    for _ in range(r.randint(2, 4)):
        alle.append(schreiben(b))
for _ in range(8):                                      # a few large copies
    b = r.randbytes(16 * 1024 * 1024 + r.randint(0, 4096))
    for _ in range(2):
        alle.append(schreiben(b))
for _ in range(300):                                    # differ only in the middle
    n = groesse(200 * 1024, 2 * 1024 * 1024)
    b = bytearray(r.randbytes(n))
    schreiben(bytes(b))
    b[n // 2] ^= 0xFF
    schreiben(bytes(b))
for _ in range(300):                                    # differ in the last byte
    n = groesse(1024, 2 * 1024 * 1024)
    b = bytearray(r.randbytes(n))
    schreiben(bytes(b))
    b[-1] ^= 0xFF
    schreiben(bytes(b))
for _ in range(500):                                    # empty files
    schreiben(b"")
for i in range(500):                                    # further hard links
    os.link(r.choice(alle), os.path.join(r.choice(ordner), "hart%04d.bin" % i))
for i in range(500):                                    # symbolic links
    os.symlink(r.choice(alle), os.path.join(r.choice(ordner), "link%04d.bin" % i))
PY
fi
KORPUS="$ORDNER/korpus"

# best of N wall-clock seconds of a command, run in the working folder
beste() {
  local n=$1; shift
  local best=""
  for _ in $(seq "$n"); do
    local t0 t1
    t0=$(date +%s.%N); (cd "$ARBEIT/leer" && "$@" >/dev/null 2>&1); t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v c="$best" 'BEGIN{d=b-a; if(c==""||d<c) c=d; printf "%.3f", c}')
  done
  echo "$best"
}
mkdir -p "$ARBEIT/leer"

# Each tool's groups once, for the comparison.
"$WERKZEUG" duplikate "$KORPUS" --min "$MIN" --antwort >"$ARBEIT/quarn.json"
jdupes -r -q -X "size+=:$MIN" "$KORPUS" >"$ARBEIT/jdupes.txt" || true
fdupes -r -q -n -G "$MIN" "$KORPUS" >"$ARBEIT/fdupes.txt" || true
(cd "$ARBEIT/leer" && rmlint -T df -L -F --size "$MIN" -o json:"$ARBEIT/rmlint.json" "$KORPUS" >/dev/null 2>&1) || true
rm -f "$ARBEIT"/leer/*

echo "quarn: $("$WERKZEUG" duplikate "$KORPUS" --min "$MIN")"
python3 - "$KORPUS" "$MIN" "$ARBEIT" <<'PY'
import hashlib, json, os, sys
from collections import defaultdict
korpus, mindest, arbeit = sys.argv[1], int(sys.argv[2]), sys.argv[3]
mindest = max(mindest, 1)
def inode(p):
    st = os.stat(p, follow_symlinks=False)
    return (st.st_dev, st.st_ino)
def kanonisch(gruppen):
    aus = set()
    for g in gruppen:
        s = frozenset(inode(p) for p in g)
        if len(s) >= 2:
            aus.add(s)
    return aus
# The whole-content comparison: regular files by (size, digest of every byte), one path per inode.
nach_groesse = defaultdict(list)
gesehen = set()
for d, _, namen in os.walk(korpus):
    for n in sorted(namen):
        p = os.path.join(d, n)
        st = os.stat(p, follow_symlinks=False)
        if not os.path.isfile(p) or os.path.islink(p) or st.st_size < mindest:
            continue
        if (st.st_dev, st.st_ino) in gesehen:
            continue
        gesehen.add((st.st_dev, st.st_ino))
        nach_groesse[st.st_size].append(p)
kandidaten = [(n, p) for n, ps in nach_groesse.items() if len(ps) > 1 for p in ps]
inhalt = defaultdict(list)
stichprobe = defaultdict(list)
for n, p in kandidaten:
    with open(p, "rb") as f:
        b = f.read()
    inhalt[(n, hashlib.sha256(b).digest())].append(p)
    probe = b if n <= 131072 else b[:65536] + b[-65536:]
    stichprobe[(n, hashlib.sha256(probe).digest())].append(p)
wahr = kanonisch(g for g in inhalt.values() if len(g) > 1)
# What the design must read: both samples of every candidate, and whole
# files only where a stage-1 group reaches stage 2.
muss = sum(min(n, 131072) for n, _ in kandidaten)
muss += sum(n * len(g) for (n, _), g in stichprobe.items() if len(g) > 1 and n > 131072)
j = json.load(open(os.path.join(arbeit, "quarn.json")))
unsere = kanonisch([os.path.join(z["ort"], z["name"]) for z in g["zeilen"]] for g in j["gruppen"])
def textgruppen(datei):
    gruppen, g = [], []
    for zeile in open(datei, encoding="utf-8", errors="surrogateescape"):
        zeile = zeile.rstrip("\n")
        if zeile:
            g.append(zeile)
        elif g:
            gruppen.append(g); g = []
    if g:
        gruppen.append(g)
    return gruppen
def rmlint_gruppen(datei):
    try:
        d = json.load(open(datei))
    except Exception:
        return []
    g = defaultdict(list)
    for e in d:
        if e.get("type") == "duplicate_file":
            g[e["checksum"]].append(e["path"])
    return list(g.values())
print("whole-content comparison: %d groups, %d files; candidates %d" % (len(wahr), sum(len(g) for g in wahr), len(kandidaten)))
print("bytes the design must read: %d" % muss)
for name, gruppen in [("quarn", unsere), ("jdupes", kanonisch(textgruppen(os.path.join(arbeit, "jdupes.txt")))),
                      ("fdupes", kanonisch(textgruppen(os.path.join(arbeit, "fdupes.txt")))),
                      ("rmlint", kanonisch(rmlint_gruppen(os.path.join(arbeit, "rmlint.json"))))]:
    falsch, fehlt = gruppen - wahr, wahr - gruppen
    print("%-7s groups %5d  equal to the whole-content comparison: %s%s" % (
        name, len(gruppen), "yes" if not falsch and not fehlt else "NO",
        "" if not falsch and not fehlt else " (%d not in it, %d missing)" % (len(falsch), len(fehlt))))
PY

"$WERKZEUG" duplikate "$KORPUS" --min "$MIN" >/dev/null   # warm
wir=$(beste 3 "$(pwd)/$WERKZEUG" duplikate "$KORPUS" --min "$MIN")
printf '%-26s %8s s\n' "quarn-bench duplikate" "$wir"
vergleich() {
  local name=$1; shift
  if ! command -v "$1" >/dev/null; then printf '%-26s  missing\n' "$name"; return; fi
  local t; t=$(beste 3 "$@")
  printf '%-26s %8s s   %6.2f x ours\n' "$name" "$t" "$(awk -v a="$t" -v b="$wir" 'BEGIN{print a/b}')"
}
vergleich "jdupes -r -q" jdupes -r -q -X "size+=:$MIN" "$KORPUS"
vergleich "fdupes -r -q -n" fdupes -r -q -n -G "$MIN" "$KORPUS"
vergleich "rmlint -T df -L -F" rmlint -T df -L -F --size "$MIN" -o json:rmlint.json "$KORPUS"

# The whole-file stage on one thread against b3sum on one thread, taken in
# turns so that a change in the machine's load meets both alike.
GROSS="$ORDNER/gross.bin"
[ -f "$GROSS" ] || head -c $((512 * 1024 * 1024)) /dev/urandom >"$GROSS"
cat "$GROSS" >/dev/null
unsere_mb=0
b3_mb=0
for _ in 1 2 3 4 5; do
  u=$("$WERKZEUG" hashen "$GROSS" --mal 1 | python3 -c 'import json,sys; print(json.load(sys.stdin)["mb_s"])')
  t=$(beste 1 b3sum --num-threads 1 "$GROSS")
  b=$(awk -v t="$t" 'BEGIN{printf "%.1f", 512*1048576/t/1e6}')
  unsere_mb=$(awk -v a="$u" -v c="$unsere_mb" 'BEGIN{print (a>c)?a:c}')
  b3_mb=$(awk -v a="$b" -v c="$b3_mb" 'BEGIN{print (a>c)?a:c}')
done
printf 'stage 2, one thread: %s MB/s; b3sum --num-threads 1: %s MB/s (whole process); ratio %.2f (best of 5, in turns)\n' \
  "$unsere_mb" "$b3_mb" "$(awk -v a="$unsere_mb" -v b="$b3_mb" 'BEGIN{print a/b}')"
