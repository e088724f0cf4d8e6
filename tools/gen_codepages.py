#!/usr/bin/env python3
"""Generates converter/text/encode_tables.{h,cpp}: the 8-bit code-page tables.

Every table is derived from the published definition of its code page as the
system knows it: glibc's iconv for most of them, Python's codec for Mac OS
Cyrillic (glibc still has the pre-euro version) and Perl's Encode for the
NeXTSTEP set (glibc has none).  On top of that come the converter's own rules:

  * the ANSI target is Windows-1252 without the euro sign, Z and z with caron
    (the code page as the RTF readers of the time knew it);
  * a handful of bytes are written differently on purpose (ROWS below);
  * characters that only the Symbol font has are listed in SYMBOL;
  * letters that Windows-1252 lacks but that are an ASCII letter with an
    accent the converter can draw are composed from base and accent.

Run:  python3 tools/gen_codepages.py   (needs glibc's iconv modules and perl)
"""

import ctypes
import ctypes.util
import os
import subprocess
import sys
import unicodedata

# Latin code pages: the encoding name, where its definition comes from, and the
# name it has there.
LATIN = [
    ("applemac", "iconv", "MACINTOSH"),
    ("cp437", "iconv", "IBM437"),
    ("cp437de", "iconv", "IBM437"),
    ("cp850", "iconv", "IBM850"),
    ("cp852", "iconv", "IBM852"),
    ("cp865", "iconv", "IBM865"),
    ("decmulti", "iconv", "DEC-MCS"),
    ("cp1250", "iconv", "CP1250"),
    ("cp1252", "iconv", "CP1252"),
    ("latin1", "iconv", "ISO-8859-1"),
    ("latin2", "iconv", "ISO-8859-2"),
    ("latin3", "iconv", "ISO-8859-3"),
    ("latin4", "iconv", "ISO-8859-4"),
    ("latin5", "iconv", "ISO-8859-9"),
    ("latin9", "iconv", "ISO-8859-15"),
    ("next", "perl", "nextstep"),
]

# Cyrillic code pages, written through Windows-1251.
CYRILLIC = [
    ("cp1251", "iconv", "CP1251"),
    ("cp855", "iconv", "IBM855"),
    ("cp866", "iconv", "IBM866"),
    ("koi8r", "iconv", "KOI8-R"),
    ("koi8u", "iconv", "KOI8-U"),
    ("maccyr", "python", "mac_cyrillic"),
    ("macukr", "iconv", "MACUKRAINIAN"),
]

# Characters of a code page whose published definition differs from what the
# encoding name means to LaTeX's inputenc: Mac OS Roman as inputenc reads it
# has the currency sign at 0xDB, where later Apple tables put the euro.
# cp437de is code page 437 read the German way: 0xE1 is the sharp s.
CHARACTER_OVERRIDES = {
    ("applemac", 0xDB): 0x00A4,
    ("cp437de", 0xE1): 0x00DF,
}

# Bytes written differently from the rule "Windows-1252, else Symbol, else
# nothing": ("ansi", hex) writes that Windows-1252 code, ("sym", hex) that
# Symbol code, None writes nothing.
ROWS = {}
def _rows(names, byte, form):
    for n in names:
        ROWS[(n, byte)] = form
_rows(["cp437", "cp865"], 0xE1, ("sym", 0x62))
_rows(["cp437", "cp437de", "cp865", "cp850"], 0xE6, ("sym", 0x6D))
_rows(["cp437", "cp437de", "cp865"], 0xED, ("sym", 0xC6))
_rows(["cp437", "cp437de", "cp865"], 0xF8, None)
_rows(["cp437", "cp437de", "cp865"], 0xF9, ("ansi", 0xB7))
_rows(["cp437", "cp437de", "cp865"], 0xFA, None)
_rows(["cp437", "cp437de", "cp850", "cp865"], 0x9F, None)
_rows(["cp850"], 0xEE, ("ansi", 0x97))
_rows(["cp850"], 0xF2, ("sym", 0xDB))
_rows(["cp850"], 0xF7, None)
_rows(["cp852"], 0xAA, None)
_rows(["cp852"], 0xF2, ("ansi", 0xB8))
_rows(["cp852"], 0xF7, None)
_rows(["cp1250"], 0xAC, None)

