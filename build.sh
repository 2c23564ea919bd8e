#!/usr/bin/env bash
# Builds ZQ-2 (Release), installs the VST3 bundle into ~/.vst3 and runs the
# main job: the built-in demo render.
set -euo pipefail
cd "$(dirname "$0")"

scripts/build-all.sh
BUILD_DIR="${ZQ2_BUILD_DIR:-build}"

bundle="$BUILD_DIR/ZQ2_artefacts/Release/VST3/ZQ-2.vst3"
installDir="$HOME/.vst3"
mkdir -p "$installDir"
rm -rf "$installDir/ZQ-2.vst3"
cp -r "$bundle" "$installDir/"
echo "Installed $installDir/ZQ-2.vst3"
echo

# Main job: render the built-in kick-and-bass demo with Learn into demo/.
"$BUILD_DIR/bin/zq2-render" --demo demo
