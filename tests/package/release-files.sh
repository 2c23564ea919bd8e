#!/usr/bin/env bash
# The release folder as a download page shows it: the three files named with
# the project's version, and SHA256SUMS naming exactly those, each matching.
#
#   tests/package/release-files.sh
source "$(dirname "$0")/common.sh"
for file in "$debFile" "$tarFile" "$setupFile"; do
    check "$(basename "$file") is there" test -s "$file"
done
need_file "$dist/SHA256SUMS"
listed="$(awk '{ print $2 }' "$dist/SHA256SUMS" | sort)"
expected="$(printf '%s\n' "$(basename "$debFile")" "$(basename "$tarFile")" "$(basename "$setupFile")" | sort)"
check "SHA256SUMS names exactly the three release files" test "$listed" = "$expected"
check "every checksum in SHA256SUMS matches" bash -c 'cd "$1" && sha256sum --check --quiet SHA256SUMS' _ "$dist"
check "the release folder holds nothing else" test "$(ls "$dist" | sort)" = "$(printf '%s\nSHA256SUMS\n' "$expected" | sort)"
finish
