#!/usr/bin/env bash
# Validates an LV2 bundle's Turtle files with lv2_validate, against LV2's
# own vocabularies (the .ttl files of /usr/lib/lv2). lv2_validate reports
# syntax errors and broken restrictions in its output but exits 0
# regardless: the output decides here.
set -euo pipefail
bundle="$1"

shopt -s nullglob
files=("$bundle"/*.ttl)
if [ ${#files[@]} -eq 0 ]; then
    echo "no Turtle files in $bundle" >&2
    exit 1
fi

output=$(lv2_validate "${files[@]}" 2>&1)
echo "$output"

if grep -qiE "^(error|warning)|invalid syntax" <<<"$output" || ! grep -q "Found 0 errors" <<<"$output"; then
    echo "FAILED: $bundle does not validate" >&2
    exit 1
fi
