#!/usr/bin/env python3
"""The text of a PDF that CUPS's text filter made, as printed, for tests.

    pdf_text.py FILE.pdf CHAR_WIDTH

prints each page's lines (pages separated by form feeds), each character in the column it
stands in, from the page's first printed line, the page's left margin taken off and trailing
blanks dropped. CHAR_WIDTH is the pitch in points (72 / characters per inch).

The filter writes each run of a line as glyph numbers of its embedded monospaced font, which has
no table back to characters, so text extraction tools give glyph numbers. This reads the pages'
text operators itself and turns the glyphs back into characters through the embedded font's own
character map. Exit status 2 with a message when the PDF is not of that shape.
"""

import re
import struct
import sys
import zlib


# The characters the program prints: where a font draws several with one glyph (a box line is
# also a Cyrillic letter's stroke), these are the ones meant.
PRINTED = set(bytes(range(256)).decode("cp437"))


def objects(pdf):
    """object number -> (dictionary bytes, stream bytes decoded, or None)."""
    found = {}
    for m in re.finditer(rb"(?<![0-9])(\d+)\s+0\s+obj(.*?)endobj", pdf, re.S):
        body = m.group(2)
        at = re.search(rb"stream\r?\n", body)
        if not at:
            found[int(m.group(1))] = (body, None)
            continue
        head, data = body[:at.start()], body[at.end():body.rindex(b"endstream")]
        if b"/FlateDecode" in head:
            data = zlib.decompress(data)
        found[int(m.group(1))] = (head, data)
    return found


def refs(text, key):
    m = re.search(key + rb"\s*(\[[^\]]*\]|\d+\s+0\s+R)", text)
    return [int(n) for n in re.findall(rb"(\d+)\s+0\s+R", m.group(1))] if m else []


def page_lines(content, chars, char_width):
    """The lines of one page's content stream, in their columns."""
    runs = []  # (y, x, text)
    for bt in re.finditer(rb"BT(.*?)ET", content, re.S):
        x = y = 0.0
        for op in re.finditer(rb"([-\d.]+)\s+([-\d.]+)\s+Td|<([0-9A-Fa-f]*)>\s*Tj", bt.group(1)):
            if op.group(3) is None:
                x, y = float(op.group(1)), float(op.group(2))
                continue
            glyphs = bytes.fromhex(op.group(3).decode())
            text = "".join(chars.get(g, "?") for g in struct.unpack(f">{len(glyphs) // 2}H", glyphs))
            runs.append((y, x, text))
            x += len(text) * char_width
    if not runs:
        return []
    ys = sorted({round(y, 2) for y, _, _ in runs}, reverse=True)
    step = min((a - b for a, b in zip(ys, ys[1:])), default=1.0)
    left = min(x for _, x, _ in runs)
    lines = {}
    for y, x, text in runs:
        row = round((ys[0] - y) / step)
        column = round((x - left) / char_width)
        line = lines.setdefault(row, [])
        line.extend([" "] * (column + len(text) - len(line)))
        line[column:column + len(text)] = list(text)
    return ["".join(lines.get(r, [])).rstrip() for r in range(max(lines) + 1)]


def glyph_characters(data):
    """glyph number -> the character the font maps to it, one of PRINTED where it can be."""
    tables = {}
    count = struct.unpack(">H", data[4:6])[0]
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag] = (offset, length)
    base = tables[b"cmap"][0]
    subtables = struct.unpack(">H", data[base + 2:base + 4])[0]
    chars = {}
    for i in range(subtables):
        platform, encoding, offset = struct.unpack(">HHI", data[base + 4 + 8 * i:base + 12 + 8 * i])
        at = base + offset
        form = struct.unpack(">H", data[at:at + 2])[0]
        if platform != 3 or form != 4:
            continue
        segs = struct.unpack(">H", data[at + 6:at + 8])[0] // 2
        ends = struct.unpack(f">{segs}H", data[at + 14:at + 14 + 2 * segs])
        p = at + 16 + 2 * segs
        starts = struct.unpack(f">{segs}H", data[p:p + 2 * segs])
        deltas = struct.unpack(f">{segs}h", data[p + 2 * segs:p + 4 * segs])
        ranges_at = p + 4 * segs
        ranges = struct.unpack(f">{segs}H", data[ranges_at:ranges_at + 2 * segs])
        for s in range(segs):
            for code in range(starts[s], ends[s] + 1):
                if code == 0xFFFF:
                    continue
                if ranges[s] == 0:
                    glyph = (code + deltas[s]) & 0xFFFF
                else:
                    gat = ranges_at + 2 * s + ranges[s] + 2 * (code - starts[s])
                    glyph = struct.unpack(">H", data[gat:gat + 2])[0]
                    if glyph:
                        glyph = (glyph + deltas[s]) & 0xFFFF
                if glyph and (glyph not in chars or
                              (chr(code) in PRINTED and chars[glyph] not in PRINTED)):
                    chars[glyph] = chr(code)
    return chars


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 64
    with open(sys.argv[1], "rb") as f:
        pdf = objects(f.read())
    fonts = [data for head, data in pdf.values() if data and b"/Length1" in head]
    pages_object = next((head for head, _ in pdf.values() if b"/Kids" in head), None)
    if not fonts or pages_object is None:
        print(f"{sys.argv[1]} is no PDF of the text filter's shape", file=sys.stderr)
        return 2
    chars = glyph_characters(fonts[0])
    width = float(sys.argv[2])
    pages = []
    for page in refs(pages_object, rb"/Kids"):
        content = b"".join(pdf[c][1] or b"" for c in refs(pdf[page][0], rb"/Contents"))
        pages.append("\n".join(page_lines(content, chars, width)))
    sys.stdout.write("\f".join(pages) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
