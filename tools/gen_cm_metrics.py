#!/usr/bin/env python3
"""Generates converter/text/cm_metrics.{h,cpp}: Computer Modern's character widths.

The widths, the interword space, the quad and the ligature and kerning program of
each font are read from the TeX font metric (.tfm) files that TeX itself uses, found
with kpsewhich.  A table's natural column widths and a tabbing line's tab stops are
measured with them, as TeX measures the same text.

Widths are kept as TeX keeps them: fix_words, in units of 2^-20 of the design size.
Below the fonts comes a map from the Latin letters beyond ASCII to the OT1 glyph
whose width they take (the base letter of an accented one, or the ligature glyphs
of the OT1 encoding for the letters that have one).

Run:  python3 tools/gen_cm_metrics.py   (needs kpsewhich and the cm .tfm files)
"""

import os
import struct
import subprocess
import sys
import unicodedata

# The families LaTeX's OT1 Computer Modern uses, with every design size on the
# system; a size between two is set in the smaller font scaled, as the .fd files do.
FAMILIES = [
    ("roman", ["cmr5", "cmr6", "cmr7", "cmr8", "cmr9", "cmr10", "cmr12", "cmr17"]),
    ("bold", ["cmbx5", "cmbx6", "cmbx7", "cmbx8", "cmbx9", "cmbx10", "cmbx12"]),
    ("italic", ["cmti7", "cmti8", "cmti9", "cmti10", "cmti12"]),
    ("bold_italic", ["cmbxti10"]),
    ("slanted", ["cmsl8", "cmsl9", "cmsl10", "cmsl12"]),
    ("caps", ["cmcsc10"]),
    ("sans", ["cmss8", "cmss9", "cmss10", "cmss12", "cmss17"]),
    ("sans_bold", ["cmssbx10"]),
    ("typewriter", ["cmtt8", "cmtt9", "cmtt10", "cmtt12"]),
    ("math_italic", ["cmmi5", "cmmi6", "cmmi7", "cmmi8", "cmmi9", "cmmi10", "cmmi12"]),
]

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_H = os.path.join(HERE, "..", "converter", "text", "cm_metrics.h")
OUT_CPP = os.path.join(HERE, "..", "converter", "text", "cm_metrics.cpp")


def find_tfm(name):
    path = subprocess.run(["kpsewhich", name + ".tfm"], capture_output=True, text=True).stdout.strip()
    if not path:
        sys.exit("kpsewhich finds no %s.tfm" % name)
    return path


def fix_word(data, at):
    return struct.unpack(">i", data[at:at + 4])[0]


def read_tfm(path):
    """The parts of a .tfm file a width needs (the file format of TeX's fonts)."""
    data = open(path, "rb").read()
    lf, lh, bc, ec, nw, nh, nd, ni, nl, nk, ne, np = struct.unpack(">12H", data[:24])
    if lf * 4 > len(data) or ec > 255 or bc > ec + 1:
        sys.exit("%s: not a TFM file" % path)
    header = 24
    char_info = header + lh * 4
    width = char_info + (ec - bc + 1) * 4
    height = width + nw * 4
    depth = height + nh * 4
    italic = depth + nd * 4
    lig_kern = italic + ni * 4
    kern = lig_kern + nl * 4
    exten = kern + nk * 4
    param = exten + ne * 4
    design = fix_word(data, header + 4)

    widths = [0] * 128
    italics = [0] * 128
    starts = {}
    for c in range(bc, ec + 1):
        info = data[char_info + (c - bc) * 4: char_info + (c - bc) * 4 + 4]
        w_index, i_index, tag, remainder = info[0], info[2] >> 2, info[2] & 3, info[3]
        if w_index == 0 or c > 127:
            continue
        widths[c] = fix_word(data, width + w_index * 4)
        italics[c] = fix_word(data, italic + i_index * 4)
        if tag == 1:
            starts[c] = remainder

    def instruction(k):
        return data[lig_kern + k * 4: lig_kern + k * 4 + 4]

    # The program of each character: pairs (next, kind, value), kind 0 a kern in
    # fix_words and 1 a ligature (value: the glyph it makes).
    pairs = []
    for c, k in sorted(starts.items()):
        skip, nxt, op, rem = instruction(k)
        if skip > 128:  # a program too long for one byte starts further on
            k = 256 * op + rem
        while True:
            skip, nxt, op, rem = instruction(k)
            if skip <= 128:
                if op >= 128:
                    pairs.append((c, nxt, 0, fix_word(data, kern + (256 * (op - 128) + rem) * 4)))
                elif op == 0:
                    pairs.append((c, nxt, 1, rem))
                else:
                    # Only the plain ligature (op 0) occurs in Computer Modern.
                    sys.exit("%s: ligature op %d of %d and %d not handled" % (path, op, c, nxt))
            if skip >= 128:
                break
            k += skip + 1
    params = [fix_word(data, param + i * 4) for i in range(np)]
    space = params[1] if np > 1 else 0
    quad = params[5] if np > 5 else 0
    extra = params[6] if np > 6 else 0
    return design, widths, italics, space, quad, extra, pairs


