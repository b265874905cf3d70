#!/bin/sh
# The program sets the allocator's mmap threshold before anything else: run
# it in its quickest mode (the fast-mode helper's entry, which needs no
# window) with a spy on mallopt and look for the call.
# usage: mmap_schwelle.sh PROGRAM SPY.so
set -u
programm=$1
spion=$2
ordner=$(mktemp -d)
trap 'rm -rf "$ordner"' EXIT
protokoll=$ordner/mallopt
LD_PRELOAD=$spion QUARN_MALLOPT_PROTOKOLL=$protokoll "$programm" --mft-helfer >/dev/null 2>&1
# M_MMAP_THRESHOLD is -3 in glibc's malloc.h; the threshold is 256 KiB.
if grep -qx -- "-3 262144" "$protokoll" 2>/dev/null; then
  exit 0
fi
echo "the program did not set the mmap threshold; mallopt calls seen:" >&2
cat "$protokoll" >&2 2>/dev/null || echo "(none)" >&2
exit 1
