#!/usr/bin/env bash
# Cross-builds the 64-bit Windows VST3 (ZQ-2.vst3/Contents/x86_64-win/ZQ-2.vst3)
# with Debian's mingw-w64 into its own build folder, with the Windows test
# programs that run under Wine. Installs what it needs from Debian only:
# the MinGW compilers and zlib, Wine, and the Debian source packages of
# libpng and libjpeg-turbo, which it builds as static MinGW libraries.
#
#   scripts/build-windows.sh            build (folder: $ZQ2_WINDOWS_BUILD_DIR or build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

BUILD_DIR="${ZQ2_WINDOWS_BUILD_DIR:-build-windows}"
mkdir -p "$BUILD_DIR"
BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"
DEPS="$BUILD_DIR/deps"
PREFIX="$DEPS/prefix"
TOOLCHAIN="$root/cmake/toolchains/x86_64-w64-mingw32.cmake"
JOBS="$(nproc)"

# The stable release's source versions: a security update's source may not
# be served, the release's is.
PNG_SOURCE="libpng1.6"
PNG_VERSION="1.6.39-2+deb12u5"
JPEG_SOURCE="libjpeg-turbo"
JPEG_VERSION="1:2.1.5-2"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

#------------------------------------------------------------------------------
# Packages (only what is missing) and Debian's source index.
packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64 dpkg-dev cmake xvfb xauth python3 googletest)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

srcList=/etc/apt/sources.list.d/zq2-deb-src.sources
needUpdate=0
if ! grep -rqs "^Types:.*deb-src" /etc/apt/sources.list.d/ && ! grep -qs "^deb-src" /etc/apt/sources.list; then
    echo "Adding Debian's source index ($srcList)"
    codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$codename" | $SUDO tee "$srcList" > /dev/null
    needUpdate=1
fi

if [ ${#missing[@]} -gt 0 ] || [ "$needUpdate" -eq 1 ]; then
    $SUDO apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

#------------------------------------------------------------------------------
# Static MinGW builds of libpng and libjpeg-turbo from Debian's sources.
mkdir -p "$DEPS/src" "$PREFIX"

fetchSource() {
    local name="$1" version="$2"
    if ls -d "$DEPS/src/$name"-*/ > /dev/null 2>&1; then
        return
    fi
    (cd "$DEPS/src" && { apt-get source -q "$name=$version" || apt-get source -q "$name"; })
}

if [ ! -f "$PREFIX/lib/libpng16.a" ]; then
    fetchSource "$PNG_SOURCE" "$PNG_VERSION"
    pngDir="$(ls -d "$DEPS/src/$PNG_SOURCE"-*/ | head -1)"
    cmake -S "$pngDir" -B "$DEPS/build/libpng" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON \
        -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
    cmake --build "$DEPS/build/libpng" --parallel "$JOBS"
    cmake --install "$DEPS/build/libpng"
fi

if [ ! -f "$PREFIX/lib/libjpeg.a" ]; then
    fetchSource "$JPEG_SOURCE" "$JPEG_VERSION"
    jpegDir="$(ls -d "$DEPS/src/$JPEG_SOURCE"-*/ | head -1)"
    # No SIMD: it would need nasm, and the decoder only reads the editor's pictures.
    cmake -S "$jpegDir" -B "$DEPS/build/libjpeg" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_JPEG8=OFF
    cmake --build "$DEPS/build/libjpeg" --parallel "$JOBS"
    cmake --install "$DEPS/build/libjpeg"

    # JUCE reads libjpeg's internal header too, after the Windows headers have
    # declared their own 'boolean': make libjpeg's the same type, always.
    cp "$jpegDir/jpegint.h" "$PREFIX/include/"
    python3 - "$PREFIX/include/jconfig.h" <<'PY'
import re
import sys
path = sys.argv[1]
text = open(path).read()
# Unconditionally: JUCE wraps libjpeg in a namespace and names its boolean.
text = re.sub(r"#ifndef __RPCNDR_H__[^\n]*\ntypedef unsigned char boolean;\n#endif", "typedef unsigned char boolean;", text)
if "typedef unsigned char boolean;" not in text:
    text += "\n#ifndef HAVE_BOOLEAN\n#define HAVE_BOOLEAN\n#endif\ntypedef unsigned char boolean;\n"
open(path, "w").write(text)
PY
fi

#------------------------------------------------------------------------------
# The module and its Windows tests.
cmake -S . -B "$BUILD_DIR/zq2" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
    -DZQ2_WINDOWS_DEPS_PREFIX="$PREFIX" \
    -DZQ2_BUILD_TOOLS=OFF -DZQ2_BUILD_BENCH=OFF -DZQ2_BUILD_TESTS=ON
cmake --build "$BUILD_DIR/zq2" --parallel "$JOBS"

echo "Built $BUILD_DIR/zq2/ZQ2_artefacts/Release/VST3/ZQ-2.vst3"
