"""Adds a legacy 'kern' table to a TrueType font, built from the pair
adjustments of its GPOS 'kern' feature.

JUCE 7 kerns text only from the 'kern' table (FreeType's FT_Get_Kerning on
Linux, GDI on Windows); Inter carries its kerning only in GPOS. The table is
written for the pairs among the glyphs of the printable ASCII and Latin-1
characters (what the plug-in's window shows), which keeps it within the one
format-0 subtable that every reader takes.

    /usr/bin/python3 tools/fonts/add-kern-table.py FONT.ttf [OUT.ttf]
"""
import sys

from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

# One format-0 subtable holds at most (65535 - 14) / 6 pairs.
MAX_PAIRS = 10920


def pair_lookups(gpos):
    """The PairPos subtables of the 'kern' feature's lookups, lookup by
    lookup in the order they apply (extension lookups unwrapped)."""
    indices = set()
    for record in gpos.FeatureList.FeatureRecord:
        if record.FeatureTag == "kern":
            indices.update(record.Feature.LookupListIndex)
    lookups = []
    for index in sorted(indices):
        lookup = gpos.LookupList.Lookup[index]
        subtables = []
        for sub in lookup.SubTable:
            if lookup.LookupType == 9:
                if sub.ExtensionLookupType != 2:
                    continue
                sub = sub.ExtSubTable
            elif lookup.LookupType != 2:
                continue
            subtables.append(sub)
        if subtables:
            lookups.append(subtables)
    return lookups


def x_advance(value):
    return getattr(value, "XAdvance", 0) or 0 if value is not None else 0


def pair_value(subtable, left, right):
    """The adjustment a PairPos subtable gives the pair, or None when the
    subtable does not cover it (the next subtable of the lookup then may)."""
    coverage = subtable.Coverage.glyphs
    if left not in coverage:
        return None
    if subtable.Format == 1:
        pair_set = subtable.PairSet[coverage.index(left)]
        for record in pair_set.PairValueRecord:
            if record.SecondGlyph == right:
                return x_advance(record.Value1)
        return None
    if subtable.Format == 2:
        class1 = subtable.ClassDef1.classDefs.get(left, 0)
        class2 = subtable.ClassDef2.classDefs.get(right, 0)
        record = subtable.Class1Record[class1].Class2Record[class2]
        return x_advance(record.Value1)
    return None


def kerning_pairs(font, glyphs):
    lookups = pair_lookups(font["GPOS"].table)
    pairs = {}
    for left in glyphs:
        for right in glyphs:
            total = 0
            for subtables in lookups:
                for subtable in subtables:
                    value = pair_value(subtable, left, right)
                    if value is not None:
                        total += value
                        break
            if total:
                pairs[(left, right)] = total
    return pairs


def shown_glyphs(font):
    cmap = font.getBestCmap()
    codes = list(range(0x20, 0x7F)) + list(range(0xA0, 0x100))
    return sorted({cmap[c] for c in codes if c in cmap}, key=font.getGlyphID)


def main():
    source = sys.argv[1]
    target = sys.argv[2] if len(sys.argv) > 2 else source
    font = TTFont(source)
    pairs = kerning_pairs(font, shown_glyphs(font))
    if len(pairs) > MAX_PAIRS:
        sys.exit(f"{len(pairs)} kerning pairs do not fit one kern subtable")

    subtable = KernTable_format_0()
    subtable.apple = False
    subtable.version = 0
    subtable.format = 0
    subtable.coverage = 1  # horizontal kerning
    subtable.tupleIndex = None
    subtable.kernTable = pairs
    kern = newTable("kern")
    kern.version = 0
    kern.kernTables = [subtable]
    font["kern"] = kern
    font.save(target)
    print(f"{target}: {len(pairs)} kerning pairs")


if __name__ == "__main__":
    main()
