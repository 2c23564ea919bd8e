#!/usr/bin/env bash
# The Linux tarball as a user meets it: install.sh into a private home (and,
# with --system, under a staging root), the installed plug-ins loaded and the
# renderer run from there, and --uninstall taking out everything it put in
# while the user's own files stay.
#
#   tests/package/tarball.sh [BUILD_DIR]     (BUILD_DIR: the Linux build with the host tests)
source "$(dirname "$0")/common.sh"
buildDir="$(realpath "${1:-${ZQ2_BUILD_DIR:-build}}")"
need_file "$tarFile"

tar --extract --gzip --file "$tarFile" --directory "$scratch"
unpacked="$scratch/ZQ-2-$version-linux-x86_64"
check "the tarball unpacks into ZQ-2-$version-linux-x86_64/" test -x "$unpacked/install.sh"

# Every path below a folder, with its kind, to compare before and after.
tree_of() { (cd "$1" && find . -mindepth 1 -printf '%y %p\n' | sort); }

# A home that already has the user's own things in the folders the install
# shares: they must all be there, unchanged, after the uninstall.
home="$(private_home home)"
mkdir -p "$home/.config/Vesk Audio" "$home/.local/bin" "$home/.vst3/Other.vst3"
echo "scale=150" > "$home/.config/Vesk Audio/ZQ-2.settings"
echo "#!/bin/sh" > "$home/.local/bin/other-tool"
echo "another plug-in" > "$home/.vst3/Other.vst3/module"
before="$(tree_of "$home")"

user_install() { env -i PATH="$PATH" HOME="$home" sh "$unpacked/install.sh" "$@" > /dev/null; }

check "install.sh installs for the user" user_install
for installed in .vst3/ZQ-2.vst3/Contents/x86_64-linux/ZQ-2.so .lv2/ZQ-2.lv2/libZQ-2.so .lv2/ZQ-2.lv2/manifest.ttl \
    .lv2/ZQ-2.lv2/dsp.ttl .lv2/ZQ-2.lv2/ui.ttl .local/bin/zq2-render .local/share/man/man1/zq2-render.1.gz \
    .local/share/zq2/manual.html; do
    check "~/$installed is installed" test -s "$home/$installed"
done
check "the installed bundles are the tarball's, byte for byte" \
    bash -c 'diff -r "$1/ZQ-2.vst3" "$2/.vst3/ZQ-2.vst3" && diff -r "$1/ZQ-2.lv2" "$2/.lv2/ZQ-2.lv2"' _ "$unpacked" "$home"
check "the installed zq2-render runs and reports version $version" \
    test "$(env -i HOME="$home" "$home/.local/bin/zq2-render" --version)" = "ZQ-2 $version"
check "the host tests load the installed VST3 and LV2" linux_host_tests "$buildDir" \
    "$home/.vst3/ZQ-2.vst3" "$home/.lv2/ZQ-2.lv2" "Formats/HostedPlugin.Identity/*:Formats/HostedPlugin.KickRolePassesAudioUnchanged/*"

# Installing over an install replaces it; one uninstall still takes it all.
check "install.sh installs again over its own install" user_install
check "install.sh --uninstall succeeds" user_install --uninstall
after="$(tree_of "$home")"
check "--uninstall leaves the home exactly as it was before the install" test "$after" = "$before"
if [ "$after" != "$before" ]; then diff <(echo "$before") <(echo "$after") >&2 || true; fi

# An empty home: nothing at all is left, not even the folders it made.
bare="$(private_home bare)"
bare_install() { env -i PATH="$PATH" HOME="$bare" sh "$unpacked/install.sh" "$@" > /dev/null; }
check "install.sh installs into an empty home" bare_install
check "--uninstall leaves an empty home empty" bash -c 'HOME="$1" sh "$2" --uninstall > /dev/null && test -z "$(ls -A "$1")"' _ "$bare" "$unpacked/install.sh"

# --system, staged under DESTDIR so that the machine's /usr is untouched.
stage="$scratch/system-root"
mkdir -p "$stage"
system_install() { env -i PATH="$PATH" HOME="$home" DESTDIR="$stage" sh "$unpacked/install.sh" --system "$@" > /dev/null; }
check "install.sh --system installs" system_install
for installed in usr/lib/vst3/ZQ-2.vst3/Contents/x86_64-linux/ZQ-2.so usr/lib/lv2/ZQ-2.lv2/libZQ-2.so \
    usr/local/bin/zq2-render usr/local/share/zq2/manual.html usr/local/share/man/man1/zq2-render.1.gz; do
    check "/$installed is installed" test -s "$stage/$installed"
done
check "--system leaves the user's home alone" test "$(tree_of "$home")" = "$before"
check "install.sh --system --uninstall succeeds" system_install --uninstall
check "--system --uninstall leaves nothing" test -z "$(ls -A "$stage")"

check "install.sh refuses an unknown option" bash -c '! HOME="$1" sh "$2" --bogus 2> /dev/null' _ "$bare" "$unpacked/install.sh"

finish