# The characters that the Symbol codes of ROWS show (Adobe's Symbol encoding),
# written as Unicode beside them for readers that do not read the Symbol font.
SYMBOL_UNICODE = {0x62: 0x03B2, 0x6D: 0x03BC, 0xC6: 0x2205, 0xDB: 0x21D4}

# Characters written in the Symbol font (Adobe Symbol encoding) because
# Windows-1252 lacks them.
SYMBOL = {
    "applemac": {0xAD: 0xB9, 0xB0: 0xA5, 0xB2: 0xA3, 0xB3: 0xB3, 0xB6: 0xB6,
                 0xB7: 0xE5, 0xB8: 0xD5, 0xB9: 0x70, 0xBA: 0xF2, 0xBD: 0x57,
                 0xC3: 0xD6, 0xC5: 0xBB, 0xC6: 0x44, 0xD7: 0xE0, 0xDA: 0xA4},
    "cp437": {0xE0: 0x61, 0xE1: 0x62, 0xE2: 0x47, 0xE3: 0x70, 0xE4: 0x53,
              0xE5: 0x73, 0xE6: 0x6D, 0xE7: 0x74, 0xE8: 0x46, 0xE9: 0x51,
              0xEA: 0x57, 0xEB: 0x64, 0xEC: 0xA5, 0xED: 0xC6, 0xEE: 0x65,
              0xEF: 0xC7, 0xF0: 0xBA, 0xF2: 0xB3, 0xF3: 0xA3, 0xF4: 0xF3,
              0xF5: 0xF5, 0xF7: 0xBB, 0xFB: 0xD6},
    "cp850": {0xE6: 0x6D, 0xF2: 0xDB},
    "next": {0xA4: 0xA4},
}
SYMBOL["cp865"] = dict(SYMBOL["cp437"])
# The German reading of 437 has the sharp s at 0xE1, not beta.
SYMBOL["cp437de"] = {b: s for b, s in SYMBOL["cp437"].items() if b != 0xE1}

# Accents that the converter can draw over an ASCII letter, by the combining
# mark of the letter's canonical decomposition.
COMBINING = {
    0x0301: "Acute", 0x0306: "Breve", 0x0327: "Cedilla", 0x030A: "Ring",
    0x0304: "Macron", 0x0303: "Tilde", 0x0307: "Dot",
}

# Spacing forms and other characters drawn without Windows-1252 or Symbol.
SPACING = {
    0x02D9: ("Dot", " "),          # dot above
    0x02DA: ("Ring", " "),         # ring above
    0x02D8: ("MtExtraBreve", ""),  # breve
    0x0131: ("Text", "i"),         # dotless i
    0xFB01: ("Text", "fi"),
    0xFB02: ("Text", "fl"),
}
# Bytes whose character the converter draws in a way of its own.
EXTRA_OVERRIDES = {
    ("cp850", 0xFA): ("Dot", " "),           # middle dot, drawn as a dot above a blank
    ("cp437", 0xFC): ("Text", "{\\up6 n}"),  # superscript n
    ("cp437de", 0xFC): ("Text", "{\\up6 n}"),
}
# What the rules above must produce for the spacing accents, the dotless i and
# the ligatures; checked so that a change of the system's tables is noticed.
EXPECTED_SPACING = {
    "Dot": {("applemac", 0xFA), ("cp852", 0xFA), ("cp1250", 0xFF), ("latin2", 0xFF),
            ("latin3", 0xFF), ("latin4", 0xFF), ("next", 0xC7), ("cp850", 0xFA)},
    "Ring": {("applemac", 0xFB), ("next", 0xCA)},
    "MtExtraBreve": {("applemac", 0xF9), ("cp852", 0xF4), ("cp1250", 0xA2),
                     ("latin2", 0xA2), ("latin3", 0xA2), ("next", 0xC6)},
    "i": {("applemac", 0xF5), ("cp850", 0xD5), ("latin3", 0xB9), ("latin5", 0xFD),
          ("next", 0xF5)},
}

