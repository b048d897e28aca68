#!/usr/bin/env python3
# Generates the local ad network's creatives under content/ads/: portrait adverts for four
# games we made up (Marble Meadow, Lantern Drift, Crate Captain, Pebble Pop), and the
# creative list that says which formats each one serves.
#
# Each picture is drawn as an ImageMagick vector script (MVG: shapes, banded gradients and
# DejaVu texts) and rendered to an 8-bit PNG with `convert` (Debian's imagemagick).
#
# Usage: python3 tools/art/make_ads.py   (writes into the repository it lives in)

import json
import math
import os
import subprocess
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "content", "ads")
W, H = 540, 960
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
REGULAR = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def _rgb(c):
    c = c.lstrip("#")
    return [int(c[i:i + 2], 16) for i in (0, 2, 4)]


def mix(a, b, t):
    ra, rb = _rgb(a), _rgb(b)
    return "#%02x%02x%02x" % tuple(int(round(ra[i] + (rb[i] - ra[i]) * t)) for i in range(3))


class Mvg:
    def __init__(self):
        self.lines = ["viewbox 0 0 %d %d" % (W, H)]

    def add(self, line):
        self.lines.append(line)

    def gradient(self, top, bottom, y0=0, y1=H, bands=48):
        step = (y1 - y0) / bands
        for i in range(bands):
            c = mix(top, bottom, i / (bands - 1))
            self.add("fill '%s' stroke none rectangle 0 %.1f %d %.1f" % (c, y0 + i * step, W, y0 + (i + 1) * step + 1))

    def circle(self, cx, cy, r, fill, stroke="none", width=0):
        self.add("fill '%s' stroke '%s' stroke-width %g circle %.1f %.1f %.1f %.1f" % (fill, stroke, width, cx, cy, cx + r, cy))

    def ellipse(self, cx, cy, rx, ry, fill):
        self.add("fill '%s' stroke none ellipse %.1f %.1f %.1f %.1f 0 360" % (fill, cx, cy, rx, ry))

    def rrect(self, x, y, w, h, r, fill, stroke="none", width=0):
        self.add("fill '%s' stroke '%s' stroke-width %g roundrectangle %.1f %.1f %.1f %.1f %g %g" %
                 (fill, stroke, width, x, y, x + w, y + h, r, r))

    def polygon(self, points, fill, stroke="none", width=0):
        pts = " ".join("%.1f,%.1f" % p for p in points)
        self.add("fill '%s' stroke '%s' stroke-width %g polygon %s" % (fill, stroke, width, pts))

    def path(self, d, fill, stroke="none", width=0):
        self.add("fill '%s' stroke '%s' stroke-width %g path '%s'" % (fill, stroke, width, d))

    def text(self, x, y, size, words, fill="#ffffff", stroke="none", width=0, bold=True):
        # Centred on x: MVG's gravity centre measures from the middle of the picture.
        safe = words.replace("'", "\\'")
        self.add("push graphic-context")
        self.add("font '%s' font-size %g fill '%s' stroke '%s' stroke-width %g gravity center" %
                 (BOLD if bold else REGULAR, size, fill, stroke, width))
        self.add("text %.1f %.1f '%s'" % (x - W / 2, y - H / 2, safe))
        self.add("pop graphic-context")

    def button(self, label, y, colour):
        self.rrect(W / 2 - 150, y + 6, 300, 76, 38, mix(colour, "#000000", 0.45))
        self.rrect(W / 2 - 150, y, 300, 76, 38, colour, "#ffffff", 4)
        self.text(W / 2, y + 38, 34, label, "#ffffff", mix(colour, "#000000", 0.5), 1.5)

    def render(self, name):
        with tempfile.NamedTemporaryFile("w", suffix=".mvg", delete=False) as f:
            f.write("\n".join(self.lines) + "\n")
            script = f.name
        try:
            target = os.path.join(OUT, name)
            subprocess.run(["convert", "-size", "%dx%d" % (W, H), "mvg:" + script, "-depth", "8",
                            "-strip", "PNG24:" + target], check=True)
        finally:
            os.unlink(script)


def marble_meadow():
    m = Mvg()
    m.gradient("#8fd3ff", "#e6f7ff", 0, 560)
    m.gradient("#7ccf5a", "#3f8f3a", 560, H)
    for i, (x, r) in enumerate([(80, 140), (300, 190), (500, 150)]):
        m.ellipse(x, 600, r, 90, mix("#5cb84a", "#2f7a35", i / 3))
    m.circle(430, 150, 60, "#ffe27a", "#f5b942", 6)
    # A marble track winding down the meadow.
    m.path("M 40 700 C 200 640 340 780 500 720 L 500 760 C 340 820 200 680 40 740 Z", "#c98b52", "#7a4f2a", 4)
    for (x, y, c) in [(120, 690, "#e8524a"), (260, 706, "#4a8fe8"), (390, 742, "#f6c42a"), (470, 728, "#9b5de5")]:
        m.circle(x, y - 24, 24, c, mix(c, "#000000", 0.4), 3)
        m.circle(x - 8, y - 32, 7, "#ffffff")
    m.text(W / 2, 260, 64, "Marble", "#ffffff", "#1d4f7a", 3)
    m.text(W / 2, 335, 64, "Meadow", "#ffffff", "#1d4f7a", 3)
    m.text(W / 2, 410, 26, "Roll every marble home", "#1d4f7a", bold=False)
    m.button("PLAY FREE", 820, "#f08a24")
    m.render("marble_meadow.png")


