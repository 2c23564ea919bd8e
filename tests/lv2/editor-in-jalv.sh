#!/usr/bin/env bash
# The LV2 editor in jalv, the reference LV2 host (GTK 3, the X11 UI embedded
# through suil), on the current display under a window manager, with a JACK
# server of its own on a dummy driver: the editor appears at its size inside
# the host's window and paints its artwork; an attempt to resize the host's
# window leaves the view at its size and whole (the UI is not user-resizable);
# jalv closes cleanly. Pictures for review go to OUTPUT_DIR.
#
#   tests/lv2/editor-in-jalv.sh BUNDLE URI OUTPUT_DIR
set -euo pipefail

bundle="$(readlink -f "$1")" uri="$2" out="$3"
if [ -z "${DISPLAY:-}" ]; then
    echo "editor-in-jalv.sh: needs an X display (DISPLAY)" >&2
    exit 2
fi
mkdir -p "$out"

# The user's own window zoom stays out of it (and this run's out of theirs).
settings="$(mktemp -d)"
export XDG_CONFIG_HOME="$settings"

fail() {
    echo "FAILED: $*" >&2
    echo "--- jalv ---" >&2
    cat "$out/jalv.log" >&2 || true
    exit 1
}

server="zq2-jalv-$$"
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 1024 >"$out/jalv-jackd.log" 2>&1 &
jack=$!
host=""
cleanup() {
    [ -n "$host" ] && kill "$host" 2>/dev/null || true
    kill "$jack" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$settings"
}
trap cleanup EXIT
export JACK_DEFAULT_SERVER="$server"
started=""
for _ in $(seq 1 100); do
    if jack_lsp -s "$server" >/dev/null 2>&1; then
        started=yes
        break
    fi
    sleep 0.2
done
# jalv needs a JACK server; a machine that cannot run one (no shared memory)
# cannot run this test, which says so instead of failing the product.
if [ -z "$started" ]; then
    echo "SKIPPED: no JACK server could start here" >&2
    cat "$out/jalv-jackd.log" >&2 || true
    exit 77
fi

# Only the bundle under test.
LV2_PATH="$(dirname "$bundle")" jalv.gtk3 --jack-name zq2-jalv-test "$uri" >"$out/jalv.log" 2>&1 &
host=$!

# A window's size and place on the screen: "W H X Y".
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                               /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h, x, y}'
}

# The plug-in's own window: the deepest window inside jalv's of the view's
# size (982 x 520 at 100 %).
view=""
for _ in $(seq 1 100); do
    view=$(xwininfo -root -tree | awk '$0 ~ / 982x520\+/ {id=$1} END {print id}')
    [ -n "$view" ] && break
    kill -0 "$host" 2>/dev/null || fail "jalv ended before the editor appeared"
    sleep 0.2
done
[ -n "$view" ] || fail "no 982 x 520 editor window appeared"
sleep 1

# Painted: the artwork, not one flat colour.
read -r w h x y < <(geometry "$view")
import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out/jalv-editor.png"
spread=$(convert "$out/jalv-editor.png" -colorspace Gray -format "%[fx:standard_deviation]" info:)
awk -v s="$spread" 'BEGIN { exit !(s > 0.04) }' || fail "the editor shows a flat picture (spread $spread)"

# The UI is declared not user-resizable (hosts that embed through suil keep
# a user-resizable window at its largest size): an attempt to make the host's
# window wider leaves the plug-in's window at the view's own size, whole.
# (A host window of another shape is covered by the hosted editor tests.)
top=$(xdotool search --onlyvisible --pid "$host" --name "^ZQ-2$" | head -1)
[ -n "$top" ] || fail "no jalv window"
xdotool windowsize "$top" 1400 700
sleep 2
read -r w h x y < <(geometry "$view")
echo "the plug-in's window after the attempt: ${w}x${h}"
[ "$w" -eq 982 ] && [ "$h" -eq 520 ] || fail "the plug-in's window is no longer the view's size"
import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out/jalv-editor-resized.png"
spread=$(convert "$out/jalv-editor-resized.png" -colorspace Gray -format "%[fx:standard_deviation]" info:)
awk -v s="$spread" 'BEGIN { exit !(s > 0.04) }' || fail "the editor shows a flat picture after the attempt (spread $spread)"

# Closed as a user closes it: the host ends cleanly.
kill -INT "$host"
for _ in $(seq 1 50); do
    kill -0 "$host" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$host" 2>/dev/null; then
    fail "jalv did not close"
fi
status=0
wait "$host" || status=$?
host=""
[ "$status" -eq 0 ] || fail "jalv ended with status $status"
echo "editor in jalv: ok"