def glyph_map():
    """Letters beyond ASCII and the OT1 glyph whose width they have."""
    special = {
        0xDF: 0x19, 0xE6: 0x1A, 0x153: 0x1B, 0xF8: 0x1C, 0xC6: 0x1D, 0x152: 0x1E, 0xD8: 0x1F,
        0x131: 0x10, 0x237: 0x11, 0xA1: 0x3C, 0xBF: 0x3E, 0x2013: 0x7B, 0x2014: 0x7C,
        0x2018: 0x60, 0x2019: 0x27, 0x201C: 0x5C, 0x201D: 0x22, 0xA0: 0x20,
        # OT1 draws these as the letter with a stroke over it.
        0x142: 0x6C, 0x141: 0x4C, 0x111: 0x64, 0x110: 0x44, 0x127: 0x68, 0x126: 0x48,
    }
    out = dict(special)
    for cp in list(range(0xA0, 0x250)) + list(range(0x1E00, 0x1F00)):
        if cp in out:
            continue
        base = unicodedata.normalize("NFD", chr(cp))[0]
        if base != chr(cp) and ord(base) < 128 and base.isalpha():
            out[cp] = ord(base)
    return sorted(out.items())


def main():
    fonts = []
    for family, names in FAMILIES:
        for name in names:
            fonts.append((family, name) + read_tfm(find_tfm(name)))

    h = []
    h.append("#pragma once")
    h.append("// Generated by tools/gen_cm_metrics.py from the TeX fonts' metric files; do not edit.")
    h.append("// Computer Modern's widths, in fix_words: units of 2^-20 of the design size.")
    h.append("")
    h.append("#include <cstdint>")
    h.append("")
    h.append("enum class CmFamily { %s };" % ", ".join(
        "".join(p.capitalize() for p in f.split("_")) for f, _ in FAMILIES))
    h.append("")
    h.append("struct CmPair {")
    h.append("  unsigned char left, right;")
    h.append("  unsigned char ligature;  // 1: the pair becomes glyph `value`; 0: `value` is a kern")
    h.append("  int32_t value;")
    h.append("};")
    h.append("")
    h.append("struct CmFont {")
    h.append("  CmFamily family;")
    h.append("  const char* name;")
    h.append("  int32_t design_size;  // points, as a fix_word")
    h.append("  int32_t width[128];")
    h.append("  int32_t italic[128];  // the italic correction")
    h.append("  int32_t space, quad, extra_space;  // extra_space: added after a sentence")
    h.append("  const CmPair* pairs;  // sorted by left, then right")
    h.append("  int pair_count;")
    h.append("};")
    h.append("")
    h.append("extern const CmFont kCmFonts[];")
    h.append("extern const int kCmFontCount;")
    h.append("")
    h.append("struct CmGlyphOf {")
    h.append("  uint32_t code_point;")
    h.append("  unsigned char glyph;")
    h.append("};")
    h.append("// Sorted by code point.")
    h.append("extern const CmGlyphOf kCmGlyphOf[];")
    h.append("extern const int kCmGlyphOfCount;")

    c = []
    c.append("// Generated by tools/gen_cm_metrics.py from the TeX fonts' metric files; do not edit.")
    c.append("")
    c.append('#include "text/cm_metrics.h"')
    c.append("")
    c.append("namespace {")
    for family, name, design, widths, italics, space, quad, extra, pairs in fonts:
        c.append("const CmPair k_%s_pairs[] = {" % name)
        for left, right, lig, value in sorted(pairs, key=lambda p: (p[0], p[1])):
            c.append("    {%d, %d, %d, %d}," % (left, right, lig, value))
        c.append("};")
    c.append("}  // namespace")
    c.append("")
    c.append("const CmFont kCmFonts[] = {")
    for family, name, design, widths, italics, space, quad, extra, pairs in fonts:
        fam = "".join(p.capitalize() for p in family.split("_"))
        c.append("    {CmFamily::%s," % fam)
        c.append('     "%s",' % name)
        c.append("     %d," % design)
        c.append("     {")
        for row in range(0, 128, 8):
            c.append("         " + " ".join("%d," % w for w in widths[row:row + 8]))
        c.append("     },")
        c.append("     {")
        for row in range(0, 128, 8):
            c.append("         " + " ".join("%d," % w for w in italics[row:row + 8]))
        c.append("     },")
        c.append("     %d," % space)
        c.append("     %d," % quad)
        c.append("     %d," % extra)
        c.append("     k_%s_pairs," % name)
        c.append("     %d}," % len(pairs))
    c.append("};")
    c.append("const int kCmFontCount = %d;" % len(fonts))
    c.append("")
    c.append("const CmGlyphOf kCmGlyphOf[] = {")
    for cp, glyph in glyph_map():
        c.append("    {0x%04X, %d}," % (cp, glyph))
    c.append("};")
    c.append("const int kCmGlyphOfCount = sizeof kCmGlyphOf / sizeof kCmGlyphOf[0];")

    with open(OUT_H, "w") as f:
        f.write("\n".join(h) + "\n")
    with open(OUT_CPP, "w") as f:
        f.write("\n".join(c) + "\n")


if __name__ == "__main__":
    main()
