#!/usr/bin/python3
"""Draws Corvane's logo: an indigo rounded square with two white-outlined monitors
side by side, a mouse pointer between them and a keyboard below. Writes a 256 x 256
8-bit RGBA PNG holding only the IHDR, IDAT and IEND chunks.

    /usr/bin/python3 scripts/draw-logo.py settings/resources/logo.png
"""
import sys
import zlib

from PIL import Image, ImageDraw

SIZE = 256
K = 4  # drawn at 4x and reduced, for smooth edges
ACCENT = (0x63, 0x66, 0xF1, 255)
WHITE = (255, 255, 255, 255)


def s(v):
    return int(round(v * K))


def box(x0, y0, x1, y1):
    return [s(x0), s(y0), s(x1), s(y1)]


def draw():
    img = Image.new("RGBA", (SIZE * K, SIZE * K), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box(8, 8, 248, 248), radius=s(52), fill=ACCENT)

    line = s(9)
    # Two monitors with their stands.
    for left in (34, 138):
        d.rounded_rectangle(box(left, 54, left + 84, 112), radius=s(8), outline=WHITE, width=line)
        d.rectangle(box(left + 36, 112, left + 48, 126), fill=WHITE)
        d.rounded_rectangle(box(left + 22, 124, left + 62, 133), radius=s(4), fill=WHITE)

    # The mouse pointer between them, tip up and to the left.
    tip_x, tip_y = 114, 88
    arrow = [(0, 0), (0, 34), (8, 26), (14, 40), (21, 37), (15, 24), (26, 24)]
    d.polygon([(s(tip_x + x), s(tip_y + y)) for x, y in arrow], fill=WHITE, outline=ACCENT)
    d.line([(s(tip_x + x), s(tip_y + y)) for x, y in arrow + [arrow[0]]], fill=ACCENT, width=s(3))

    # The keyboard: an outlined plate with two rows of keys and a space bar.
    d.rounded_rectangle(box(46, 152, 210, 212), radius=s(10), outline=WHITE, width=line)
    for row, y in enumerate((165, 180)):
        for i in range(8 - row):
            x = 60 + row * 8 + i * 17.5
            d.rounded_rectangle(box(x, y, x + 11, y + 9), radius=s(2), fill=WHITE)
    d.rounded_rectangle(box(88, 195, 168, 203), radius=s(3), fill=WHITE)

    return img.resize((SIZE, SIZE), Image.LANCZOS)


def chunk(kind, data):
    body = kind + data
    return len(data).to_bytes(4, "big") + body + zlib.crc32(body).to_bytes(4, "big")


def png_bytes(img):
    """The pixels as an RGBA PNG with exactly one IHDR, one IDAT and one IEND chunk."""
    raw = img.tobytes()
    stride = SIZE * 4
    rows = b"".join(b"\x00" + raw[y * stride:(y + 1) * stride] for y in range(SIZE))
    ihdr = SIZE.to_bytes(4, "big") * 2 + bytes([8, 6, 0, 0, 0])
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "logo.png"
    with open(out, "wb") as f:
        f.write(png_bytes(draw()))
