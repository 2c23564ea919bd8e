#!/usr/bin/env bash
# Builds ZQ-2 with its tests and runs every test with CTest, then runs the
# concurrency stress test again under ThreadSanitizer. Exits non-zero on any
# failure.
set -euo pipefail
cd "$(dirname "$0")"

scripts/build-all.sh
BUILD_DIR="${ZQ2_BUILD_DIR:-build}"

# Some tests create windows and load the plug-in as a host would: give them
# a virtual display.
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"

# Many instances on many threads sharing the group link, under ThreadSanitizer.
TSAN_DIR="${ZQ2_TSAN_BUILD_DIR:-build-tsan}"
cmake -S . -B "$TSAN_DIR" -DCMAKE_BUILD_TYPE=Release -DZQ2_SANITIZE=thread \
    -DZQ2_STRESS_ONLY=ON -DZQ2_BUILD_BENCH=OFF -DZQ2_BUILD_TOOLS=OFF
cmake --build "$TSAN_DIR" --parallel "$(nproc)" --target zq2_stress_tests
# Address-space randomisation off where the machine allows it: some kernels'
# layouts clash with ThreadSanitizer's fixed one.
noAslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    noAslr=(setarch "$(uname -m)" -R)
fi
ZQ2_STRESS_SECONDS=3 TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
    "${noAslr[@]}" ctest --test-dir "$TSAN_DIR" --output-on-failure