# ---------------------------------------------------------------------------
# Reading the published definitions.

_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                        ctypes.POINTER(ctypes.c_size_t),
                        ctypes.POINTER(ctypes.c_char_p),
                        ctypes.POINTER(ctypes.c_size_t)]
_libc.iconv_close.argtypes = [ctypes.c_void_p]


def iconv_byte(charset, byte):
    """The Unicode code point of one byte of charset, or None when undefined."""
    cd = _libc.iconv_open(b"UTF-32LE", charset.encode())
    if cd in (None, ctypes.c_void_p(-1).value):
        sys.exit("iconv knows no character set " + charset)
    try:
        inbuf = ctypes.create_string_buffer(bytes([byte]), 1)
        outbuf = ctypes.create_string_buffer(16)
        inp = ctypes.c_char_p(ctypes.addressof(inbuf))
        outp = ctypes.c_char_p(ctypes.addressof(outbuf))
        inleft = ctypes.c_size_t(1)
        outleft = ctypes.c_size_t(16)
        r = _libc.iconv(cd, ctypes.byref(inp), ctypes.byref(inleft),
                        ctypes.byref(outp), ctypes.byref(outleft))
        if r == ctypes.c_size_t(-1).value or inleft.value != 0:
            return None
        got = outbuf.raw[:16 - outleft.value]
        if len(got) != 4:
            return None
        return int.from_bytes(got, "little")
    finally:
        _libc.iconv_close(cd)


def perl_table(charset):
    script = ('use Encode; for $b (128..255) { my $s = Encode::decode($ARGV[0], chr($b)); '
              'printf("%d %d\\n", $b, length($s) == 1 ? ord($s) : -1) }')
    out = subprocess.run(["perl", "-e", script, charset], check=True,
                         capture_output=True, text=True).stdout
    table = {}
    for line in out.split("\n"):
        if line:
            b, u = map(int, line.split())
            table[b] = None if u < 0 or u == 0xFFFD else u
    return table


def python_table(codec):
    table = {}
    for b in range(128, 256):
        try:
            table[b] = ord(bytes([b]).decode(codec))
        except UnicodeDecodeError:
            table[b] = None
    return table


def unicode_table(name, source, charset):
    if source == "iconv":
        table = {b: iconv_byte(charset, b) for b in range(128, 256)}
    elif source == "perl":
        table = perl_table(charset)
    else:
        table = python_table(charset)
    for (n, b), u in CHARACTER_OVERRIDES.items():
        if n == name:
            table[b] = u
    return table


def reverse(charset, excluded=()):
    """Unicode code point -> byte of an 8-bit target set (bytes 0x80 to 0xFF)."""
    rev = {}
    for b in range(128, 256):
        if b in excluded:
            continue
        u = iconv_byte(charset, b)
        if u is not None:
            rev.setdefault(u, b)
    return rev


# ---------------------------------------------------------------------------
# Building the tables.

def compose(u):
    """An ASCII letter with one drawable accent: (kind, letter), else None."""
    d = unicodedata.decomposition(chr(u)).split()
    if len(d) != 2 or d[0].startswith("<"):
        return None
    base, mark = int(d[0], 16), int(d[1], 16)
    if not (0x41 <= base <= 0x5A or 0x61 <= base <= 0x7A):
        return None
    if mark not in COMBINING:
        return None
    return COMBINING[mark], chr(base)