def lantern_drift():
    m = Mvg()
    m.gradient("#1b1845", "#5a2f6e", 0, H)
    for i in range(40):
        x = (i * 137) % W
        y = (i * 89) % 520
        m.circle(x, y, 1.5 + (i % 3), "#fff6c8")
    m.path("M 0 760 C 140 720 260 800 400 760 C 460 745 500 750 540 760 L 540 960 L 0 960 Z", "#24335e")
    for (x, y, s) in [(110, 560, 1.0), (260, 470, 1.3), (420, 600, 0.9), (330, 680, 0.7), (170, 700, 0.6)]:
        w, h = 60 * s, 80 * s
        m.ellipse(x, y, w * 1.4, h * 1.2, "rgba(255,180,90,0.22)")
        m.rrect(x - w / 2, y - h / 2, w, h, 18 * s, "#ff9f43", "#c0392b", 3)
        m.rrect(x - w / 4, y - h / 2 + 6, w / 2, h - 12, 10 * s, "#ffd26b")
        m.rrect(x - w / 3, y + h / 2 - 2, w * 2 / 3, 8 * s, 3, "#7a3b1e")
    m.text(W / 2, 190, 66, "Lantern", "#ffe9a8", "#5a2f6e", 3)
    m.text(W / 2, 268, 66, "Drift", "#ffe9a8", "#5a2f6e", 3)
    m.text(W / 2, 340, 26, "Guide the lights across the lake", "#f3d9ff", bold=False)
    m.button("PLAY FREE", 840, "#e0663a")
    m.render("lantern_drift.png")


def crate_captain():
    m = Mvg()
    m.gradient("#ffd89b", "#ff9a6b", 0, 620)
    m.gradient("#2e86c1", "#154f7a", 620, H)
    m.circle(W / 2, 610, 110, "#fff1b0")
    for i in range(6):
        y = 650 + i * 40
        m.path("M 0 %d C 90 %d 180 %d 270 %d C 360 %d 450 %d 540 %d" % (y, y - 12, y + 12, y, y - 12, y + 12, y),
               "none", "#7fc4ef", 3)
    m.polygon([(90, 640), (450, 640), (400, 720), (140, 720)], "#8e4b2a", "#4a2410", 4)
    crates = [(150, 560), (230, 560), (310, 560), (190, 480), (270, 480), (230, 400)]
    for (x, y) in crates:
        m.rrect(x, y, 76, 76, 6, "#d9a066", "#7a4f2a", 4)
        m.path("M %d %d L %d %d M %d %d L %d %d" % (x + 8, y + 8, x + 68, y + 68, x + 68, y + 8, x + 8, y + 68),
               "none", "#7a4f2a", 4)
    m.polygon([(390, 360), (390, 630), (470, 600)], "#ffffff", "#b0b0b0", 2)
    m.text(W / 2, 130, 62, "Crate", "#ffffff", "#8e3b16", 3)
    m.text(W / 2, 205, 62, "Captain", "#ffffff", "#8e3b16", 3)
    m.text(W / 2, 270, 26, "Stack it high, keep it dry", "#6b2a10", bold=False)
    m.button("PLAY FREE", 850, "#27ae60")
    m.render("crate_captain.png")


def pebble_pop():
    m = Mvg()
    m.gradient("#a8e6cf", "#dcedc1", 0, H)
    colours = ["#e8524a", "#4a8fe8", "#f6c42a", "#9b5de5", "#2ecc71"]
    x0, y0, cell = 60, 360, 70
    for row in range(6):
        for col in range(6):
            c = colours[(row * 7 + col * 3 + row * col) % len(colours)]
            cx, cy = x0 + col * cell + cell / 2, y0 + row * cell + cell / 2
            m.ellipse(cx, cy, 28, 24, c)
            m.ellipse(cx - 8, cy - 8, 9, 6, mix(c, "#ffffff", 0.6))
    m.rrect(x0 - 10, y0 - 10, 6 * cell + 20, 6 * cell + 20, 24, "none", "#3c6e57", 6)
    for k in range(8):
        a = k * math.pi / 4
        m.path("M %.1f %.1f L %.1f %.1f" % (W / 2 + 40 * math.cos(a), 570 + 40 * math.sin(a),
                                            W / 2 + 70 * math.cos(a), 570 + 70 * math.sin(a)), "none", "#ffffff", 5)
    m.text(W / 2, 150, 70, "Pebble Pop", "#ffffff", "#3c6e57", 3)
    m.text(W / 2, 230, 28, "Match three, make a splash", "#3c6e57", bold=False)
    m.text(W / 2, 290, 24, "500 puzzles, no timer", "#3c6e57", bold=False)
    m.button("PLAY FREE", 830, "#e84393")
    m.render("pebble_pop.png")


CREATIVES = [
    {"name": "Marble Meadow", "picture": "marble_meadow.png", "formats": ["interstitial", "appopen"]},
    {"name": "Lantern Drift", "picture": "lantern_drift.png", "formats": ["interstitial", "rewarded"]},
    {"name": "Crate Captain", "picture": "crate_captain.png", "formats": ["rewarded", "appopen"]},
    {"name": "Pebble Pop", "picture": "pebble_pop.png", "formats": ["interstitial", "rewarded", "appopen"]},
]


def main():
    os.makedirs(OUT, exist_ok=True)
    marble_meadow()
    lantern_drift()
    crate_captain()
    pebble_pop()
    with open(os.path.join(OUT, "creatives.json"), "w") as f:
        json.dump({"version": 1, "creatives": CREATIVES}, f, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
