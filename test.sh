#!/usr/bin/env bash
# Builds ZQ-2 with its tests and runs every test with CTest. Exits non-zero
# on any failure.
set -euo pipefail
cd "$(dirname "$0")"

scripts/build-all.sh
BUILD_DIR="${ZQ2_BUILD_DIR:-build}"

# Some tests create windows and load the plug-in as a host would: give them
# a virtual display.
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"