def latin_tables(name, source, charset, ansi_rev):
    uni = unicode_table(name, source, charset)
    ansi, sym, extra = [0] * 128, [0] * 128, [None] * 128
    # What a Unicode reader is given: the byte's character, or for a byte written
    # as another Symbol character on purpose, that character.
    shown = [uni[b] or 0 for b in range(128, 256)]
    for b in range(128, 256):
        i = b - 128
        if (name, b) in ROWS:
            form = ROWS[(name, b)]
            if form is not None:
                if form[0] == "ansi":
                    ansi[i] = form[1]
                else:
                    sym[i] = form[1]
                    shown[i] = SYMBOL_UNICODE[form[1]]
            continue
        if (name, b) in EXTRA_OVERRIDES:
            extra[i] = EXTRA_OVERRIDES[(name, b)]
            continue
        u = uni[b]
        if u is None:
            continue
        if u in ansi_rev:
            ansi[i] = ansi_rev[u]
            continue
        if b in SYMBOL.get(name, {}):
            sym[i] = SYMBOL[name][b]
            continue
        if u in SPACING:
            extra[i] = SPACING[u]
            continue
        c = compose(u)
        if c is not None:
            extra[i] = c
    # Symbol rows of the list that the loop did not reach must not exist.
    for b, s in SYMBOL.get(name, {}).items():
        if sym[b - 128] != s:
            sys.exit("%s 0x%02X: Symbol row %02X not used" % (name, b, s))
    return ansi, sym, extra, shown


def cyrillic_table(name, source, charset, cp1251_rev):
    uni = unicode_table(name, source, charset)
    out = [0] * 128
    for b in range(128, 256):
        u = uni[b]
        if u == 0x2219:  # bullet operator -> bullet
            u = 0x2022
        if u is not None and u in cp1251_rev:
            out[b - 128] = cp1251_rev[u]
    return out, [uni[b] or 0 for b in range(128, 256)]


def check_spacing(all_extra):
    found = {"Dot": set(), "Ring": set(), "MtExtraBreve": set(), "i": set()}
    for name, extra in all_extra.items():
        if name == "cp437de":
            continue
        for i, e in enumerate(extra):
            if e is None:
                continue
            kind, text = e
            if kind in ("Dot", "Ring") and text == " ":
                found[kind].add((name, i + 128))
            elif kind == "MtExtraBreve":
                found[kind].add((name, i + 128))
            elif kind == "Text" and text == "i":
                found["i"].add((name, i + 128))
    for k, v in EXPECTED_SPACING.items():
        if found[k] != v:
            sys.exit("spacing forms %s differ: %s" % (k, sorted(found[k] ^ v)))


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def hex_rows(values):
    cells = ['"%02X"' % v for v in values]
    return "\n".join("    " + ", ".join(cells[r:r + 8]) + "," for r in range(0, 128, 8))


def unicode_rows(values):
    cells = ["0x%04X" % v for v in values]
    return "\n".join("    " + ", ".join(cells[r:r + 8]) + "," for r in range(0, 128, 8))


