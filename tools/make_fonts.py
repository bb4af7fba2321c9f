#!/usr/bin/env python3
"""Generates src/emu/bios/font_data.inc: the code page 437 fonts of the video
BIOS (8x8, 8x14, 8x16) taken from the console fonts of the Debian package
console-setup-linux (/usr/share/consolefonts, PSF1/PSF2, gzip).

For each height, each code 01h-FFh is mapped to its Unicode code point (the
standard code page 437 table with the graphic symbols of 01h-1Fh and 7Fh) and
its glyph is taken from the first font of the preference list that has it.
Where none of them has it, the same code point is taken from another font of
that height, or else a close substitute code point from the VGA fonts; every such choice is listed in
the generated header. Code 00h is blank.

Usage: tools/make_fonts.py [FONT_DIR] > src/emu/bios/font_data.inc
"""
import gzip
import os
import sys

CP437 = (
    "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0"
)
assert len(CP437) == 256

# The VGA fonts, best first.
# The Full* fonts come first: they give every code page 437 character a glyph
# of its own, where the others stand in single lines for double ones.
PREFERRED = ["FullGreek-VGA{h}", "FullCyrSlav-VGA{h}", "Uni2-VGA{h}", "Lat15-VGA{h}",
             "Uni1-VGA{h}", "Lat2-VGA{h}", "Lat38-VGA{h}", "Lat7-VGA{h}"]
# Tried, in this order, for what the VGA fonts lack, before any substitute.
FALLBACK = ["Uni2-TerminusBoldVGA{h}", "Uni3-TerminusBoldVGA{h}",
            "FullGreek-TerminusBoldVGA{h}", "Lat15-TerminusBoldVGA{h}"]
# Close substitutes: code point -> (substitute, transform, reason).
SUBSTITUTES = {
    0x25BA: [(0x25B6, None, "black right-pointing triangle")],
    0x25C4: [(0x25C0, None, "black left-pointing triangle")],
    0x2310: [(0x00AC, "mirror", "the not sign mirrored left to right")],
    0x20A7: [(0x0050, None, "capital P")],
    0x221E: [(0x0038, "rotate", "digit 8 laid on its side")],
    0x2229: [(0x006E, None, "small n")],
    0x2261: [(0x2263, None, "strictly equivalent (four bars)"), (0x003D, None, "equals sign")],
}


def load_psf(path):
    data = gzip.open(path).read()
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        width, size, off = 8, height, 4
        glyphs = [data[off + i * size: off + (i + 1) * size] for i in range(count)]
        table = {}
        if mode & 2:
            pos = off + count * size
            for i in range(count):
                while True:
                    cp = int.from_bytes(data[pos:pos + 2], "little")
                    pos += 2
                    if cp == 0xFFFF:
                        break
                    if cp != 0xFFFE:
                        table.setdefault(cp, i)
        return width, height, glyphs, table
    if data[:4] == b"\x72\xb5\x4a\x86":
        hdr = [int.from_bytes(data[i:i + 4], "little") for i in range(0, 32, 4)]
        _, _, hsize, flags, count, size, height, width = hdr
        glyphs = [data[hsize + i * size: hsize + (i + 1) * size] for i in range(count)]
        table = {}
        if flags & 1:
            pos = hsize + count * size
            for i in range(count):
                seq = bytearray()
                while data[pos] != 0xFF:
                    seq.append(data[pos])
                    pos += 1
                pos += 1
                for part in bytes(seq).split(b"\xfe")[:1]:
                    for ch in part.decode("utf-8", "replace"):
                        table.setdefault(ord(ch), i)
        return width, height, glyphs, table
    raise ValueError(path + ": not a PSF font")


def own_glyphs(glyphs, table):
    """The font's table without stand-ins: a glyph that the font lists for two
    code page 437 characters (a single line standing in for a double one),
    or a blank glyph for a printing character, does not count as having it."""
    uses = {}
    for ch in CP437[1:]:
        if ord(ch) in table:
            uses.setdefault(table[ord(ch)], []).append(ord(ch))
    own = {}
    for cp, i in table.items():
        cp437_users = uses.get(i, [])
        if len(cp437_users) > 1:
            continue
        if not any(glyphs[i]) and cp not in (0x20, 0xA0):
            continue
        own[cp] = i
    return own


def transform(glyph, how):
    rows = list(glyph)
    if how == "mirror":
        return bytes(int(f"{r:08b}"[::-1], 2) for r in rows)
    if how == "rotate":
        # Turn the 8x8 core a quarter right; taller cells keep their margins.
        h = len(rows)
        top = (h - 8) // 2
        core = rows[top:top + 8]
        out = [0] * 8
        for y in range(8):
            for x in range(8):
                if core[y] & (0x80 >> x):
                    out[x] |= 0x80 >> (7 - y)
        return bytes(rows[:top] + out + rows[top + 8:])
    return glyph


def build(font_dir, h):
    def open_all(names):
        fonts = []
        for name in names:
            path = os.path.join(font_dir, name.format(h=h) + ".psf.gz")
            if os.path.exists(path):
                w, fh, glyphs, table = load_psf(path)
                if w == 8 and fh == h:
                    fonts.append((os.path.basename(path), glyphs, own_glyphs(glyphs, table)))
        return fonts

    preferred, fallback = open_all(PREFERRED), open_all(FALLBACK)
    glyphs, notes, used = [bytes(h)], [], set()
    for code in range(1, 256):
        cp = ord(CP437[code])
        found = None
        for name, g, t in preferred:
            if cp in t:
                found = (name, g[t[cp]])
                break
        if found is None:
            for name, g, t in fallback:
                if cp in t:
                    found = (name, g[t[cp]])
                    notes.append(f"{code:02X}h U+{cp:04X}: the same code point from {name}")
                    break
        if found is None:
            for sub, how, why in SUBSTITUTES.get(cp, []):
                for name, g, t in preferred:
                    if sub in t:
                        found = (name, transform(g[t[sub]], how))
                        notes.append(f"{code:02X}h U+{cp:04X}: U+{sub:04X} ({why}) from {name}")
                        break
                if found:
                    break
        if found is None:
            sys.exit(f"height {h}: no glyph for {code:02X}h U+{cp:04X}")
        used.add(found[0])
        glyphs.append(found[1])
    return glyphs, notes, sorted(used)


def main():
    font_dir = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/consolefonts"
    out = ["// Generated by tools/make_fonts.py: do not edit.",
           "// Code page 437 fonts of the video BIOS, from the console fonts of the",
           "// Debian package console-setup-linux (" + font_dir + ").",
           "// Each code takes its glyph from the first font of this order that has its",
           "// Unicode code point: " + ", ".join(n.format(h="<height>") for n in PREFERRED) + ".",
           "// Code 00h is blank."]
    bodies = []
    for h in (8, 14, 16):
        glyphs, notes, used = build(font_dir, h)
        out.append(f"//")
        out.append(f"// 8x{h}: from " + ", ".join(used) + ".")
        for n in notes:
            out.append("//   " + n)
        body = [f"constexpr uint8_t kFont8x{h}[256 * {h}] = {{"]
        for code, g in enumerate(glyphs):
            body.append("    " + ", ".join(f"0x{b:02X}" for b in g) + f",  // {code:02X}h")
        body.append("};")
        bodies.append("\n".join(body))
    out.append("// clang-format off")
    print("\n".join(out))
    print("\n\n".join(bodies))
    print("// clang-format on")


if __name__ == "__main__":
    main()
