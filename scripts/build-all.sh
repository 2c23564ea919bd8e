#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything (Release)
# into ${ZQ2_BUILD_DIR:-build}. Shared by build.sh and test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

BUILD_DIR="${ZQ2_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