def extra_rows(extra):
    lines = []
    for i, e in enumerate(extra):
        if e is None:
            continue
        kind, text = e
        lines.append("    {0x%02X, EightBitExtra::%s, %s}," % (i + 128, kind, c_string(text)))
    return "\n".join(lines)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ansi_rev = reverse("CP1252", excluded=(0x80, 0x8E, 0x9E))
    cp1251_rev = reverse("CP1251")

    latin = {}
    for name, source, charset in LATIN:
        latin[name] = latin_tables(name, source, charset, ansi_rev)
    check_spacing({n: t[2] for n, t in latin.items()})
    cyr = {name: cyrillic_table(name, source, charset, cp1251_rev)
           for name, source, charset in CYRILLIC}

    banner = "// Generated by tools/gen_codepages.py from the system's code-page definitions; do not edit.\n"
    h = [banner, "#pragma once\n",
         "// 128-entry tables indexed by byte - 128. An entry is two upper-case hexadecimal",
         "// digits, or \"00\" where the table has no character for the byte.\n",
         "#include <cstddef>\n",
         "// How a byte without a Windows-1252 or Symbol form is drawn.",
         "enum class EightBitExtra : unsigned char {",
         "    Acute, Breve, Cedilla, Ring, Macron, Tilde, Dot,  // text is the base letter",
         "    MtExtraBreve,                                     // spacing breve of MT Extra",
         "    Text,                                             // text is written as it is",
         "};\n",
         "struct EightBitExtraRow {",
         "    unsigned char byte;",
         "    EightBitExtra kind;",
         "    const char* text;",
         "};\n",
         "struct LatinCodePage {",
         "    const char* name;",
         "    const char (*ansi)[3];",
         "    const char (*sym)[3];",
         "    const EightBitExtraRow* extra;",
         "    std::size_t extra_count;",
         "    const char32_t* unicode;  // 128 code points, 0 where the byte has no character",
         "};\n",
         "struct CyrillicCodePage {",
         "    const char* name;",
         "    const char (*cp1251)[3];",
         "    const char32_t* unicode;",
         "};\n"]
    for name, _, _ in LATIN:
        h.append("extern const char %s_2_ansi[128][3];" % name)
        h.append("extern const char %s_2_sym[128][3];" % name)
        h.append("extern const char32_t %s_2_unicode[128];" % name)
    for name, _, _ in CYRILLIC:
        h.append("extern const char %s_2_cp1251[128][3];" % name)
        h.append("extern const char32_t %s_2_unicode[128];" % name)
    h.append("")
    for name, _, _ in LATIN:
        h.append("extern const LatinCodePage %s_codepage;" % name)
    h.append("extern const LatinCodePage* const kLatinCodePages[%d];" % len(LATIN))
    h.append("extern const CyrillicCodePage kCyrillicCodePages[%d];" % len(CYRILLIC))
    h.append("")

    c = [banner, '#include "text/encode_tables.h"\n']
    for name, _, _ in LATIN:
        ansi, sym, extra, shown = latin[name]
        c.append("const char %s_2_ansi[128][3] = {\n%s\n};\n" % (name, hex_rows(ansi)))
        c.append("const char %s_2_sym[128][3] = {\n%s\n};\n" % (name, hex_rows(sym)))
        c.append("const char32_t %s_2_unicode[128] = {\n%s\n};\n" % (name, unicode_rows(shown)))
        rows = extra_rows(extra)
        if rows:
            c.append("static const EightBitExtraRow %s_extra[] = {\n%s\n};\n" % (name, rows))
    for name, _, _ in CYRILLIC:
        c.append("const char %s_2_cp1251[128][3] = {\n%s\n};\n" % (name, hex_rows(cyr[name][0])))
        c.append("const char32_t %s_2_unicode[128] = {\n%s\n};\n" % (name, unicode_rows(cyr[name][1])))
    for name, _, _ in LATIN:
        if any(latin[name][2]):
            c.append('const LatinCodePage %s_codepage = {"%s", %s_2_ansi, %s_2_sym, %s_extra,\n'
                     '                                   sizeof %s_extra / sizeof %s_extra[0], %s_2_unicode};'
                     % (name, name, name, name, name, name, name, name))
        else:
            c.append('const LatinCodePage %s_codepage = {"%s", %s_2_ansi, %s_2_sym, nullptr, 0, %s_2_unicode};'
                     % (name, name, name, name, name))
    c.append("")
    c.append("const LatinCodePage* const kLatinCodePages[%d] = {" % len(LATIN))
    for name, _, _ in LATIN:
        c.append("    &%s_codepage," % name)
    c.append("};\n")
    c.append("const CyrillicCodePage kCyrillicCodePages[%d] = {" % len(CYRILLIC))
    for name, _, _ in CYRILLIC:
        c.append('    {"%s", %s_2_cp1251, %s_2_unicode},' % (name, name, name))
    c.append("};")

    with open(os.path.join(root, "converter/text/encode_tables.h"), "w") as f:
        f.write("\n".join(h) + "\n")
    with open(os.path.join(root, "converter/text/encode_tables.cpp"), "w") as f:
        f.write("\n".join(c) + "\n")


if __name__ == "__main__":
    main()
