#!/usr/bin/env bash
# Drives the built ZQ-2 bundles in a real DAW: Debian's Ardour 7, headless
# through ardour7-lua on its Dummy backend, each case in a session of its own
# (zq2-session.lua), for the LV2 and for the VST3:
#   params  values of every kind set through the host while audio runs are
#           all held, in the host and in the saved session;
#   learn   Learn started through the host with no editor completes by itself
#           and its results reach the host and the saved session, and after
#           a reload Learn stays off and the results stay;
#   midlearn a session saved while Learn runs reloads with Learn off, and
#           no Learn starts;
#   reload  a saved session reloads with the same values and the same sound
#           (the track's meter over a fixed test signal);
#   group   a kick track with ZQ-2 as Kick and a bass track with ZQ-2 as Bass
#           in one group, on two process threads: the bass dips on every kick.
# Everything runs in a private temporary HOME (Ardour's configuration, its
# VST3 scan cache, the bundles' copies): never the user's own folders.
# Prints PASS or FAIL per case and format, the time taken, and exits non-zero
# on any failure.
#
# Usage: tests/ardour/run-ardour-tests.sh [BUILD_DIR]   (default: build)
# ZQ2_ARDOUR_TIMEOUT: the whole stage's limit in seconds (default 1500).
# ZQ2_ARDOUR_FORMATS: the formats to run (default "LV2 VST3").
# ZQ2_ARDOUR_CASES: the cases to run (default "params learn midlearn reload group").
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
buildDir="$(cd "${1:-build}" && pwd)"
artefacts="$buildDir/ZQ2_artefacts/Release"
limit="${ZQ2_ARDOUR_TIMEOUT:-1500}"

# The whole stage under one limit: a hung Ardour must not hang the build.
# (The limits inside run in the foreground, in this limit's process group,
# so that its signal reaches them too.)
if [ -z "${ZQ2_ARDOUR_LIMITED:-}" ]; then
    status=0
    ZQ2_ARDOUR_LIMITED=1 timeout --kill-after=20 "$limit" "$0" "$buildDir" || status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        echo "FAIL ardour: the stage did not finish within $limit s"
    fi
    exit "$status"
fi

start=$SECONDS
echo "Ardour stage: started at $(date +%T)"
lua=/usr/bin/ardour7-lua
scanner=/usr/lib/ardour7/ardour-vst3-scanner
for tool in "$lua" "$scanner"; do
    if [ ! -x "$tool" ]; then
        echo "FAIL ardour: $tool is missing (Debian package ardour)"
        exit 1
    fi
done
for b in "$artefacts/LV2/ZQ-2.lv2" "$artefacts/VST3/ZQ-2.vst3"; do
    if [ ! -d "$b" ]; then
        echo "FAIL ardour: no bundle $b"
        exit 1
    fi
done

root="$(mktemp -d "${TMPDIR:-/tmp}/zq2-ardour.XXXXXX")"
cleanup() {
    rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# Copies of the bundles, so that a rebuild during the run cannot change them.
# The VST3 module's time is set a minute back: Ardour trusts a scan cache
# only when it is newer than the module, to the whole second.
mkdir -p "$root/lv2" "$root/vst3"
cp -R "$artefacts/LV2/ZQ-2.lv2" "$root/lv2/"
cp -R "$artefacts/VST3/ZQ-2.vst3" "$root/vst3/"
find "$root/vst3" -type f -exec touch -d "@$(($(date +%s) - 60))" {} +

# The home every case starts from: Ardour's configuration (the Dummy backend
# shown, the VST3 copy on its search path), the test signal generator among
# its Lua scripts, and the VST3 scan cache.
template="$root/template"
mkdir -p "$template/.config/ardour7/scripts" "$template/.cache" "$template/.local/share"
cat > "$template/.config/ardour7/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="plugin-path-vst3" value="$root/vst3"/>
  </Config>
</Ardour>
EOF
cp "$here/zq2-test-signal.lua" "$here/zq2-test-kick.lua" "$here/zq2-test-bass.lua" \
    "$here/zq2-test-duck-meter.lua" "$template/.config/ardour7/scripts/"

# Runs a command with the given home as the user's: nothing of the real
# user's settings, caches or plug-in folders is read or written, and no
# display is reached (no editor opens).
inHome() {
    local home="$1"
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" \
        LV2_PATH="$root/lv2" VST3_PATH="$root/vst3" "$@"
}

if ! inHome "$template" env LD_LIBRARY_PATH=/usr/lib/ardour7 \
        timeout --foreground --kill-after=10 120 "$scanner" -f "$root/vst3/ZQ-2.vst3" \
        > "$root/scan.log" 2>&1; then
    cat "$root/scan.log"
    echo "FAIL ardour: Ardour's VST3 scanner rejects ZQ-2.vst3"
    exit 1
fi

passed=0
failed=0

# One case for one format: the first step in a new session, then, for the
# cases that reload, the second in a fresh Ardour loading the saved session.
runCase() {
    local format="$1" case="$2" steps="$3" bundle
    local dir="$root/runs/$format-$case"
    local caseStart=$SECONDS ok=1 step
    if [ "$format" = LV2 ]; then bundle="$root/lv2/ZQ-2.lv2"; else bundle="$root/vst3/ZQ-2.vst3"; fi
    mkdir -p "$dir"
    cp -R "$template" "$dir/home"
    for step in $steps; do
        local log="$dir/$step.log"
        inHome "$dir/home" timeout --foreground --kill-after=10 300 \
            "$lua" "$here/zq2-session.lua" "$case" "$step" "$format" "$dir" "$bundle" \
            < /dev/null > "$log" 2>&1 || true
        if ! grep -q '^ZQ2 RESULT PASS$' "$log"; then
            ok=0
        fi
        # The checks, and Ardour's own errors, in the stage's output.
        grep -E '^(ZQ-2 |  |\[ERROR\]|Error:|ZQ2 RESULT)' "$log" || true
        if ! grep -q '^ZQ2 RESULT ' "$log"; then
            echo "  (step $step ended without a result; its last lines:)"
            tail -n 15 "$log" | sed 's/^/    /'
        fi
    done
    local took=$((SECONDS - caseStart))
    if [ "$ok" -eq 1 ]; then
        echo "PASS ardour $format $case (${took} s)"
        passed=$((passed + 1))
    else
        echo "FAIL ardour $format $case (${took} s)"
        failed=$((failed + 1))
    fi
}

for format in ${ZQ2_ARDOUR_FORMATS:-LV2 VST3}; do
    for case in ${ZQ2_ARDOUR_CASES:-params learn midlearn reload group}; do
        if [ "$case" = params ]; then
            runCase "$format" "$case" "first"
        else
            runCase "$format" "$case" "first again"
        fi
    done
done

echo "Ardour stage: $((SECONDS - start)) s"
echo "ardour: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
