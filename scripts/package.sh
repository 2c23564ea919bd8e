#!/usr/bin/env bash
# Makes the release files in dist/:
#   zq2_<version>_amd64.deb                     Debian 12
#   ZQ-2-<version>-linux-x86_64.tar.gz          any Linux, with install.sh
#   ZQ-2-<version>-windows-x64-setup.exe        Windows 64-bit (NSIS)
#   SHA256SUMS
# and refreshes the manual's pictures in docs/images/ from the real editor.
#
#   scripts/package.sh              bring the Linux and Windows builds up to date first
#   scripts/package.sh --no-build   use the builds as they are (test.sh: its earlier stages made them)
#
# Build folders: $ZQ2_BUILD_DIR (default build) and $ZQ2_WINDOWS_BUILD_DIR
# (default build-windows), as in test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

build=1
for arg in "$@"; do
    case "$arg" in
        --no-build) build=0 ;;
        -h | --help)
            sed -n '2,13s/^# \{0,1\}//p' "$0"
            exit 0
            ;;
        *)
            echo "package.sh: unknown option $arg (see --help)" >&2
            exit 2
            ;;
    esac
done

version="$(scripts/project-version.sh)"
BUILD_DIR="$(realpath -m "${ZQ2_BUILD_DIR:-build}")"
WINDOWS_BUILD_DIR="$(realpath -m "${ZQ2_WINDOWS_BUILD_DIR:-build-windows}")"
dist="$root/dist"
work="$BUILD_DIR/package"

if [ "$build" -eq 1 ]; then
    scripts/build-all.sh
    scripts/build-windows.sh
else
    scripts/install-deps.sh
fi

vst3="$BUILD_DIR/ZQ2_artefacts/Release/VST3/ZQ-2.vst3"
lv2="$BUILD_DIR/ZQ2_artefacts/Release/LV2/ZQ-2.lv2"
render="$BUILD_DIR/bin/zq2-render"
screenshot="$BUILD_DIR/bin/zq2-screenshot"
windowsVst3="$WINDOWS_BUILD_DIR/zq2/ZQ2_artefacts/Release/VST3/ZQ-2.vst3"
for needed in "$vst3/Contents/x86_64-linux/ZQ-2.so" "$lv2/libZQ-2.so" "$render" "$screenshot" \
    "$windowsVst3/Contents/x86_64-win/ZQ-2.vst3"; do
    if [ ! -e "$needed" ]; then
        echo "package.sh: $needed is missing: build it (scripts/build-all.sh, scripts/build-windows.sh) or leave out --no-build" >&2
        exit 1
    fi
done
# A build of another version would ship under this version's names.
builtVersion="$("$render" --version)"
if [ "$builtVersion" != "ZQ-2 $version" ]; then
    echo "package.sh: $render is '$builtVersion', CMakeLists.txt says $version: rebuild" >&2
    exit 1
fi

# Dates inside the packages are the last commit's, so a rebuild of the same
# commit gives the same files.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2> /dev/null || date +%s)}"
homepage="$(sed -n 's/^ZQ2_HOMEPAGE:STRING=//p' "$BUILD_DIR/CMakeCache.txt")"

rm -rf "$work" "$dist"
mkdir -p "$work" "$dist"

#------------------------------------------------------------------------------
# The manual's pictures, from the real editor on a virtual display, with a
# private home so that no settings of the user's are read or written.
echo "== screenshots"
mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    xvfb-run -a -s "-screen 0 2048x1280x24" "$screenshot" "$work/screenshots" > /dev/null
mkdir -p docs/images
for shot in defaults kick-role learn-25 ducking settings-panel focus-gravity feedback-dialog; do
    cp "$work/screenshots/editor-$shot.png" "docs/images/editor-$shot.png"
done

#------------------------------------------------------------------------------
# The manual as one HTML file, pictures included, and the renderer's man page.
echo "== manual"
pandoc docs/manual.md --from markdown --to html5 --standalone --self-contained \
    --resource-path=docs --css packaging/manual.css --toc --toc-depth=2 \
    --metadata title="ZQ-2 manual" --metadata subtitle="Version $version" \
    --output "$work/manual.html"
sed "s/@VERSION@/$version/g" packaging/man/zq2-render.1.md |
    pandoc --from markdown --to man --standalone --output "$work/zq2-render.1"
gzip -9n < "$work/zq2-render.1" > "$work/zq2-render.1.gz"

# Copies a bundle folder with a package's modes: 755 folders, 644 files.
copy_bundle() {
    mkdir -p "$2"
    cp -r "$1" "$2/"
    find "$2/$(basename "$1")" -type d -exec chmod 755 {} +
    find "$2/$(basename "$1")" -type f -exec chmod 644 {} +
}

