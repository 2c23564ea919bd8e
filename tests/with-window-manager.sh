#!/usr/bin/env bash
# Runs a command on the current X display with a window manager (openbox)
# managing it, as on a desktop: it moves keyboard focus on every click, which
# a bare X server never does. The window manager leaves when the command ends.
set -euo pipefail

if [ -z "${DISPLAY:-}" ]; then
    echo "with-window-manager.sh: needs an X display (DISPLAY)" >&2
    exit 2
fi

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true' EXIT

# Ready once it has claimed the screen's window-manager selection.
for _ in $(seq 1 50); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
        break
    fi
    sleep 0.1
done

"$@"
