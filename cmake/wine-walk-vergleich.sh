#!/usr/bin/env bash
# The Windows walk under Wine must see a folder as the Linux walk sees it.
#   wine-walk-vergleich.sh WINE_START WINE_ORDNER QUARN_BENCH_EXE LINUX_QUARN_BENCH
# Builds a fixture (nested folders, non-ASCII names, names ending in a dot or
# a blank, a path longer than 260 characters, a folder larger than one
# listing batch, two hard links of one file, a sparse file), walks it with both tools, and checks both against
# counts taken with find. Unix symbolic links are left out: Wine shows them
# as their targets, the Linux walk as links it does not follow.
set -euo pipefail
wine_start=$1 wine_ordner=$2 exe=$3 linux=$4

if [ ! -x "$linux" ]; then
  echo "SKIP: no Linux quarn-bench at $linux (build the default preset first)"
  exit 77
fi

wurzel=$(mktemp -d "${TMPDIR:-/tmp}/quarn-walk.XXXXXX")
trap 'rm -rf "$wurzel"' EXIT
f=$wurzel/baum

mkdir -p "$f/leer" "$f/a/b/c" "$f/Grüße" "$f/日本語" "$f/x😀y"
head -c 12345 /dev/zero >"$f/a/eins.bin"
head -c 100 /dev/zero >"$f/a/b/zwei.txt"
head -c 7 /dev/zero >"$f/a/b/c/drei"
head -c 333 /dev/zero >"$f/Grüße/Straße ÄÖÜ.txt"
head -c 4096 /dev/zero >"$f/日本語/ファイル.dat"
head -c 1 /dev/zero >"$f/x😀y/😀"
: >"$f/.versteckt"
truncate -s 5000000 "$f/duenn.img"
head -c 7777 /dev/zero >"$f/a/hart"
ln "$f/a/hart" "$f/a/b/hart2"
# Names Win32 would shorten without the long form: a trailing dot, a trailing blank.
mkdir -p "$f/punkt." "$f/blank "
head -c 11 /dev/zero >"$f/punkt./in_punkt"
head -c 13 /dev/zero >"$f/blank /in_blank"

# A path well past 260 characters; the walk must reach it through \\?\.
tief=$f/lang
for i in 1 2 3 4 5 6; do tief=$tief/ordner_mit_einem_recht_langen_namen_nummer_${i}_xxxxxxxxxx; done
mkdir -p "$tief"
head -c 4242 /dev/zero >"$tief/ganz_unten.txt"
if [ $(( ${#tief} - ${#wurzel} + 40 )) -le 260 ]; then echo "fixture: deep path too short" >&2; exit 1; fi

# More entries than one 128 KiB listing batch holds.
mkdir "$f/viele"
(cd "$f/viele" && seq -f "eintrag_mit_langem_namen_%05g.txt" 1 2500 | xargs touch)

# The oracle: counts from find, each inode's bytes once.
erwartet_dateien=$(find "$f" -type f | wc -l)
erwartet_ordner=$(find "$f" -mindepth 1 -type d | wc -l)
erwartet_bytes=$(find "$f" -type f -printf '%i %s\n' | sort -u | awk '{s+=$2} END {print s+0}')
flach_dateien=$(find "$f" -mindepth 1 -maxdepth 1 -type f | wc -l)

win_pfad="Z:${f//\//\\}"
fehler=0
feld() { sed -n "s/.*\"$2\":\([0-9]*\).*/\1/p" <<<"$1"; }
vergleichen() {
  local art=$1 l=$2 w=$3
  echo "linux   $art: $l"
  echo "windows $art: $w"
  for k in dateien ordner bytes belegt gesperrt knoten; do
    if [ -z "$(feld "$l" $k)" ] || [ "$(feld "$l" $k)" != "$(feld "$w" $k)" ]; then
      echo "FAIL $art: $k linux=$(feld "$l" $k) windows=$(feld "$w" $k)"
      fehler=1
    fi
  done
}
erwarten() {
  local art=$1 json=$2 k=$3 soll=$4
  if [ "$(feld "$json" $k)" != "$soll" ]; then
    echo "FAIL $art: $k is $(feld "$json" $k), find says $soll"
    fehler=1
  fi
}

l=$("$linux" walk "$f")
w=$("$wine_start" "$wine_ordner" "$exe" walk "$win_pfad" | tr -d '\r')
vergleichen voll "$l" "$w"
for json in "$l" "$w"; do
  erwarten voll "$json" dateien "$erwartet_dateien"
  erwarten voll "$json" ordner "$erwartet_ordner"
  erwarten voll "$json" bytes "$erwartet_bytes"
  erwarten voll "$json" knoten $((erwartet_dateien + erwartet_ordner + 1))
done

l=$("$linux" walk "$f" --flach)
w=$("$wine_start" "$wine_ordner" "$exe" walk "$win_pfad" --flach | tr -d '\r')
vergleichen flach "$l" "$w"
erwarten flach "$w" dateien "$flach_dateien"

# The same folder by a path with forward slashes and a trailing one.
w2=$("$wine_start" "$wine_ordner" "$exe" walk "Z:${f}/" | tr -d '\r')
erwarten schraeg "$w2" dateien "$erwartet_dateien"
erwarten schraeg "$w2" bytes "$erwartet_bytes"

# A missing folder is "nicht_gefunden" on both.
l=$("$linux" walk "$f/fehlt" || true)
w=$("$wine_start" "$wine_ordner" "$exe" walk "$win_pfad\\fehlt" | tr -d '\r' || true)
for json in "$l" "$w"; do
  if [ "$json" != '{"fehler":"nicht_gefunden"}' ]; then echo "FAIL fehlt: $json"; fehler=1; fi
done

[ $fehler -eq 0 ] && echo "walks agree"
exit $fehler
