#!/usr/bin/env python3
# Draws the banner picture of the game's reminder notification (content/games/android/notificationbanner/<package id>.webp) with ImageMagick.
#
# A 720 x 360 sky, grass, the slingshot with a ball, three bottles on a stand and the
# game's name. Only ImageMagick's own drawing primitives are used, so running the tool
# twice writes the same picture.
#
# Usage: python3 tools/art/make_notification_banner.py [package id]   (default com.brevanto.tarnwick)

import os
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PACKAGE = sys.argv[1] if len(sys.argv) > 1 else "com.brevanto.tarnwick"
OUT = os.path.join(ROOT, "content", "games", "android", "notificationbanner", PACKAGE + ".webp")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

W, H = 720, 360
GROUND = 290


def bottle(x, colour):
    # A bottle standing on the stand top at y = 250: body, shoulder, neck, highlight.
    return [
        "-fill", colour, "-stroke", "#2d3a4a", "-strokewidth", "3",
        "-draw", f"roundrectangle {x - 18},{196} {x + 18},{250} 8,8",
        "-draw", f"polygon {x - 18},{202} {x - 7},{178} {x + 7},{178} {x + 18},{202}",
        "-draw", f"rectangle {x - 6},{158} {x + 6},{180}",
        "-stroke", "none", "-fill", "#ffffff66",
        "-draw", f"roundrectangle {x - 12},{206} {x - 6},{242} 3,3",
    ]


def main():
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    cmd = ["convert", "-size", f"{W}x{H}", "gradient:#7cc8f0-#d8f1ff"]
    cmd += ["-fill", "#ffffffcc", "-stroke", "none",
            "-draw", "ellipse 130,70 60,22 0,360", "-draw", "ellipse 180,60 45,20 0,360",
            "-draw", "ellipse 560,90 70,20 0,360"]
    cmd += ["-fill", "#6cbf4a", "-draw", f"rectangle 0,{GROUND} {W},{H}",
            "-fill", "#58a83a", "-draw", f"rectangle 0,{GROUND} {W},{GROUND + 8}"]
    # Slingshot: a fork of two arms on a post, the band and a ball in it.
    cmd += ["-fill", "#8a5a32", "-stroke", "#4f3219", "-strokewidth", "3",
            "-draw", f"rectangle 112,200 128,{GROUND}",
            "-draw", "polygon 112,206 84,150 96,144 122,200",
            "-draw", "polygon 128,206 156,150 144,144 118,200",
            "-stroke", "#3b2a1e", "-strokewidth", "5", "-fill", "none",
            "-draw", "polyline 90,150 78,176 150,150",
            "-fill", "#e8533f", "-stroke", "#9c2f22", "-strokewidth", "3",
            "-draw", "circle 76,176 76,194"]
    # The stand and the bottles on it.
    cmd += ["-fill", "#b98b5e", "-stroke", "#6d4c2e", "-strokewidth", "3",
            "-draw", f"rectangle 430,250 640,264", "-draw", f"rectangle 450,264 466,{GROUND}",
            "-draw", f"rectangle 604,264 620,{GROUND}"]
    cmd += bottle(470, "#4caf7a") + bottle(535, "#4a90d9") + bottle(600, "#e0a63a")
    cmd += ["-font", FONT, "-pointsize", "64", "-fill", "#ffffff", "-stroke", "#2d3a4a", "-strokewidth", "4",
            "-gravity", "north", "-annotate", "+40+24", "Tarnwick",
            "-stroke", "none", "-pointsize", "24", "-fill", "#2d3a4a",
            "-annotate", "+40+100", "The bottles are back on their stands"]
    cmd += ["-strip", "-quality", "82", "-define", "webp:method=6", OUT]
    subprocess.run(cmd, check=True)
    print(OUT)


if __name__ == "__main__":
    main()
