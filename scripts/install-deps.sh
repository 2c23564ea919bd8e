#!/usr/bin/env bash
# Installs the Debian packages needed to build and test ZQ-2.
# Idempotent: only missing packages are installed, and apt-get update runs
# only when something has to be installed.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache
    juce-modules-source
    libasound2-dev libcurl4-gnutls-dev libfreetype-dev libx11-dev libxext-dev
    libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev
    libpng-dev libjpeg-dev zlib1g-dev
    libflac-dev libvorbis-dev libogg-dev
    libfftw3-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    xvfb xauth fonts-dejavu-core libxtst-dev openbox x11-utils x11-xserver-utils
    openssl python3 util-linux mount binutils patch
    lv2-dev sordi lilv-utils jalv jackd2 xdotool imagemagick
    python3-fonttools python3-brotli
    ardour
    dpkg-dev lintian pandoc nsis
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
