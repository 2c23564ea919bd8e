# shellcheck shell=bash
# What the packaging tests share: the version, the release files' names,
# a private temporary folder per test, and pass/fail reporting.
# Sourced by the tests in this folder; the repository root is the working
# directory.

set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

version="$(scripts/project-version.sh)"
dist="$(pwd)/dist"
debFile="$dist/zq2_${version}_amd64.deb"
tarFile="$dist/ZQ-2-$version-linux-x86_64.tar.gz"
setupFile="$dist/ZQ-2-$version-windows-x64-setup.exe"

# Removed however the test ends.
scratch="$(mktemp -d "${TMPDIR:-/tmp}/zq2-package-test.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

failures=0
pass() { echo "PASS: $*"; }
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# Runs a check command: pass or fail under its description.
check() {
    local what="$1"
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
finish() {
    if [ "$failures" -gt 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}

need_file() {
    if [ ! -f "$1" ]; then
        echo "FAIL: $1 is missing: run scripts/package.sh first" >&2
        exit 1
    fi
}

# A private home for anything a test runs, so that nothing reads or writes
# the user's own settings or plug-in folders.
private_home() {
    local home="$scratch/$1"
    mkdir -p "$home"
    echo "$home"
}

# The Linux host-level tests on the bundles given, in a private home on a
# virtual display. The state exchange with the Windows module is left out:
# it writes to the build's shared folder.
linux_host_tests() {
    local buildDir="$1" vst3="$2" lv2="$3" filter="$4"
    local home
    home="$(private_home "host-home-$RANDOM")"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" ZQ2_VST3_BUNDLE="$vst3" ZQ2_LV2_BUNDLE="$lv2" \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$buildDir/tests/zq2_host_tests" --gtest_color=no \
        --gtest_filter="$filter:-*StateFromTheOtherPlatform*"
}
