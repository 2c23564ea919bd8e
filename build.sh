#!/usr/bin/env bash
# Builds ZQ-2 (Release), installs the VST3 bundle into ~/.vst3 and the LV2
# bundle into ~/.lv2, and runs the main job: the built-in demo render.
set -euo pipefail
cd "$(dirname "$0")"

scripts/build-all.sh
BUILD_DIR="${ZQ2_BUILD_DIR:-build}"

# Copies a built bundle into a per-user plug-in folder, replacing the old one.
install_bundle() {
    local bundle="$1" installDir="$2"
    mkdir -p "$installDir"
    rm -rf "$installDir/$(basename "$bundle")"
    cp -r "$bundle" "$installDir/"
    echo "Installed $installDir/$(basename "$bundle")"
}

install_bundle "$BUILD_DIR/ZQ2_artefacts/Release/VST3/ZQ-2.vst3" "$HOME/.vst3"
install_bundle "$BUILD_DIR/ZQ2_artefacts/Release/LV2/ZQ-2.lv2" "$HOME/.lv2"
echo

# Main job: render the built-in kick-and-bass demo with Learn into demo/.
"$BUILD_DIR/bin/zq2-render" --demo demo
