#!/usr/bin/python3
"""Wraps a 256 x 256 PNG into a Windows .ico file holding that one image (icons may
carry PNG data since Windows Vista).

    /usr/bin/python3 scripts/png-to-ico.py logo.png out.ico
"""
import struct
import sys

png = open(sys.argv[1], "rb").read()
if png[:8] != b"\x89PNG\r\n\x1a\n":
    sys.exit("not a PNG file: " + sys.argv[1])
width, height = struct.unpack(">II", png[16:24])
if width > 256 or height > 256:
    sys.exit("an icon image is at most 256 x 256")
header = struct.pack("<HHH", 0, 1, 1)
# Width and height 0 mean 256; 32 bits per pixel; the image follows the directory.
entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), 6 + 16)
with open(sys.argv[2], "wb") as f:
    f.write(header + entry + png)
