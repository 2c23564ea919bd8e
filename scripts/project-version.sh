#!/usr/bin/env bash
# Prints the version of ZQ-2, as the top-level CMakeLists.txt's project()
# declares it: the one place it is set.
set -euo pipefail
cd "$(dirname "$0")/.."
version="$(sed -n 's/^project *( *ZQ2 \+VERSION \+\([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)"
if [ -z "$version" ]; then
    echo "project-version.sh: no 'project (ZQ2 VERSION x.y.z ...)' in CMakeLists.txt" >&2
    exit 1
fi
echo "$version"
