#!/usr/bin/env python3
"""Makes the settings program's icons for the desktop's hicolor icon theme from the
256 x 256 logo: one PNG per size, reduced with a Lanczos filter.

    hicolor_icons.py LOGO OUT_DIR NAME SIZE...

writes OUT_DIR/{SIZE}x{SIZE}/apps/NAME.png for each size (the logo itself at 256).
"""
import sys
from pathlib import Path

from PIL import Image

logo_path, out_dir, name = sys.argv[1], Path(sys.argv[2]), sys.argv[3]
logo = Image.open(logo_path).convert("RGBA")
if logo.size != (256, 256):
    sys.exit(f"{logo_path}: the logo is {logo.size[0]} x {logo.size[1]}, not 256 x 256")
for size in (int(s) for s in sys.argv[4:]):
    if not 0 < size <= 256:
        sys.exit(f"icon size {size} is not between 1 and 256")
    folder = out_dir / f"{size}x{size}" / "apps"
    folder.mkdir(parents=True, exist_ok=True)
    icon = logo if size == 256 else logo.resize((size, size), Image.LANCZOS)
    icon.save(folder / f"{name}.png", optimize=True)
