#!/usr/bin/env bash
# Runs a Windows program under Wine with a prefix and a home of its own.
#   wine-start.sh ORDNER PROGRAMM [ARGUMENTE...]
#   wine-start.sh ORDNER --nur-anlegen      (only make sure the prefix exists)
# ORDNER holds the prefix (created once with wineboot, then reused) and the
# home folder Wine sees; nothing of the caller's own home or prefix is touched.
set -euo pipefail
ordner=$1
shift

WINE=${QUARN_WINE:-}
if [ -z "$WINE" ]; then
  for w in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    if [ -n "$w" ] && [ -x "$w" ]; then WINE=$w; break; fi
  done
fi
if [ -z "$WINE" ]; then
  echo "wine-start: no wine64 found (install Debian's wine64; scripts/setup does it)" >&2
  exit 127
fi
wineserver=$(dirname "$WINE")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo wineserver)

mkdir -p "$ordner/home"
ordner=$(cd "$ordner" && pwd)
export WINEPREFIX="$ordner/prefix"
export HOME="$ordner/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export WINEDEBUG=-all
export WINEARCH=win64
# No desktop integration, no Mono or Gecko installer prompts, no window.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
unset DISPLAY WAYLAND_DISPLAY

# Several tests may start at once: one of them creates the prefix, the others
# wait for it.
exec 9>"$ordner/.sperre"
flock 9
if [ ! -f "$WINEPREFIX/.quarn-fertig-2" ]; then
  rm -rf "$WINEPREFIX"
  "$WINE" wineboot --init >/dev/null 2>&1 || true
  # There is no display: Wine's null graphics driver still gives windows and
  # their messages. It must be in the prefix before the first test starts,
  # because the desktop process reads it once and then serves every later
  # process; a desktop started without it refuses all windows for as long
  # as it lives.
  "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || true
  WINEPREFIX="$WINEPREFIX" "$wineserver" -w || true
  if ! grep -q '^"Graphics"="null"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    echo "wine-start: creating the prefix $WINEPREFIX failed" >&2
    exit 1
  fi
  touch "$WINEPREFIX/.quarn-fertig-2"
fi
# One server for a whole test run: it stays 15 s after its last client, so
# the many short test processes never race a server that is shutting down.
# (A server already running keeps its own setting.)
"$wineserver" -p15 >/dev/null 2>&1 || true
flock -u 9
exec 9>&-

[ "${1:-}" = "--nur-anlegen" ] && exit 0
exec "$WINE" "$@"
