#!/usr/bin/env bash
# A module's dynamic symbol table: exactly the entry points given, nothing
# else defined (no embedded resources, no library code a host could bind to).
# usage: module-exports.sh MODULE SYMBOL...
set -euo pipefail
module="$1"
shift
expected=$(printf '%s\n' "$@" | sort)
actual=$(nm -D --defined-only "$module" | awk '$2 ~ /^[A-Z]$/ && $2 != "A" { print $3 }' | sort)
echo "$actual"
if [ "$actual" != "$expected" ]; then
    echo "FAILED: $module exports other symbols than: $*" >&2
    exit 1
fi
