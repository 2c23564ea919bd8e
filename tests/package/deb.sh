#!/usr/bin/env bash
# The Debian package as a user meets it: lintian, its fields and file list,
# and the plug-ins and renderer it unpacks, loaded and run from that copy.
#
#   tests/package/deb.sh [BUILD_DIR]     (BUILD_DIR: the Linux build with the host tests)
source "$(dirname "$0")/common.sh"
buildDir="$(realpath "${1:-${ZQ2_BUILD_DIR:-build}}")"
need_file "$debFile"

# No error and no warning: a new warning is either fixed or listed, with its
# reason, in the README.
check "lintian reports no error or warning" lintian --fail-on error,warning --tag-display-limit 0 "$debFile"

field() { dpkg-deb --field "$debFile" "$1"; }
check "Package is zq2" test "$(field Package)" = zq2
check "Version is the project's ($version)" test "$(field Version)" = "$version"
check "Architecture is amd64" test "$(field Architecture)" = amd64
depends="$(field Depends)"
for library in libc6 libstdc++6 libfreetype6 libcurl3-gnutls libflac12; do
    check "Depends names $library" grep -q "\b$library\b" <<< "$depends"
done
check "Depends has no unresolved substitution" bash -c '! grep -qF "\${" <<< "$1"' _ "$depends"

# Exactly these paths, no more, no less.
expected="./usr/
./usr/bin/
./usr/bin/zq2-render
./usr/lib/
./usr/lib/lv2/
./usr/lib/lv2/ZQ-2.lv2/
./usr/lib/lv2/ZQ-2.lv2/dsp.ttl
./usr/lib/lv2/ZQ-2.lv2/libZQ-2.so
./usr/lib/lv2/ZQ-2.lv2/manifest.ttl
./usr/lib/lv2/ZQ-2.lv2/ui.ttl
./usr/lib/vst3/
./usr/lib/vst3/ZQ-2.vst3/
./usr/lib/vst3/ZQ-2.vst3/Contents/
./usr/lib/vst3/ZQ-2.vst3/Contents/x86_64-linux/
./usr/lib/vst3/ZQ-2.vst3/Contents/x86_64-linux/ZQ-2.so
./usr/share/
./usr/share/doc/
./usr/share/doc/zq2/
./usr/share/doc/zq2/changelog.gz
./usr/share/doc/zq2/copyright
./usr/share/doc/zq2/manual.html
./usr/share/man/
./usr/share/man/man1/
./usr/share/man/man1/zq2-render.1.gz"
listing="$(dpkg-deb --contents "$debFile")"
actual="$(awk '{ print $6 }' <<< "$listing" | grep -v '^\./$' | sort)"
check "the package holds exactly the expected files" test "$actual" = "$expected"
if [ "$actual" != "$expected" ]; then diff <(echo "$expected") <(echo "$actual") >&2 || true; fi
check "every file is owned by root" bash -c '! awk "\$2 != \"root/root\"" <<< "$1" | grep -q .' _ "$listing"
executables="$(awk '$1 ~ /^-..x/ { print $6 }' <<< "$listing")"
check "zq2-render is the one executable file" test "$executables" = "./usr/bin/zq2-render"

# Unpacked as dpkg would install it, into a folder of its own.
root="$scratch/root"
dpkg-deb --extract "$debFile" "$root"
vst3="$root/usr/lib/vst3/ZQ-2.vst3"
lv2="$root/usr/lib/lv2/ZQ-2.lv2"

check "the unpacked zq2-render reports version $version" \
    test "$("$root/usr/bin/zq2-render" --version)" = "ZQ-2 $version"
demo="$scratch/demo"
check "the unpacked zq2-render renders its demo" \
    bash -c '"$1" --demo "$2" --quiet > /dev/null && test -s "$2/output.wav"' _ "$root/usr/bin/zq2-render" "$demo"
check "the man page formats without warnings" \
    bash -c '! MANWIDTH=80 man --warnings -l "$1" 2>&1 > /dev/null | grep .' _ "$root/usr/share/man/man1/zq2-render.1.gz"
check "the manual names this version" grep -q "Version $version" "$root/usr/share/doc/zq2/manual.html"
check "the manual's pictures are inside it" grep -q 'src="data:image/png;base64,' "$root/usr/share/doc/zq2/manual.html"

# The host tests load whatever the variables name: a bundle that is not
# there must fail, or a pass below would prove nothing.
fails_without_bundle() {
    ! linux_host_tests "$buildDir" "$scratch/nowhere.vst3" "$scratch/nowhere.lv2" "Formats/HostedPlugin.Identity/*" > /dev/null 2>&1
}
check "the host tests fail on a bundle that is not there" fails_without_bundle
check "the host tests pass on the unpacked VST3 and LV2" linux_host_tests "$buildDir" "$vst3" "$lv2" "*"

finish
