#!/usr/bin/env bash
# Cuts the two static Inter instances the plug-in embeds (18 pt optical
# size, Regular and Bold) from the variable Inter 4 font of the npm package
# inter-ui, and copies its licence beside them. The results are committed in
# resources/fonts/, so a build never needs npm; run this only to refresh them.
#
#   tools/fonts/make-inter-fonts.sh [inter-ui version]
#
# Each file also gets a legacy 'kern' table built from its GPOS kerning
# (add-kern-table.py): JUCE 7 reads no other.
#
# Needs npm, and Debian's python3-fonttools and python3-brotli (the system
# Python: /usr/bin/python3).
set -euo pipefail
cd "$(dirname "$0")/../.."

version="${1:-4.1.1}"
out="resources/fonts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm pack --silent "inter-ui@$version" > /dev/null && tar xzf "inter-ui-$version.tgz")
variable="$work/package/variable/InterVariable.woff2"

cut() {
    local weight="$1" style="$2"
    /usr/bin/python3 -m fontTools varLib.instancer "$variable" \
        "wght=$weight" "opsz=18" \
        -o "$work/Inter-$style.woff2"
    # Back from WOFF2 to a plain TrueType file, which JUCE reads directly,
    # named as a static instance (the variable font has no STAT entry for
    # the 18 pt optical size, so the instancer cannot name it).
    /usr/bin/python3 - "$work/Inter-$style.woff2" "$out/Inter-18pt-$style.ttf" "$style" "$weight" <<'PY'
import sys
from fontTools.ttLib import TTFont
source, target, style, weight = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
font = TTFont(source)
font.flavor = None
for table in ("STAT", "fvar", "gvar", "avar", "HVAR", "MVAR"):
    if table in font:
        del font[table]
version = font["name"].getDebugName(5)
names = {1: "Inter 18pt", 2: style, 3: f"{version};Inter18pt-{style}", 4: f"Inter 18pt {style}",
         6: f"Inter18pt-{style}", 16: "Inter 18pt", 17: style}
for record in list(font["name"].names):
    if record.nameID in (1, 2, 3, 4, 6, 16, 17, 25):
        font["name"].removeNames(nameID=record.nameID)
for nameID, text in names.items():
    font["name"].setName(text, nameID, 3, 1, 0x409)
bold = style == "Bold"
font["OS/2"].usWeightClass = weight
font["OS/2"].fsSelection = (font["OS/2"].fsSelection & ~0x61) | (0x20 if bold else 0x40)
font["head"].macStyle = 1 if bold else 0
font.save(target)
PY
    # JUCE 7 kerns only from the legacy table: build one from GPOS.
    /usr/bin/python3 tools/fonts/add-kern-table.py "$out/Inter-18pt-$style.ttf"
}

mkdir -p "$out"
cut 400 Regular
cut 700 Bold
cp "$work/package/LICENSE.txt" "$out/OFL.txt"
ls -l "$out"