#------------------------------------------------------------------------------
# The Debian package.
echo "== deb"
# Staged where dpkg-shlibdeps expects a package's files: debian/<package>.
deb="$work/src/debian/zq2"
copy_bundle "$vst3" "$deb/usr/lib/vst3"
copy_bundle "$lv2" "$deb/usr/lib/lv2"
install -D -m 755 "$render" "$deb/usr/bin/zq2-render"
install -D -m 644 "$work/zq2-render.1.gz" "$deb/usr/share/man/man1/zq2-render.1.gz"
install -D -m 644 packaging/debian/copyright "$deb/usr/share/doc/zq2/copyright"
install -D -m 644 "$work/manual.html" "$deb/usr/share/doc/zq2/manual.html"
# Debian strips what it ships; the debug information stays in the build.
strip --strip-unneeded --remove-section=.comment --remove-section=.note \
    "$deb/usr/bin/zq2-render" \
    "$deb/usr/lib/vst3/ZQ-2.vst3/Contents/x86_64-linux/ZQ-2.so" \
    "$deb/usr/lib/lv2/ZQ-2.lv2/libZQ-2.so"

changelogDate="$(date -u -R -d "@$SOURCE_DATE_EPOCH")"
printf 'zq2 (%s) stable; urgency=medium\n\n  * Release %s: the VST3 and LV2 plug-ins, zq2-render and the manual.\n\n -- Vesk Audio <support@vesk-audio.invalid>  %s\n' \
    "$version" "$version" "$changelogDate" | gzip -9n > "$deb/usr/share/doc/zq2/changelog.gz"
chmod 644 "$deb/usr/share/doc/zq2/changelog.gz"

# dpkg-shlibdeps wants a source tree's debian/control: a minimal one.
printf 'Source: zq2\n\nPackage: zq2\nArchitecture: amd64\n' > "$work/src/debian/control"
depends="$(cd "$work/src" && dpkg-shlibdeps -O \
    debian/zq2/usr/bin/zq2-render \
    debian/zq2/usr/lib/vst3/ZQ-2.vst3/Contents/x86_64-linux/ZQ-2.so \
    debian/zq2/usr/lib/lv2/ZQ-2.lv2/libZQ-2.so | sed -n 's/^shlibs:Depends=//p')"
if [ -z "$depends" ]; then
    echo "package.sh: dpkg-shlibdeps found no dependencies" >&2
    exit 1
fi

find "$deb" -type d -exec chmod 755 {} +
mkdir -p "$deb/DEBIAN"
installedSize="$(du -sk --exclude=DEBIAN "$deb" | cut -f1)"
sed -e "s|@VERSION@|$version|" -e "s|@INSTALLED_SIZE@|$installedSize|" \
    -e "s|@DEPENDS@|$depends|" -e "s|@HOMEPAGE@|$homepage|" \
    packaging/debian/control.in > "$deb/DEBIAN/control"
(cd "$deb" && find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
chmod 644 "$deb/DEBIAN/control" "$deb/DEBIAN/md5sums"
debFile="$dist/zq2_${version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$deb" "$debFile"

#------------------------------------------------------------------------------
# The Linux tarball with its install script.
echo "== tarball"
tarName="ZQ-2-$version-linux-x86_64"
tarDir="$work/tar/$tarName"
mkdir -p "$tarDir"
copy_bundle "$deb/usr/lib/vst3/ZQ-2.vst3" "$tarDir"
copy_bundle "$deb/usr/lib/lv2/ZQ-2.lv2" "$tarDir"
install -m 755 "$deb/usr/bin/zq2-render" "$tarDir/zq2-render"
install -m 755 packaging/linux/install.sh "$tarDir/install.sh"
install -m 644 "$work/zq2-render.1.gz" "$work/manual.html" LICENSE "$tarDir/"
tar --create --gzip --file "$dist/$tarName.tar.gz" --directory "$work/tar" \
    --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" "$tarName"

#------------------------------------------------------------------------------
# The Windows setup. zq2-render is not in it: the Windows build leaves out
# the codecs it reads, so it is not built there.
echo "== windows setup"
setupFile="$dist/ZQ-2-$version-windows-x64-setup.exe"
makensis -V2 -NOCD -INPUTCHARSET UTF8 \
    "-DVERSION=$version" "-DBUNDLE=$windowsVst3" "-DMANUAL=$work/manual.html" \
    "-DLICENSE=$root/LICENSE" "-DOUTFILE=$setupFile" packaging/windows/zq2-setup.nsi

#------------------------------------------------------------------------------
echo "== checks"
(cd "$dist" && sha256sum -- *.deb *.tar.gz *.exe > SHA256SUMS)

# Neither a lintian error nor a warning ships: fix it, or keep it with its
# reason in the README and let it through here.
lintian --fail-on error,warning "$debFile"

echo
echo "Release files for ZQ-2 $version in $dist:"
(cd "$dist" && ls -l)
