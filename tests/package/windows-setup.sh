#!/usr/bin/env bash
# The Windows setup as a user meets it, under Wine in a private prefix: the
# silent install puts the bundle where VST3 hosts look and registers the
# uninstaller; the Windows host test loads the installed copy; the silent
# uninstall removes every file the install made and the user's own settings
# stay.
#
#   tests/package/windows-setup.sh [WINDOWS_BUILD_DIR]   (default build-windows: its zq2/ build has the host test)
source "$(dirname "$0")/common.sh"
windowsBuild="$(realpath "${1:-${ZQ2_WINDOWS_BUILD_DIR:-build-windows}}")/zq2"
need_file "$setupFile"
hostTests="$windowsBuild/tests/windows/zq2_host_tests.exe"
builtModule="$windowsBuild/ZQ2_artefacts/Release/VST3/ZQ-2.vst3/Contents/x86_64-win/ZQ-2.vst3"

export WINEPREFIX="$scratch/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# Runs a Windows program and waits until every process it started in the
# prefix has ended (an NSIS uninstaller hands over to a copy of itself).
run_windows() {
    local status=0
    "$wine" "$@" > "$scratch/wine.log" 2>&1 || status=$?
    "$wineserver" -w
    if [ "$status" -ne 0 ]; then
        echo "$* exited with $status:" >&2
        cat "$scratch/wine.log" >&2
    fi
    return $status
}
trap '"$wineserver" -k 2> /dev/null || true; rm -rf "$scratch"' EXIT

echo "Setting up a private Wine prefix"
run_windows wineboot --init
drive="$WINEPREFIX/drive_c"
userDir="$(find "$drive/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)"

# The files and folders of the prefix, less what Wine and the setup's own
# unpacking churn through by themselves (temporary folders, the registry).
tree_of_drive() {
    (cd "$drive" && find . -mindepth 1 -printf '%y %p\n' | grep -v -i -e '/temp\(/\|$\)' | sort)
}
before="$(tree_of_drive)"

check "the setup installs silently (/S)" run_windows "$setupFile" /S
afterInstall="$(tree_of_drive)"
installed="$(comm -13 <(echo "$before") <(echo "$afterInstall"))"
echo "Installed:"
sed 's/^/  /' <<< "$installed"

common="$drive/Program Files/Common Files"
bundle="$common/VST3/ZQ-2.vst3"
appDir="$drive/Program Files/Vesk Audio/ZQ-2"
check "the bundle's module is under Common Files\\VST3, as built" cmp -s "$bundle/Contents/x86_64-win/ZQ-2.vst3" "$builtModule"
check "the manual is installed" grep -q "Version $version" "$appDir/Manual.html"
check "the uninstaller is installed" test -s "$appDir/Uninstall.exe"
check "nothing goes into the 32-bit Program Files" bash -c '! grep -q "Program Files (x86)" <<< "$1"' _ "$installed"

# The Apps list's entry, in the 64-bit registry.
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZQ-2'
registry="$("$wine" reg query "$key" 2> /dev/null | tr -d '\r' || true)"
value() { awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' <<< "$registry"; }
check "the Apps list shows the name ZQ-2" test "$(value DisplayName)" = "ZQ-2"
check "the Apps list shows the publisher Vesk Audio" test "$(value Publisher)" = "Vesk Audio"
check "the Apps list shows version $version" test "$(value DisplayVersion)" = "$version"
check "the Apps list's uninstaller is the installed one" \
    test "$(value UninstallString)" = '"C:\Program Files\Vesk Audio\ZQ-2\Uninstall.exe"'
moduleKiB=$(($(stat -c %s "$builtModule") / 1024))
size=$(($(value EstimatedSize)))
check "the Apps list's size ($size KiB) covers the module ($moduleKiB KiB)" \
    test "$size" -ge "$moduleKiB" -a "$size" -le $((moduleKiB * 2))

# The version resource Windows shows in the setup's properties.
has_version_string() {
    python3 - "$setupFile" "$1" "$2" << 'PY'
import sys
data = open(sys.argv[1], "rb").read()
key, value = sys.argv[2], sys.argv[3]
# A VS_VERSIONINFO String: its key, NUL, padding to 32 bits, then the value.
needle = (key + "\0").encode("utf-16-le")
at = data.find(needle)
if at < 0:
    sys.exit(1)
start = at + len(needle)
start += (4 - start % 4) % 4
sys.exit(0 if data[start:start + len(value) * 2] == value.encode("utf-16-le") else 1)
PY
}
check "the setup's version resource has ProductVersion $version" has_version_string ProductVersion "$version"
check "the setup's version resource has CompanyName Vesk Audio" has_version_string CompanyName "Vesk Audio"

# The Windows host test on the installed copy; a bundle that is not there
# must fail, or the pass would prove nothing.
windows_host_tests() {
    ZQ2_VST3_BUNDLE="$1" xvfb-run -a -s "-screen 0 1280x1024x24" "$wine" "$hostTests" --gtest_color=no \
        --gtest_filter="$2:-*StateFromTheOtherPlatform*"
}
fails_without_bundle() {
    ! windows_host_tests 'C:\nowhere\ZQ-2.vst3' 'Formats/HostedPlugin.Identity/*' > /dev/null 2>&1
}
check "the Windows host test fails on a bundle that is not there" fails_without_bundle
check "the Windows host test passes on the installed bundle" \
    windows_host_tests 'C:\Program Files\Common Files\VST3\ZQ-2.vst3' '*'
"$wineserver" -w

# The user's own settings, as the plug-in writes them.
settings="$userDir/AppData/Roaming/Vesk Audio/ZQ-2.settings"
mkdir -p "$(dirname "$settings")"
echo "scale=175" > "$settings"

check "the uninstaller runs silently (/S)" run_windows 'C:\Program Files\Vesk Audio\ZQ-2\Uninstall.exe' /S
afterUninstall="$(tree_of_drive)"
left="$(comm -12 <(echo "$installed") <(echo "$afterUninstall"))"
check "the uninstall removes everything the install made" test -z "$left"
if [ -n "$left" ]; then sed 's/^/  left: /' <<< "$left" >&2; fi
check "the uninstall removes the Apps list's entry" bash -c '! "$1" reg query "$2" > /dev/null 2>&1' _ "$wine" "$key"
check "the user's settings stay" grep -qx "scale=175" "$settings"

finish
