#!/usr/bin/env bash
# Builds ZQ-2 with its tests and runs every test with CTest, then drives the
# bundles in Ardour, then runs the concurrency stress test and the saved-state
# fuzz test again under ThreadSanitizer and under AddressSanitizer (with the
# feedback unload test there too), then cross-builds the Windows module and
# runs its tests under Wine, then makes the release packages from those builds
# and tests them as a user meets them. Prints each stage's time. Exits
# non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

# Each stage's time, as it ends and all together at the end (also when a
# stage fails), so that growth is visible.
stageTimes=()
currentStage="" currentStart=0
stage() {
    currentStage="$1" currentStart=$SECONDS
    shift
    echo "=== stage: $currentStage"
    "$@"
    stageTimes+=("$(printf '%-34s %5d s' "$currentStage" $((SECONDS - currentStart)))")
    echo "=== stage: $currentStage took $((SECONDS - currentStart)) s"
    currentStage=""
}
stageSummary() {
    echo
    echo "Stage times:"
    for t in "${stageTimes[@]}"; do echo "  $t"; done
    if [ -n "$currentStage" ]; then
        printf '  %-34s %5d s (failed)\n' "$currentStage" $((SECONDS - currentStart))
    fi
    echo "  total $SECONDS s"
}
trap stageSummary EXIT

# The Linux and Windows host tests exchange saved states here: start empty.
rm -rf build-cross-state

stage "build" scripts/build-all.sh
BUILD_DIR="${ZQ2_BUILD_DIR:-build}"

# Some tests create windows and load the plug-in as a host would: give them
# a virtual display.
stage "ctest" xvfb-run -a -s "-screen 0 2048x1280x24" \
    ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"

# The built bundles in a real DAW: Debian's Ardour, headless on its Dummy
# backend (prints a result per case and format, and its time).
stage "ardour" tests/ardour/run-ardour-tests.sh "$BUILD_DIR"

# Address-space randomisation off where the machine allows it: some kernels'
# layouts clash with the sanitizers' fixed ones.
noAslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    noAslr=(setarch "$(uname -m)" -R)
fi

# Builds the stress and state fuzz tests with a sanitizer in their own
# folder and runs them there.
sanitized() {
    local sanitizer="$1" dir="$2"
    shift 2
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZQ2_SANITIZE="$sanitizer" \
        -DZQ2_SANITIZER_TESTS_ONLY=ON -DZQ2_BUILD_BENCH=OFF -DZQ2_BUILD_TOOLS=OFF
    cmake --build "$dir" --parallel "$(nproc)" --target "${sanitizedTargets[@]}"
    env "$@" "${noAslr[@]}" ctest --test-dir "$dir" --output-on-failure
}

# Many instances on many threads sharing the group link, under ThreadSanitizer.
sanitizedTargets=(zq2_stress_tests zq2_fuzz_tests)
stage "thread sanitizer" sanitized thread "${ZQ2_TSAN_BUILD_DIR:-build-tsan}" \
    ZQ2_STRESS_SECONDS=3 TSAN_OPTIONS="halt_on_error=1 exitcode=66"

# Damaged saved states (and the stress test again) under AddressSanitizer,
# and a feedback request stuck in the network while the host lets go of the
# plug-in: nothing may be freed under the request's thread.
sanitizedTargets=(zq2_stress_tests zq2_fuzz_tests zq2_feedback_unload_tests)
stage "address sanitizer" sanitized address "${ZQ2_ASAN_BUILD_DIR:-build-asan}" \
    ZQ2_STRESS_SECONDS=2 ASAN_OPTIONS="halt_on_error=1 detect_leaks=1"

# The 64-bit Windows module, cross-built with mingw-w64, and its tests under
# Wine: the DLL's imports, exports and version resource, and the host-level
# test loading the Windows bundle.
stage "windows build" scripts/build-windows.sh
WINDOWS_BUILD_DIR="${ZQ2_WINDOWS_BUILD_DIR:-build-windows}/zq2"
stage "windows tests (wine)" xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$WINDOWS_BUILD_DIR" --output-on-failure

# The state the Windows module saved, loaded by the Linux module (the Windows
# run above loaded the Linux one).
stage "windows state on linux" env ZQ2_REQUIRE_OTHER_PLATFORM_STATE=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$BUILD_DIR/tests/zq2_host_tests" --gtest_filter=HostedVst3.StateFromTheOtherPlatformLoadsAlike

# The release files, made from the builds above (not built again), and each
# tested as a user meets it: the .deb unpacked, the tarball's install.sh in a
# private home, the Windows setup under Wine in a private prefix.
stage "package" scripts/package.sh --no-build
stage "package: release files" tests/package/release-files.sh
stage "package: deb" tests/package/deb.sh "$BUILD_DIR"
stage "package: tarball" tests/package/tarball.sh "$BUILD_DIR"
stage "package: windows setup (wine)" tests/package/windows-setup.sh "${ZQ2_WINDOWS_BUILD_DIR:-build-windows}"
