#!/usr/bin/env bash
# Our treemap against d3-hierarchy's treemapSquarify on the same sizes, in one
# run: time and mean aspect ratio of the tiles.
#   bench/kacheln_vergleich.sh [DIR] [--breite W] [--hoehe H]
# DIR (default /tmp/syn/m1) is scanned once; its treemap is laid out by
# quarn-bench straight from the scanned tree. The hierarchy that layout used
# (the same sizes, rest tiles as leaves, the same frames and header strips) is
# then laid out by both from a prepared form: ours from a compact tree of just
# those nodes, d3 from its hierarchy object (building and summing it is not
# timed). Flat lists of 1,000 to 100,000 sizes are laid out by both on the
# same canvas.
set -euo pipefail
hier=$(cd "$(dirname "$0")" && pwd)
bench=${QUARN_BENCH:-$hier/../build/default/bench/quarn-bench}
ordner=/tmp/syn/m1
W=1920
H=1080
while [ $# -gt 0 ]; do
  case $1 in
    --breite) W=$2; shift 2 ;;
    --hoehe) H=$2; shift 2 ;;
    *) ordner=$1; shift ;;
  esac
done
[ -x "$bench" ] || { echo "kacheln_vergleich: build quarn-bench first ($bench)" >&2; exit 1; }
(cd "$hier/d3" && npm ci --no-audit --no-fund --silent >/dev/null)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "# tree $ordner on ${W}x${H}"
"$bench" kacheln "$ordner" --breite "$W" --hoehe "$H" --hierarchie "$tmp/h.json" | tee "$tmp/unser_baum.json"
echo "# the hierarchy laid out above, prepared, for both"
"$bench" kacheln-hierarchie "$tmp/h.json" --breite "$W" --hoehe "$H" | tee "$tmp/unser_hierarchie.json"
node "$hier/kacheln_vergleich.js" hierarchie "$tmp/h.json" "$W" "$H" | tee "$tmp/d3_baum.json"
for n in 1000 10000 100000; do
  node "$hier/kacheln_vergleich.js" groessen "$n" "$tmp/g$n.txt"
  echo "# flat list of $n sizes on ${W}x${H}"
  "$bench" kacheln-flach "$tmp/g$n.txt" --breite "$W" --hoehe "$H" | tee "$tmp/unser_$n.json"
  node "$hier/kacheln_vergleich.js" flach "$tmp/g$n.txt" "$W" "$H" | tee "$tmp/d3_$n.json"
done

echo "# ratios (d3 best time / ours best time; mean aspect ratio ours vs d3)"
node - "$tmp" <<'JS'
const fs = require("fs"), t = process.argv[2];
const zeilen = (f) => fs.readFileSync(`${t}/${f}`, "utf8").trim().split("\n").map(JSON.parse);
const faelle = [["baum_aus_dem_scan", "unser_baum.json", "d3_baum.json"],
  ["baum_vorbereitet", "unser_hierarchie.json", "d3_baum.json"],
  ...[1000, 10000, 100000].map((n) => [`flach_${n}`, `unser_${n}.json`, `d3_${n}.json`])];
for (const [name, u, d] of faelle) {
  const unser = zeilen(u)[0];
  for (const p of zeilen(d))
    console.log(JSON.stringify({
      fall: name, d3_verhaeltnis: p.d3_verhaeltnis,
      schneller: +(p.layout.beste_s / unser.layout.beste_s).toFixed(2),
      verhaeltnis_unser: +unser.mittleres_verhaeltnis.toFixed(4),
      verhaeltnis_d3: +p.mittleres_verhaeltnis.toFixed(4),
    }));
}
JS
