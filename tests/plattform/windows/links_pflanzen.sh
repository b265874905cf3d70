#!/usr/bin/env bash
# Plants Unix links under the helper's file names in the Wine prefix's temp
# folder (Wine makes no Windows link, but serves Unix ones) and runs the test
# that must not write through them; then checks that nothing they point to
# was created, changed or filled.
#   links_pflanzen.sh WINE_START WINE_ORDNER TEST_PLATTFORM_EXE
set -euo pipefail
start=$1 ordner=$2 exe=$3
"$start" "$ordner" --nur-anlegen
temp_win=$("$start" "$ordner" cmd /c echo %TEMP% | tr -d '\r')
temp=$("$start" "$ordner" winepath -u "$temp_win" | tr -d '\r')
[ -d "$temp" ] || { echo "no temp folder: $temp" >&2; exit 1; }
ziele=$(mktemp -d)
trap 'rm -rf "$ziele"; rm -f "$temp/$stamm".*' EXIT
stamm=quarn-mft-links-$$
printf '12 34' > "$ziele/datei"
mkdir "$ziele/ordner"
ln -s "$ziele/datei" "$temp/$stamm.stand"
ln -s "$ziele/fehlt" "$temp/$stamm.teil"
ln -s "$ziele/ordner" "$temp/$stamm.bin"
QUARN_TEST_UNIXLINKS=$stamm "$start" "$ordner" "$exe" --gtest_filter='WindowsHelfer.UnixLinks*'
fehler=0
[ "$(cat "$ziele/datei")" = "12 34" ] || { echo "the file behind the link was changed" >&2; fehler=1; }
[ ! -e "$ziele/fehlt" ] || { echo "the dangling link's target was created" >&2; fehler=1; }
[ -z "$(ls -A "$ziele/ordner")" ] || { echo "the folder behind the link was filled" >&2; fehler=1; }
for e in stand teil bin; do
  [ -L "$temp/$stamm.$e" ] || { echo "the link $stamm.$e was replaced" >&2; fehler=1; }
done
exit $fehler
