#!/usr/bin/env bash
# Runs a command on the current X display with the desktop's font DPI
# (Xft.dpi) set as a high-density desktop sets it, e.g. 192 for 200 %; the
# framework reads it as the display's scale. Restores the old resources.
#
#   tests/with-desktop-scale.sh DPI COMMAND...
set -euo pipefail

dpi="$1"
shift

# An X server resets (and forgets the resources) when its last client
# leaves: one stays connected for the whole run.
xprop -root -spy >/dev/null 2>&1 &
holder=$!
old="$(xrdb -query 2>/dev/null || true)"
trap 'printf "%s\n" "$old" | xrdb -nocpp -load 2>/dev/null || true; kill "$holder" 2>/dev/null || true' EXIT
sleep 0.2
echo "Xft.dpi: $dpi" | xrdb -nocpp -merge
"$@"
