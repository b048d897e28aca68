#!/usr/bin/env python3
# Generates every Tarnwick sprite as a flat SVG under assets/sprites/ plus the manifest that records sizes and collider-relevant geometry.
#
# Look: soft friendly palette, rounded shapes, one lighter highlight shape and one
# darker shadow shape per object, thin outlines a few shades darker than the fill.
# The output sticks to the SVG subset SDL2_image's built-in rasteriser understands:
# rect, circle, ellipse, polygon, polyline, path (M L C Q A Z), g with transform,
# fill/stroke/opacity attributes and linear/radial gradients. Every file has explicit
# pixel width/height and a matching viewBox; 100 px is one world unit and the engine
# draws each sprite centred on its object.
#
# Usage: python3 tools/art/make_sprites.py   (writes into the repository it lives in)

import json
import math
import os
import random

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SPRITES = os.path.join(ROOT, "assets", "sprites")
PX_PER_UNIT = 100.0

MANIFEST = {}


# ----------------------------------------------------------------------------- colour

def _rgb(c):
    c = c.lstrip("#")
    return tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))


def _hex(rgb):
    return "#%02x%02x%02x" % tuple(max(0, min(255, int(round(v)))) for v in rgb)


def mix(a, b, t):
    ra, rb = _rgb(a), _rgb(b)
    return _hex([ra[i] + (rb[i] - ra[i]) * t for i in range(3)])


def light(c, t=0.35):
    return mix(c, "#ffffff", t)


def dark(c, t=0.3):
    return mix(c, "#000000", t)


def ink(c):
    """Outline colour for a fill: the same hue, much darker."""
    return mix(c, "#2a1a10", 0.55)


# Shared palette.
WOOD = "#c98b52"
STONE = "#a9b6c6"
SAND = "#dcc39a"
GRASS = "#7ccf5a"
EARTH = "#b98a5e"
RED = "#e8524a"
GOLD = "#ffc93d"
CREAM = "#fff4de"
FRAME = "#d69a58"
WHITE = "#ffffff"
GLASS = {"green": "#5fcf8a", "blue": "#5aa9e6", "pink": "#f28bb8"}
BUTTON = {"green": "#67c95a", "orange": "#f5a13e", "blue": "#4fa3e0"}


# ----------------------------------------------------------------------------- SVG text

def num(v):
    if isinstance(v, str):
        return v
    s = "%.2f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def el(tag, **attrs):
    parts = []
    for k, v in attrs.items():
        if v is None:
            continue
        name = k.rstrip("_").replace("_", "-")
        parts.append('%s="%s"' % (name, num(v)))
    return "<%s %s/>" % (tag, " ".join(parts))


def pts(points):
    return " ".join("%s,%s" % (num(x), num(y)) for x, y in points)


def poly_path(points, close=True):
    d = "M " + " L ".join("%s,%s" % (num(x), num(y)) for x, y in points)
    return d + (" Z" if close else "")


def circle_path(cx, cy, r):
    """A circle as a path, usable as a sub-path (for even-odd holes)."""
    return "M %s,%s A %s,%s 0 1 0 %s,%s A %s,%s 0 1 0 %s,%s Z" % (
        num(cx - r), num(cy), num(r), num(r), num(cx + r), num(cy),
        num(r), num(r), num(cx - r), num(cy))


def rrect_path(x, y, w, h, r):
    """A rounded rectangle as a path, usable as a sub-path."""
    r = min(r, w / 2, h / 2)
    return ("M %s,%s L %s,%s Q %s,%s %s,%s L %s,%s Q %s,%s %s,%s "
            "L %s,%s Q %s,%s %s,%s L %s,%s Q %s,%s %s,%s Z") % tuple(num(v) for v in (
                x + r, y, x + w - r, y, x + w, y, x + w, y + r,
                x + w, y + h - r, x + w, y + h, x + w - r, y + h,
                x + r, y + h, x, y + h, x, y + h - r,
                x, y + r, x, y, x + r, y))


def arc_path(cx, cy, r, a0, a1):
    """Arc on a circle from screen angle a0 to a1 in degrees (clockwise on screen)."""
    p0 = (cx + r * math.cos(math.radians(a0)), cy + r * math.sin(math.radians(a0)))
    p1 = (cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1)))
    large = 1 if (a1 - a0) % 360 > 180 else 0
    return "M %s,%s A %s,%s 0 %d 1 %s,%s" % (num(p0[0]), num(p0[1]), num(r), num(r),
                                             large, num(p1[0]), num(p1[1]))


def smooth_path(points, closed_bottom=None):
    """Catmull-Rom curve through points as cubic Beziers; optional closing down to y."""
    d = "M %s,%s" % (num(points[0][0]), num(points[0][1]))
    for i in range(len(points) - 1):
        p0 = points[max(i - 1, 0)]
        p1 = points[i]
        p2 = points[i + 1]
        p3 = points[min(i + 2, len(points) - 1)]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6.0, p1[1] + (p2[1] - p0[1]) / 6.0)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6.0, p2[1] - (p3[1] - p1[1]) / 6.0)
        d += " C %s,%s %s,%s %s,%s" % tuple(num(v) for v in (*c1, *c2, *p2))
    if closed_bottom is not None:
        d += " L %s,%s L %s,%s Z" % (num(points[-1][0]), num(closed_bottom),
                                     num(points[0][0]), num(closed_bottom))
    return d


def star_points(cx, cy, r_out, r_in, n=5, rot=-90.0):
    out = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180.0 / n)
        out.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return out


def crescent(cx, cy, r, ox, oy, r2, steps=48):
    """Polygon of the part of circle (cx,cy,r) lying outside circle (cx+ox,cy+oy,r2)."""
    def inside2(x, y):
        return (x - cx - ox) ** 2 + (y - cy - oy) ** 2 < r2 * r2

    def inside1(x, y):
        return (x - cx) ** 2 + (y - cy) ** 2 < r * r

    n = 720
    outer = [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n))
             for i in range(n)]
    flags = [not inside2(x, y) for x, y in outer]
    # start just after an inside->outside transition so the outside run is contiguous
    start = next(i for i in range(n) if flags[i] and not flags[i - 1])
    run = []
    i = start
    while flags[i % n]:
        run.append(outer[i % n])
        i += 1
    a_end = math.atan2(run[-1][1] - cy - oy, run[-1][0] - cx - ox)
    a_start = math.atan2(run[0][1] - cy - oy, run[0][0] - cx - ox)
    # walk back along the second circle, through the part that lies inside the first
    back = []
    for s in (1, -1):
        cand = []
        span = (a_start - a_end) % (2 * math.pi) if s == 1 else -((a_end - a_start) % (2 * math.pi))
        for k in range(1, steps):
            a = a_end + span * k / steps
            cand.append((cx + ox + r2 * math.cos(a), cy + oy + r2 * math.sin(a)))
        if all(inside1(x, y) or (x - cx) ** 2 + (y - cy) ** 2 < (r + 0.5) ** 2 for x, y in cand):
            back = cand
            break
    thinned = run[:: max(1, len(run) // steps)] + [run[-1]]
    return thinned + back


def _pct(v):
    # Bounding-box gradient coordinates are written as percentages: SDL_image's
    # rasteriser only maps percentages onto the shape's box and reads bare
    # numbers as user-space pixels.
    return num(v * 100.0) + "%"


class Svg:
    """One SVG document under construction: gradient defs plus body elements."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.defs = []
        self.body = []
        self._ids = 0

    def add(self, *items):
        self.body.extend(items)

    def _stops(self, stops):
        out = []
        for st in stops:
            off, col = st[0], st[1]
            op = st[2] if len(st) > 2 else None
            out.append(el("stop", offset=off, stop_color=col, stop_opacity=op))
        return "".join(out)

    def lin(self, stops, x1=0, y1=0, x2=0, y2=1, user=False):
        self._ids += 1
        gid = "g%d" % self._ids
        units = ' gradientUnits="userSpaceOnUse"' if user else ""
        c = (lambda v: num(v)) if user else _pct
        self.defs.append('<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s"%s>%s</linearGradient>'
                         % (gid, c(x1), c(y1), c(x2), c(y2), units, self._stops(stops)))
        return "url(#%s)" % gid

    def rad(self, stops, cx=0.5, cy=0.5, r=0.5, user=False):
        self._ids += 1
        gid = "g%d" % self._ids
        units = ' gradientUnits="userSpaceOnUse"' if user else ""
        c = (lambda v: num(v)) if user else _pct
        self.defs.append('<radialGradient id="%s" cx="%s" cy="%s" r="%s"%s>%s</radialGradient>'
                         % (gid, c(cx), c(cy), c(r), units, self._stops(stops)))
        return "url(#%s)" % gid

    def text(self):
        head = ('<svg xmlns="http://www.w3.org/2000/svg" width="%dpx" height="%dpx" '
                'viewBox="0 0 %d %d">' % (self.w, self.h, self.w, self.h))
        defs = "<defs>%s</defs>" % "".join(self.defs) if self.defs else ""
        return head + "\n" + defs + ("\n" if defs else "") + "\n".join(self.body) + "\n</svg>\n"


def group(items, transform=None, **attrs):
    a = "".join(' %s="%s"' % (k.replace("_", "-"), num(v)) for k, v in attrs.items() if v is not None)
    t = ' transform="%s"' % transform if transform else ""
    return "<g%s%s>%s</g>" % (t, a, "".join(items))


def save(rel, svg, notes):
    path = os.path.join(SPRITES, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(svg.text())
    MANIFEST["sprites/" + rel] = {"w": svg.w, "h": svg.h, "notes": notes}


def world(px, py, w, h):
    """Pixel point on a w x h sprite -> world offset from the sprite centre (y up)."""
    return ((px - w / 2.0) / PX_PER_UNIT, (h / 2.0 - py) / PX_PER_UNIT)


def fmt_box(x0, y0, x1, y1, w, h):
    (ax, ay), (bx, by) = world(x0, y0, w, h), world(x1, y1, w, h)
    cx, cy = (ax + bx) / 2, (ay + by) / 2
    return ("px (%s,%s)-(%s,%s) = world box %.3f x %.3f centred at (%.3f, %.3f)"
            % (num(x0), num(y0), num(x1), num(y1), abs(bx - ax), abs(by - ay), cx, cy))


# ----------------------------------------------------------------------------- balls

def ball_shapes(svg, cx, cy, r, base=RED, sw=3.0):
    body = svg.rad([(0, light(base, 0.28)), (0.65, base), (1, dark(base, 0.12))], cx=0.4, cy=0.36, r=0.7)
    items = [el("circle", cx=cx, cy=cy, r=r, fill=body)]
    items.append(el("polygon", points=pts(crescent(cx, cy, r, -r * 0.22, -r * 0.22, r * 0.98)),
                    fill=dark(base, 0.28), opacity=0.55))
    # a soft lighter band suggesting the rubber ball's seam
    items.append(el("path", d=arc_path(cx, cy, r * 0.78, 200, 340), fill="none",
                    stroke=light(base, 0.25), stroke_width=r * 0.09, stroke_linecap="round", opacity=0.6))
    items.append(el("ellipse", cx=cx - r * 0.36, cy=cy - r * 0.42, rx=r * 0.3, ry=r * 0.17,
                    fill=WHITE, opacity=0.55, transform="rotate(-35 %s %s)" % (num(cx - r * 0.36), num(cy - r * 0.42))))
    items.append(el("circle", cx=cx - r * 0.62, cy=cy - r * 0.12, r=r * 0.07, fill=WHITE, opacity=0.5))
    items.append(el("circle", cx=cx, cy=cy, r=r, fill="none", stroke=ink(base), stroke_width=sw))
    return items


def make_balls():
    s = Svg(164, 164)
    s.add(*ball_shapes(s, 82, 82, 79.5, sw=3))
    save("balls/ball.svg", s, "Red rubber ball filling the canvas circle: centre (82,82), radius 81 px "
         "including outline = 0.81 world units (collider circle radius ~0.80).")

    s = Svg(164, 164)
    rnd = random.Random(7)

    def petals(r_tip, r_val, n, phase, swirl):
        d = []
        for i in range(n):
            a0 = math.radians(phase + 360.0 * i / n)
            a1 = math.radians(phase + 360.0 * (i + 0.5) / n + swirl)
            a2 = math.radians(phase + 360.0 * (i + 1) / n)
            tip = r_tip * (0.93 + 0.07 * rnd.random())
            v0 = (82 + r_val * math.cos(a0), 82 + r_val * math.sin(a0))
            t = (82 + tip * math.cos(a1), 82 + tip * math.sin(a1))
            v1 = (82 + r_val * math.cos(a2), 82 + r_val * math.sin(a2))
            cm = (r_val + tip) * 0.5
            c1 = (82 + cm * 1.04 * math.cos(a0 + 0.05), 82 + cm * 1.04 * math.sin(a0 + 0.05))
            c2 = (82 + cm * 0.98 * math.cos(a1 + 0.35), 82 + cm * 0.98 * math.sin(a1 + 0.35))
            if i == 0:
                d.append("M %s,%s" % (num(v0[0]), num(v0[1])))
            d.append("Q %s,%s %s,%s" % (num(c1[0]), num(c1[1]), num(t[0]), num(t[1])))
            d.append("Q %s,%s %s,%s" % (num(c2[0]), num(c2[1]), num(v1[0]), num(v1[1])))
        return " ".join(d) + " Z"

    s.add(el("path", d=petals(79, 58, 11, -90, 6), fill="#ff6a2c", stroke="#b8361a", stroke_width=2.5,
             stroke_linejoin="round"))
    s.add(el("path", d=petals(66, 48, 11, -72, 8), fill="#ff9b35"))
    core = s.rad([(0, "#fffbe0"), (0.45, "#ffe57a"), (1, "#ffc23d")], cx=0.42, cy=0.4, r=0.62)
    s.add(el("circle", cx=82, cy=82, r=48, fill=core))
    s.add(el("polygon", points=pts(crescent(82, 82, 48, -12, -12, 47)), fill="#ff9b35", opacity=0.45))
    s.add(el("ellipse", cx=66, cy=62, rx=15, ry=8, fill=WHITE, opacity=0.6, transform="rotate(-35 66 62)"))
    s.add(el("circle", cx=82, cy=82, r=48, fill="none", stroke="#e0801f", stroke_width=2))
    save("balls/power_ball.svg", s, "Fireball: yellow core radius 48 px with orange/red flame tongues out to "
         "about radius 80 px, centred at (82,82); same 0.8-unit collider circle as the plain ball.")


# ----------------------------------------------------------------------------- bottles

BOTTLE_PATH = ("M 16,10 L 16,30 C 16,42 3,44 3,56 L 3,112 Q 3,118 9,118 L 35,118 "
               "Q 41,118 41,112 L 41,56 C 41,44 28,42 28,30 L 28,10 Z")


def glass_fill(svg, col):
    return svg.lin([(0, light(col, 0.35)), (0.35, col), (1, dark(col, 0.22))], 0, 0, 1, 0)


def bottle_shapes(svg, col):
    out = []
    out.append(el("path", d=BOTTLE_PATH, fill=glass_fill(svg, col), fill_opacity=0.82))
    # darker glass at the bottom and down the right side (shadow)
    out.append(el("path", d="M 3,108 L 41,108 L 41,112 Q 41,118 35,118 L 9,118 Q 3,118 3,112 Z",
                  fill=dark(col, 0.3), opacity=0.45))
    out.append(el("path", d="M 33,54 C 35,52 36,50 36,48 C 38,50 38,52 38,56 L 38,108 L 33,108 Z",
                  fill=dark(col, 0.3), opacity=0.3))
    # highlight stripes on body, shoulder and neck
    out.append(el("rect", x=8, y=58, width=5, height=46, rx=2.5, fill=WHITE, opacity=0.6))
    out.append(el("rect", x=15, y=60, width=2.5, height=20, rx=1.25, fill=WHITE, opacity=0.45))
    out.append(el("path", d="M 9,52 C 10,47 13,44 17,42", fill="none", stroke=WHITE, stroke_width=2.5,
                  stroke_linecap="round", opacity=0.5))
    out.append(el("rect", x=18.5, y=13, width=3, height=16, rx=1.5, fill=WHITE, opacity=0.55))
    out.append(el("path", d=BOTTLE_PATH, fill="none", stroke=ink(col), stroke_width=2, stroke_linejoin="round"))
    # lip ring
    out.append(el("rect", x=14, y=2, width=16, height=9, rx=2.5, fill=light(col, 0.15), stroke=ink(col),
                  stroke_width=2))
    out.append(el("rect", x=16.5, y=4, width=6, height=2.5, rx=1.2, fill=WHITE, opacity=0.6))
    return out


def broken_top(rnd):
    """Jagged rim of a broken bottle, from the right side back to the left."""
    xs = [41, 37, 33, 29, 25, 21, 17, 13, 9, 5, 3]
    ys = [70, 62, 74, 66, 78, 64, 72, 60, 71, 65, 74]
    return list(zip(xs, [y + rnd.uniform(-1.5, 1.5) for y in ys]))


def broken_shapes(svg, col, rnd):
    rim = broken_top(rnd)
    body = ("M 3,%s L 3,112 Q 3,118 9,118 L 35,118 Q 41,118 41,112 L 41,%s " % (
        num(rim[-1][1]), num(rim[0][1]))
        + " ".join("L %s,%s" % (num(x), num(y)) for x, y in rim[1:]) + " Z")
    out = [el("path", d=body, fill=glass_fill(svg, col), fill_opacity=0.82)]
    # the inside back wall seen over the broken rim
    inner = [(x, y + 6) for x, y in rim]
    inner_d = poly_path(rim + list(reversed(inner)))
    out.append(el("path", d=inner_d, fill=dark(col, 0.35), opacity=0.35))
    out.append(el("path", d="M 3,108 L 41,108 L 41,112 Q 41,118 35,118 L 9,118 Q 3,118 3,112 Z",
                  fill=dark(col, 0.3), opacity=0.45))
    out.append(el("rect", x=33, y=82, width=5, height=26, fill=dark(col, 0.3), opacity=0.3))
    out.append(el("rect", x=8, y=80, width=5, height=24, rx=2.5, fill=WHITE, opacity=0.6))
    out.append(el("polyline", points=pts([(33, 86), (30, 92), (33, 99)]), fill="none", stroke=WHITE,
                  stroke_width=1.5, stroke_linecap="round", stroke_linejoin="round", opacity=0.6))
    out.append(el("path", d=body, fill="none", stroke=ink(col), stroke_width=2, stroke_linejoin="round"))
    return out, min(y for _, y in rim)


def make_bottles():
    for name, col in GLASS.items():
        s = Svg(44, 120)
        s.add(*bottle_shapes(s, col))
        notes = ("Upright %s glass bottle, neck up. Glass extent: whole bottle %s; body %s; "
                 "neck+lip %s; the shoulder narrows from 38 px wide at y 56 to the 12 px neck at y 32. "
                 "Suggested colliders: body box plus neck box, or one box 0.38 x 1.16."
                 % (name, fmt_box(2, 1, 42, 119, 44, 120), fmt_box(2, 56, 42, 119, 44, 120),
                    fmt_box(13, 1, 31, 44, 44, 120)))
        save("bottles/%s.svg" % name, s, notes)

        rnd = random.Random({"green": 1, "blue": 2, "pink": 3}[name])
        s = Svg(44, 120)
        shapes, top = broken_shapes(s, col, rnd)
        s.add(*shapes)
        save("bottles/%s_broken.svg" % name, s,
             "Jagged lower remains of the %s bottle, bottom-aligned on the same 44x120 canvas; glass %s "
             "(rim varies between y %d and 80)." % (name, fmt_box(2, int(top), 42, 119, 44, 120), int(top)))

        s = Svg(24, 24)
        shard = [(3.5, 17), (9, 3), (20.5, 7), (21, 15.5), (12, 21.5)]
        s.add(el("polygon", points=pts(shard), fill=glass_fill(s, col), fill_opacity=0.88,
                 stroke=ink(col), stroke_width=1.5, stroke_linejoin="round"))
        s.add(el("polygon", points=pts([(12, 21.5), (21, 15.5), (15, 14)]), fill=dark(col, 0.3), opacity=0.4))
        s.add(el("polyline", points=pts([(6.5, 15), (10, 6), (17, 8.5)]), fill="none", stroke=WHITE,
                 stroke_width=1.6, stroke_linecap="round", stroke_linejoin="round", opacity=0.75))
        save("fragments/%s.svg" % name, s, "One %s glass shard, centred; about 18 px across "
             "(collider radius ~0.08)." % name)


# ----------------------------------------------------------------------------- slingshot

def tube(d, col, width, highlight=True, shade=None):
    """A rounded wooden limb along path d: outline, fill, then a highlight line."""
    return [el("path", d=d, fill="none", stroke=ink(col), stroke_width=width + 4, stroke_linecap="round",
               stroke_linejoin="round")], [
        el("path", d=d, fill="none", stroke=col, stroke_width=width, stroke_linecap="round",
           stroke_linejoin="round")] + ([el("path", d=shade, fill="none", stroke=dark(col, 0.18),
                                            stroke_width=width * 0.3, stroke_linecap="round", opacity=0.8)]
                                        if shade else [])


def make_slingshot():
    back_col = dark(WOOD, 0.1)
    right = "M 45,92 C 52,72 72,52 72,14"
    o, f = tube(right, back_col, 12, shade="M 49,88 C 56,70 75,52 75.5,18")
    s = Svg(90, 150)
    s.add(*o, *f)
    s.add(el("path", d="M 46,84 C 53,68 69,50 69,18", fill="none", stroke=light(back_col, 0.3),
             stroke_width=2.5, stroke_linecap="round", opacity=0.8))
    s.add(el("rect", x=64.5, y=19, width=15, height=8, rx=2.5, fill="#6a4a3a", stroke="#3e2a20", stroke_width=1.5))
    save("slingshot/fork_back.svg", s,
         "Back prong of the Y fork (drawn behind the ball and the back band). Band anchor at the prong tip "
         "px (72,14) = world offset (+0.27, +0.61) from the sprite centre. Shares the 90x150 canvas with "
         "fork_front; draw both at the same position. Fork foot at px (45,150) = world (0.00, -0.75).")

    left = "M 45,92 C 38,72 18,52 18,14"
    handle = "M 45,146 L 45,86"
    o1, f1 = tube(left, WOOD, 12, shade="M 48,86 C 42,70 24,52 22.5,18")
    o2, f2 = tube(handle, WOOD, 15, shade="M 50,142 L 50,90")
    s = Svg(90, 150)
    s.add(*o1, *o2, *f1, *f2)
    s.add(el("path", d="M 41,86 C 34,70 16,54 15,18", fill="none", stroke=light(WOOD, 0.35), stroke_width=2.5,
             stroke_linecap="round", opacity=0.85))
    s.add(el("path", d="M 41,140 L 41,96", fill="none", stroke=light(WOOD, 0.35), stroke_width=3,
             stroke_linecap="round", opacity=0.85))
    # leather grip on the handle
    s.add(el("rect", x=35.5, y=110, width=19, height=28, rx=4, fill="#7a4d3a", stroke="#43291e", stroke_width=1.5))
    for y in (116, 122, 128, 134):
        s.add(el("path", d="M 36.5,%d L 53.5,%d" % (y - 2, y + 1), stroke="#5b3829", stroke_width=1.5, fill="none"))
    s.add(el("rect", x=38, y=112, width=3, height=24, rx=1.5, fill=WHITE, opacity=0.2))
    # knot where the prongs meet
    s.add(el("ellipse", cx=45, cy=97, rx=3, ry=4, fill=dark(WOOD, 0.25), opacity=0.7))
    s.add(el("rect", x=10.5, y=19, width=15, height=8, rx=2.5, fill="#7a5444", stroke="#3e2a20", stroke_width=1.5))
    save("slingshot/fork_front.svg", s,
         "Front prong plus handle of the Y fork (drawn in front of the ball and the front band). Band anchor "
         "at the prong tip px (18,14) = world offset (-0.27, +0.61) from the sprite centre. Fork foot at "
         "px (45,150) = world (0.00, -0.75); the ball rests between the tips at about px (45,18).")

    s = Svg(120, 80)
    top = s.lin([(0, light(STONE, 0.25)), (1, STONE)])
    low = s.lin([(0, STONE), (1, dark(STONE, 0.12))])
    s.add(el("rect", x=5, y=50, width=110, height=27, rx=9, fill=low, stroke=ink(STONE), stroke_width=2.5))
    s.add(el("rect", x=10, y=53, width=100, height=5, rx=2.5, fill=WHITE, opacity=0.35))
    s.add(el("rect", x=22, y=17, width=76, height=38, rx=9, fill=top, stroke=ink(STONE), stroke_width=2.5))
    s.add(el("rect", x=27, y=21, width=66, height=5, rx=2.5, fill=WHITE, opacity=0.4))
    s.add(el("rect", x=84, y=26, width=9, height=25, rx=4, fill=dark(STONE, 0.2), opacity=0.35))
    s.add(el("polyline", points=pts([(36, 36), (42, 42), (40, 48)]), fill="none", stroke=ink(STONE),
             stroke_width=1.5, stroke_linecap="round", opacity=0.6))
    s.add(el("polyline", points=pts([(80, 62), (86, 67), (94, 66)]), fill="none", stroke=ink(STONE),
             stroke_width=1.5, stroke_linecap="round", opacity=0.6))
    s.add(el("ellipse", cx=60, cy=20, rx=11, ry=4, fill=dark(STONE, 0.45)))
    for bx, flip in ((8, 1), (112, -1)):
        blades = [(bx, 78), (bx + 3 * flip, 66), (bx + 6 * flip, 78), (bx + 9 * flip, 69), (bx + 11 * flip, 78)]
        s.add(el("polygon", points=pts(blades), fill=GRASS, stroke=ink(GRASS), stroke_width=1.5,
                 stroke_linejoin="round"))
    save("slingshot/stand.svg", s, "Stone base for the fork. Socket (where the fork foot goes) centred at "
         "px (60,20) = world (0.00, +0.20) from the stand centre; bottom of the stone at px y 77.")


# ----------------------------------------------------------------------------- ground and platforms

def make_ground():
    W, H = 512, 128
    s = Svg(W, H)
    earth = s.lin([(0, EARTH), (1, dark(EARTH, 0.22))])
    s.add(el("rect", x=-2, y=14, width=W + 4, height=H - 12, fill=earth))
    rnd = random.Random(5)
    # strata and pebbles stay clear of the tile edges so the strip repeats cleanly
    for y, amp in ((78, 3), (104, 4)):
        p = [(x, y + amp * math.sin(2 * math.pi * x / 128.0 + y)) for x in range(-32, W + 33, 32)]
        s.add(el("path", d=smooth_path(p), fill="none", stroke=dark(EARTH, 0.14), stroke_width=3,
                 opacity=0.6, stroke_linecap="round"))
    for i in range(14):
        x = 24 + i * 34 + rnd.uniform(-8, 8)
        y = rnd.uniform(58, 118)
        rx = rnd.uniform(5, 10)
        ry = rx * rnd.uniform(0.55, 0.8)
        c = mix(STONE, EARTH, rnd.uniform(0.1, 0.5))
        s.add(el("ellipse", cx=x, cy=y, rx=rx, ry=ry, fill=c, stroke=ink(EARTH), stroke_width=1.5))
        s.add(el("ellipse", cx=x - rx * 0.25, cy=y - ry * 0.35, rx=rx * 0.45, ry=ry * 0.3, fill=WHITE, opacity=0.35))
    for i in range(24):
        x = 14 + i * 20.5 + rnd.uniform(-5, 5)
        s.add(el("circle", cx=x, cy=rnd.uniform(50, 122), r=rnd.uniform(1.5, 2.8), fill=dark(EARTH, 0.3),
                 opacity=0.5))
    # grass band: flat top at y 12, scalloped lower edge with a darker lip below it
    def scallops(y0, depth):
        d = "M -64,%s" % num(y0)
        for x in range(-64, W + 64, 32):
            d += " Q %s,%s %s,%s" % (num(x + 16), num(y0 + depth), num(x + 32), num(y0))
        return d

    shadow = scallops(34, 14) + " L %d,16 L -64,16 Z" % (W + 64)
    s.add(el("path", d=shadow, fill=dark(EARTH, 0.3), opacity=0.45))
    band = scallops(30, 14) + " L %d,12 L -64,12 Z" % (W + 64)
    s.add(el("path", d=band, fill=GRASS, stroke=ink(GRASS), stroke_width=2.5, stroke_linejoin="round"))
    s.add(el("rect", x=-4, y=14, width=W + 8, height=6, fill=light(GRASS, 0.3), opacity=0.8))
    for x in range(-64, W + 64, 32):
        s.add(el("path", d="M %d,31 Q %d,38 %d,31" % (x + 6, x + 16, x + 26), fill="none",
                 stroke=dark(GRASS, 0.15), stroke_width=3, stroke_linecap="round", opacity=0.7))
    # grass tufts along the top, one per 32 px column
    for k in range(16):
        x = 16 + 32 * k
        h = 6 + (k * 5) % 4
        tuft = [(x - 8, 13), (x - 5, 13 - h), (x - 2, 13), (x + 1, 13 - h - 2), (x + 4, 13), (x + 7, 13 - h + 1),
                (x + 9, 13)]
        s.add(el("polygon", points=pts(tuft), fill=GRASS, stroke=ink(GRASS), stroke_width=1.5,
                 stroke_linejoin="round"))
        s.add(el("rect", x=x - 8, y=12.5, width=17, height=3, fill=GRASS))
    s.add(el("rect", x=-4, y=14, width=W + 8, height=4, fill=light(GRASS, 0.3), opacity=0.8))
    save("ground/ground.svg", s, "Grass-topped earth strip; tiles horizontally (period 512 px). Walkable "
         "surface (top of the grass, not the tufts) at px y 12 = 0.52 world units above the sprite centre; "
         "tufts rise to y ~3.")


def make_platforms():
    # plank
    s = Svg(200, 24)
    g = s.lin([(0, light(WOOD, 0.2)), (1, dark(WOOD, 0.08))])
    s.add(el("rect", x=1.5, y=2, width=197, height=20, rx=5, fill=g))
    s.add(el("rect", x=4, y=16, width=192, height=5, rx=2.5, fill=dark(WOOD, 0.2), opacity=0.5))
    s.add(el("rect", x=6, y=4, width=188, height=3.5, rx=1.75, fill=WHITE, opacity=0.35))
    for d in ("M 14,10 C 50,8 70,13 110,11 C 140,9 160,12 186,10", "M 24,14 C 60,15 90,12 130,14"):
        s.add(el("path", d=d, fill="none", stroke=dark(WOOD, 0.25), stroke_width=1.5, stroke_linecap="round",
                 opacity=0.6))
    s.add(el("ellipse", cx=146, cy=12, rx=5, ry=2.5, fill="none", stroke=dark(WOOD, 0.3), stroke_width=1.5))
    for x in (11, 189):
        s.add(el("circle", cx=x, cy=11, r=2.5, fill="#8e8e96", stroke="#4a4a52", stroke_width=1))
    s.add(el("rect", x=1.5, y=2, width=197, height=20, rx=5, fill="none", stroke=ink(WOOD), stroke_width=2))
    save("platforms/plank.svg", s, "Wooden plank; solid from px (1,1) to (199,23) = full canvas, "
         "box collider 2.0 x 0.22.")

    # shelf: painted board, lighter top face, front face, small brackets at both ends
    teal = "#5fb0a6"
    s = Svg(200, 24)
    s.add(el("rect", x=1.5, y=2, width=197, height=20, rx=4, fill=teal))
    s.add(el("rect", x=1.5, y=2, width=197, height=7, rx=3.5, fill=light(teal, 0.35)))
    s.add(el("rect", x=3, y=9, width=194, height=1.5, fill=dark(teal, 0.25), opacity=0.6))
    s.add(el("rect", x=4, y=16, width=192, height=5, rx=2.5, fill=dark(teal, 0.2), opacity=0.6))
    s.add(el("rect", x=8, y=3.5, width=184, height=2, rx=1, fill=WHITE, opacity=0.45))
    for x in (16, 170):
        s.add(el("path", d="M %d,11 L %d,11 L %d,15 Q %d,20 %d,20 L %d,20 Z" % (x, x + 14, x + 14, x + 14, x + 9, x),
                 fill="#c9c2b2", stroke="#6d6658", stroke_width=1.2, stroke_linejoin="round"))
        s.add(el("circle", cx=x + 4, cy=14.5, r=1.5, fill="#6d6658"))
    s.add(el("rect", x=1.5, y=2, width=197, height=20, rx=4, fill="none", stroke=ink(teal), stroke_width=2))
    save("platforms/shelf.svg", s, "Painted wall shelf with small brackets; solid over the full canvas, "
         "box collider 2.0 x 0.22; top surface at px y 2.")

    # pedestal column
    s = Svg(60, 120)
    shaft = s.lin([(0, light(SAND, 0.3)), (0.45, SAND), (1, dark(SAND, 0.18))], 0, 0, 1, 0)
    s.add(el("rect", x=11, y=14, width=38, height=92, fill=shaft, stroke=ink(SAND), stroke_width=2))
    for x in (19, 27, 35, 42):
        s.add(el("rect", x=x - 1, y=20, width=2.5, height=80, rx=1.25, fill=dark(SAND, 0.18), opacity=0.55))
    s.add(el("rect", x=14, y=20, width=3, height=80, rx=1.5, fill=WHITE, opacity=0.4))
    for y in (2, 104):
        cap = s.lin([(0, light(SAND, 0.25)), (1, dark(SAND, 0.08))])
        s.add(el("rect", x=2, y=y, width=56, height=15, rx=4, fill=cap, stroke=ink(SAND), stroke_width=2))
        s.add(el("rect", x=5, y=y + 2.5, width=50, height=3, rx=1.5, fill=WHITE, opacity=0.45))
    save("platforms/pedestal.svg", s, "Stand column: capital and base 56 px wide, shaft 38 px wide; "
         "top surface at px y 2; box collider 0.56 x 1.16 (or shaft 0.38 wide).")


# ----------------------------------------------------------------------------- bricks

def make_bricks():
    s = Svg(100, 50)
    g = s.lin([(0, light(STONE, 0.22)), (1, dark(STONE, 0.06))])
    s.add(el("rect", x=1.5, y=1.5, width=97, height=47, rx=7, fill=g))
    s.add(el("rect", x=4, y=38, width=92, height=8, rx=4, fill=dark(STONE, 0.2), opacity=0.5))
    s.add(el("rect", x=7, y=5, width=86, height=4, rx=2, fill=WHITE, opacity=0.45))
    s.add(el("polyline", points=pts([(64, 12), (70, 20), (67, 27), (74, 33)]), fill="none", stroke=ink(STONE),
             stroke_width=1.5, stroke_linecap="round", stroke_linejoin="round", opacity=0.55))
    for x, y, r in ((20, 22, 2.2), (30, 32, 1.6), (48, 18, 1.8), (84, 24, 2.0), (14, 34, 1.4)):
        s.add(el("circle", cx=x, cy=y, r=r, fill=dark(STONE, 0.2), opacity=0.5))
    s.add(el("rect", x=1.5, y=1.5, width=97, height=47, rx=7, fill="none", stroke=ink(STONE), stroke_width=2.5))
    save("bricks/brick.svg", s, "Stone block; solid over the full canvas, box collider 1.0 x 0.5.")

    s = Svg(80, 80)
    c = "#d49a5e"
    s.add(el("rect", x=2, y=2, width=76, height=76, rx=6, fill=c, stroke=ink(c), stroke_width=2.5))
    inner = s.lin([(0, dark(c, 0.12)), (1, dark(c, 0.22))])
    s.add(el("rect", x=13, y=13, width=54, height=54, rx=2, fill=inner, stroke=ink(c), stroke_width=1.5))
    for y in (31, 49):
        s.add(el("rect", x=13, y=y, width=54, height=1.5, fill=ink(c), opacity=0.45))
    s.add(el("polygon", points=pts([(14, 58), (58, 14), (66, 14), (66, 22), (22, 66), (14, 66)]),
             fill=light(c, 0.1), stroke=ink(c), stroke_width=1.5, stroke_linejoin="round"))
    s.add(el("rect", x=5, y=5, width=70, height=4, rx=2, fill=WHITE, opacity=0.35))
    s.add(el("rect", x=5, y=70, width=70, height=5, rx=2, fill=dark(c, 0.25), opacity=0.45))
    for x, y in ((7.5, 7.5), (72.5, 7.5), (7.5, 72.5), (72.5, 72.5)):
        s.add(el("circle", cx=x, cy=y, r=2, fill="#8e8e96", stroke="#4a4a52", stroke_width=1))
    save("bricks/crate.svg", s, "Wooden crate; solid over the full canvas, box collider 0.8 x 0.8.")

    s = Svg(40, 200)
    g = s.lin([(0, light(STONE, 0.3)), (0.4, STONE), (1, dark(STONE, 0.15))], 0, 0, 1, 0)
    s.add(el("rect", x=2, y=1.5, width=36, height=197, rx=6, fill=g))
    s.add(el("rect", x=6, y=8, width=4, height=184, rx=2, fill=WHITE, opacity=0.4))
    s.add(el("rect", x=30, y=8, width=4, height=184, rx=2, fill=dark(STONE, 0.2), opacity=0.45))
    for y in (67, 133):
        s.add(el("rect", x=2, y=y - 1.25, width=36, height=2.5, fill=ink(STONE), opacity=0.55))
        s.add(el("rect", x=4, y=y + 1.5, width=32, height=2, fill=WHITE, opacity=0.3))
    s.add(el("rect", x=2, y=1.5, width=36, height=197, rx=6, fill="none", stroke=ink(STONE), stroke_width=2.5))
    save("bricks/pillar.svg", s, "Tall stone pillar in three blocks; solid over the full canvas, "
         "box collider 0.4 x 2.0.")


# ----------------------------------------------------------------------------- decorations

def union_blob(svg, circles, rects, base, shade, outline, sw=3, shrink=5, lift=4, highlight=None):
    """Outlined union of circles/rounded rects with a darker rim along the bottom."""
    out = []
    for cx, cy, r in circles:
        out.append(el("circle", cx=cx, cy=cy, r=r, fill=outline, stroke=outline, stroke_width=sw * 2))
    for x, y, w, h, rr in rects:
        out.append(el("rect", x=x, y=y, width=w, height=h, rx=rr, fill=outline, stroke=outline, stroke_width=sw * 2))
    for cx, cy, r in circles:
        out.append(el("circle", cx=cx, cy=cy, r=r, fill=shade))
    for x, y, w, h, rr in rects:
        out.append(el("rect", x=x, y=y, width=w, height=h, rx=rr, fill=shade))
    for cx, cy, r in circles:
        out.append(el("circle", cx=cx, cy=cy - lift, r=r - shrink, fill=base))
    for x, y, w, h, rr in rects:
        out.append(el("rect", x=x + shrink, y=y - lift + shrink * 0.2, width=w - 2 * shrink, height=h - shrink,
                      rx=max(0, rr - shrink), fill=base))
    if highlight:
        out.extend(highlight)
    return out


def make_decorations():
    # vase
    clay = "#d9784a"
    s = Svg(70, 100)
    body = ("M 25,10 L 25,21 C 25,30 4,38 4,60 C 4,81 17,91 21,95 L 21,98 L 49,98 L 49,95 "
            "C 53,91 66,81 66,60 C 66,38 45,30 45,21 L 45,10 Z")
    fill = s.lin([(0, light(clay, 0.25)), (0.45, clay), (1, dark(clay, 0.18))], 0, 0, 1, 0)
    s.add(el("path", d=body, fill=fill))
    s.add(el("path", d="M 4.6,50 Q 35,55 65.4,50 L 65.9,62 Q 35,67 4.1,62 Z", fill="#f3dcb4"))
    zig = [(4.5 + i * 5.1, 54 + (4 if i % 2 else 0) + 1.5 * math.sin(i * math.pi / 12)) for i in range(13)]
    s.add(el("polyline", points=pts(zig), fill="none", stroke="#9c4a2a", stroke_width=2, stroke_linejoin="round"))
    s.add(el("path", d="M 14,78 Q 35,84 56,78", fill="none", stroke="#9c4a2a", stroke_width=2.5, opacity=0.7))
    s.add(el("path", d="M 25,25 Q 35,28 45,25", fill="none", stroke="#9c4a2a", stroke_width=2.5, opacity=0.7))
    s.add(el("path", d="M 52,40 C 60,48 62,58 61,70 C 60,80 54,88 49,92 L 52,92 C 60,85 64,76 64.5,62 "
             "C 64.5,50 60,43 52,40 Z", fill=dark(clay, 0.25), opacity=0.5))
    s.add(el("path", d="M 16,42 C 10,50 9,62 12,72", fill="none", stroke=WHITE, stroke_width=4,
             stroke_linecap="round", opacity=0.45))
    s.add(el("path", d=body, fill="none", stroke=ink(clay), stroke_width=2.5, stroke_linejoin="round"))
    s.add(el("rect", x=18, y=3, width=34, height=9, rx=3.5, fill=light(clay, 0.1), stroke=ink(clay), stroke_width=2.5))
    s.add(el("rect", x=21, y=5, width=14, height=2.5, rx=1.2, fill=WHITE, opacity=0.45))
    save("decorations/vase.svg", s, "Clay vase (breakable decoration). Silhouette: lip px (18,3)-(52,12), "
         "belly px (4,10)-(66,98) widest at y 60; suggested collider box 0.56 x 0.95 centred at (0, -0.04) "
         "or a polygon along the belly.")

    # cloud
    s = Svg(220, 110)
    circles = [(58, 62, 30), (104, 46, 38), (150, 56, 32), (182, 72, 22), (36, 76, 20)]
    rects = [(18, 62, 184, 38, 19)]
    s.add(*union_blob(s, circles, rects, WHITE, "#d9e6f4", "#9fb6d0", sw=1.5, highlight=[
        el("ellipse", cx=92, cy=30, rx=16, ry=7, fill=WHITE, opacity=0.9),
        el("ellipse", cx=86, cy=34, rx=9, ry=4, fill="#eef5fc")]))
    save("decorations/cloud.svg", s, "Puffy cloud, visual extent px (15,5)-(205,103); decoration only.")

    # sun
    s = Svg(160, 160)
    s.add(el("circle", cx=80, cy=80, r=62, fill="#ffe488", opacity=0.35))
    rays = []
    for i in range(12):
        a = math.radians(i * 30)
        ro = 77 if i % 2 == 0 else 68
        w = math.radians(11)
        tip = ro - 4
        p = [(80 + 48 * math.cos(a - w), 80 + 48 * math.sin(a - w)),
             (80 + tip * math.cos(a - 0.05), 80 + tip * math.sin(a - 0.05)),
             (80 + tip * math.cos(a + 0.05), 80 + tip * math.sin(a + 0.05)),
             (80 + 48 * math.cos(a + w), 80 + 48 * math.sin(a + w))]
        rays.append(el("polygon", points=pts(p), fill="#ffc94a", stroke="#e39a2a", stroke_width=2.5,
                       stroke_linejoin="round"))
    s.add(*rays)
    disc = s.rad([(0, "#fff6c4"), (0.7, "#ffe06a"), (1, "#ffd24a")], cx=0.42, cy=0.4, r=0.65)
    s.add(el("circle", cx=80, cy=80, r=46, fill=disc))
    s.add(el("polygon", points=pts(crescent(80, 80, 46, -9, -9, 46)), fill="#ffb83a", opacity=0.45))
    s.add(el("ellipse", cx=64, cy=62, rx=13, ry=7, fill=WHITE, opacity=0.55, transform="rotate(-35 64 62)"))
    s.add(el("circle", cx=80, cy=80, r=46, fill="none", stroke="#e39a2a", stroke_width=2.5))
    save("decorations/sun.svg", s, "Sun with 12 rays, rotationally symmetric about the canvas centre "
         "(80,80) so it can spin; decoration only.")

    # windmill rotor
    s = Svg(160, 160)
    spar = "#9a6232"
    sail = "#f3e6c8"
    blades = []
    for k in range(4):
        b = [el("rect", x=13, y=-17, width=60, height=18, rx=2, fill=sail, stroke="#8c6a44", stroke_width=1.8)]
        for x in (28, 43, 58):
            b.append(el("rect", x=x - 0.75, y=-16, width=1.5, height=16, fill="#c4a576"))
        b.append(el("rect", x=14, y=-9.5, width=58, height=1.5, fill="#c4a576"))
        b.append(el("rect", x=15, y=-15, width=56, height=3, rx=1.5, fill=WHITE, opacity=0.5))
        b.append(el("rect", x=4, y=-2.5, width=72, height=6, rx=3, fill=spar, stroke=ink(spar), stroke_width=1.5))
        blades.append(group(b, transform="translate(80 80) rotate(%d)" % (k * 90 - 45)))
    s.add(*blades)
    s.add(el("circle", cx=80, cy=80, r=11, fill="#b07a48", stroke=ink(spar), stroke_width=2))
    s.add(el("circle", cx=80, cy=80, r=4, fill=ink(spar)))
    s.add(el("circle", cx=77, cy=77, r=3, fill=WHITE, opacity=0.4))
    save("decorations/windmill.svg", s, "Windmill rotor: four lattice sails round a hub at the canvas centre "
         "(80,80), blade reach 76 px; spins about its centre; decoration only.")

    # far hills, periodic over 1024 px
    W, H = 1024, 256
    s = Svg(W, H)

    def ridge(base, terms):
        return [(x, base + sum(a * math.sin(2 * math.pi * k * x / W + ph) for a, k, ph in terms))
                for x in range(-64, W + 65, 32)]

    back = ridge(120, [(24, 2, 0.5), (14, 3, 1.3), (7, 5, 2.0)])
    front = ridge(175, [(18, 3, 2.1), (9, 7, 0.4), (5, 4, 1.0)])
    g1 = s.lin([(0, "#b5dcc0"), (1, "#cfe8d4")])
    g2 = s.lin([(0, "#93cb9e"), (1, "#b0d9b6")])
    s.add(el("path", d=smooth_path(back, H + 2), fill=g1))
    s.add(el("path", d=smooth_path([(x, y + 5) for x, y in back], H + 2), fill="#a7d3b3", opacity=0.5))
    s.add(el("path", d=smooth_path(back, None), fill="none", stroke="#98c6a6", stroke_width=2))
    s.add(el("path", d=smooth_path(front, H + 2), fill=g2))
    s.add(el("path", d=smooth_path(front, None), fill="none", stroke="#78b385", stroke_width=2))
    rnd = random.Random(3)
    for i in range(9):
        x = 70 + i * 105 + rnd.uniform(-20, 20)
        y = 175 + sum(a * math.sin(2 * math.pi * k * x / W + ph) for a, k, ph in [(18, 3, 2.1), (9, 7, 0.4), (5, 4, 1.0)])
        s.add(el("rect", x=x - 1.5, y=y - 6, width=3, height=10, fill="#86a37c"))
        s.add(el("circle", cx=x, cy=y - 11, r=8, fill="#7fbb8a", stroke="#6aa676", stroke_width=1.5))
        s.add(el("circle", cx=x - 2.5, cy=y - 14, r=3, fill="#a6d6ae"))
    save("decorations/hills.svg", s, "Far hills in two soft layers; tiles horizontally (period 1024 px); "
         "transparent above the ridge line (highest point ~ y 80). Decoration only.")

    # tree
    s = Svg(160, 240)
    bark = "#9a6a44"
    trunk = "M 68,238 C 72,220 73,190 74,140 L 86,140 C 87,190 88,220 92,238 Z"
    s.add(el("path", d=trunk, fill=bark, stroke=ink(bark), stroke_width=2.5, stroke_linejoin="round"))
    s.add(el("path", d="M 78,170 C 70,160 62,150 56,140", fill="none", stroke=ink(bark), stroke_width=9,
             stroke_linecap="round"))
    s.add(el("path", d="M 78,170 C 70,160 62,150 56,140", fill="none", stroke=bark, stroke_width=5,
             stroke_linecap="round"))
    s.add(el("rect", x=76, y=150, width=3, height=80, rx=1.5, fill=light(bark, 0.3), opacity=0.6))
    leaf = "#6cc061"
    circles = [(80, 62, 46), (44, 100, 34), (116, 100, 34), (80, 118, 38), (52, 66, 28), (110, 68, 30)]
    s.add(*union_blob(s, circles, [], leaf, dark(leaf, 0.18), ink(leaf), sw=1.5, shrink=6, lift=5, highlight=[
        el("ellipse", cx=62, cy=44, rx=16, ry=9, fill=light(leaf, 0.35), opacity=0.8,
           transform="rotate(-30 62 44)"),
        el("circle", cx=40, cy=92, r=6, fill=light(leaf, 0.35), opacity=0.7),
        el("circle", cx=104, cy=84, r=5, fill=light(leaf, 0.3), opacity=0.6)]))
    save("decorations/tree.svg", s, "Round-crowned tree, trunk foot at px (80,238) = world (0, -1.18); "
         "crown px (8,13)-(152,158). Decoration only.")


# ----------------------------------------------------------------------------- backgrounds

def make_backgrounds():
    W, H = 540, 960
    s = Svg(W, H)
    s.add(el("rect", x=0, y=0, width=W, height=H, fill=s.lin([(0, "#8fd0f5"), (0.7, "#cdebfb"), (1, "#eaf7ff")])))
    save("backgrounds/sky.svg", s, "Plain light sky gradient, full-screen 540x960.")

    # 1: sunset dunes
    s = Svg(W, H)
    s.add(el("rect", x=0, y=0, width=W, height=H,
             fill=s.lin([(0, "#f3b9a0"), (0.45, "#f9d2b0"), (0.7, "#fde7c9"), (1, "#f6dcb6")])))
    s.add(el("circle", cx=372, cy=560, r=120, fill="#fff3d6", opacity=0.35))
    s.add(el("circle", cx=372, cy=560, r=70, fill="#fff0c8", opacity=0.9))
    for x, y, w in ((40, 300, 180), (300, 230, 200), (150, 420, 150), (360, 380, 140)):
        s.add(el("rect", x=x, y=y, width=w, height=10, rx=5, fill="#fde2cc", opacity=0.7))
        s.add(el("rect", x=x + 30, y=y + 14, width=w * 0.6, height=7, rx=3.5, fill="#fde2cc", opacity=0.5))

    def dune(base, terms, step=30):
        return [(x, base + sum(a * math.sin(k * x / 100.0 + ph) for a, k, ph in terms))
                for x in range(-60, W + 61, step)]

    for base, terms, col in ((610, [(26, 0.9, 0.3), (12, 2.1, 1.0)], "#f2cfa2"),
                             (690, [(30, 0.7, 2.0), (10, 1.9, 0.4)], "#ecc190"),
                             (780, [(34, 0.6, 4.0), (12, 1.5, 1.7)], "#e6b482"),
                             (880, [(22, 0.8, 1.0), (8, 2.3, 2.5)], "#dea877")):
        p = dune(base, terms)
        s.add(el("path", d=smooth_path(p, H + 2), fill=col))
        s.add(el("path", d=smooth_path([(x, y + 8) for x, y in p], None), fill="none",
                 stroke=light(col, 0.25), stroke_width=3, opacity=0.6))
    save("backgrounds/picture_1.svg", s, "Picture theme 1: sunset dunes, warm and low contrast, 540x960.")

    # 2: night city skyline with moon
    s = Svg(W, H)
    s.add(el("rect", x=0, y=0, width=W, height=H,
             fill=s.lin([(0, "#27345e"), (0.6, "#3d4d80"), (1, "#56679a")])))
    rnd = random.Random(21)
    for _ in range(70):
        s.add(el("circle", cx=rnd.uniform(6, W - 6), cy=rnd.uniform(10, 560), r=rnd.uniform(0.9, 2.2),
                 fill="#f4f1dc", opacity=rnd.uniform(0.35, 0.85)))
    s.add(el("circle", cx=400, cy=190, r=110, fill="#f4f1d8", opacity=0.06))
    s.add(el("circle", cx=400, cy=190, r=74, fill="#f4f1d8", opacity=0.08))
    s.add(el("circle", cx=400, cy=190, r=48, fill="#f1edd2"))
    for cx, cy, r in ((386, 176, 9), (414, 206, 7), (418, 172, 5), (392, 210, 4)):
        s.add(el("circle", cx=cx, cy=cy, r=r, fill="#dcd6b8"))
    s.add(el("polygon", points=pts(crescent(400, 190, 48, -8, -8, 48)), fill="#d8d2b2", opacity=0.6))

    def skyline(base_y, col, win, seed, min_w, max_w, min_h, max_h, lit):
        r = random.Random(seed)
        x = -10
        items = []
        while x < W + 10:
            w = r.randint(min_w, max_w)
            h = r.randint(min_h, max_h)
            top = base_y - h
            items.append(el("rect", x=x, y=top, width=w + 1, height=H - top + 2, fill=col))
            if r.random() < 0.35:
                items.append(el("rect", x=x + w * 0.3, y=top - 14, width=w * 0.4, height=16, fill=col))
            if r.random() < 0.2:
                items.append(el("rect", x=x + w * 0.5 - 1, y=top - 34, width=2, height=22, fill=col))
            for wy in range(int(top) + 12, H, 22):
                for wx in range(int(x) + 7, int(x + w) - 10, 13):
                    if r.random() < lit:
                        items.append(el("rect", x=wx, y=wy, width=6, height=9, rx=1, fill=win,
                                        opacity=r.uniform(0.35, 0.7)))
            x += w + r.randint(0, 8)
        return items

    s.add(*skyline(700, "#3a4878", "#8d98c4", 4, 40, 80, 80, 220, 0.25))
    s.add(*skyline(800, "#2e3a66", "#f2d98c", 9, 50, 100, 60, 240, 0.22))
    s.add(el("rect", x=0, y=880, width=W, height=80, fill="#28335a"))
    save("backgrounds/picture_2.svg", s, "Picture theme 2: night city skyline with a full moon, calm blues, "
         "540x960.")

    # 3: autumn forest
    s = Svg(W, H)
    s.add(el("rect", x=0, y=0, width=W, height=H,
             fill=s.lin([(0, "#cfe1ec"), (0.5, "#f4e5cf"), (1, "#f3d8b4")])))
    s.add(el("circle", cx=120, cy=260, r=54, fill="#fff1cf", opacity=0.8))
    hill = [(x, 600 + 30 * math.sin(x / 90.0 + 1.0) + 12 * math.sin(x / 37.0)) for x in range(-60, W + 61, 30)]
    s.add(el("path", d=smooth_path(hill, H + 2), fill="#e2c6ac"))
    rnd = random.Random(33)

    def tree_row(base, cols, trunk, count, rmin, rmax, jitter):
        items = []
        for i in range(count):
            x = -20 + (W + 40) * i / (count - 1) + rnd.uniform(-jitter, jitter)
            r = rnd.uniform(rmin, rmax)
            y = base + rnd.uniform(-12, 12)
            col = rnd.choice(cols)
            items.append(el("rect", x=x - r * 0.12, y=y - r * 0.4, width=r * 0.24, height=H - y + r, fill=trunk))
            if rnd.random() < 0.5:
                items.append(el("ellipse", cx=x, cy=y - r * 1.1, rx=r * 0.9, ry=r * 1.35, fill=col))
            else:
                items.append(el("circle", cx=x, cy=y - r, r=r, fill=col))
            items.append(el("circle", cx=x - r * 0.35, cy=y - r * 1.3, r=r * 0.3, fill=light(col, 0.25), opacity=0.6))
        return items

    s.add(*tree_row(640, ["#e9bf98", "#e3b38c", "#ecc9a3"], "#c9a487", 11, 30, 44, 14))
    s.add(el("rect", x=0, y=700, width=W, height=H - 700, fill="#e3bd95", opacity=0.5))
    s.add(*tree_row(740, ["#e6a06a", "#dd8e5e", "#e8b36e", "#d9826a"], "#a97b5c", 8, 40, 58, 20))
    s.add(el("path", d=smooth_path([(x, 840 + 16 * math.sin(x / 70.0)) for x in range(-60, W + 61, 30)], H + 2),
             fill="#d9a777"))
    for _ in range(26):
        x, y = rnd.uniform(10, W - 10), rnd.uniform(120, 860)
        a = rnd.uniform(0, 180)
        s.add(el("ellipse", cx=x, cy=y, rx=6, ry=3, fill=rnd.choice(["#e38b55", "#e9b15c", "#d7735a"]),
                 opacity=0.7, transform="rotate(%s %s %s)" % (num(a), num(x), num(y))))
    save("backgrounds/picture_3.svg", s, "Picture theme 3: autumn forest, muted oranges, 540x960.")

    s = Svg(16, 16)
    s.add(el("rect", x=0, y=0, width=16, height=16, fill="#000000"))
    save("backgrounds/dark.svg", s, "Solid black 16x16; stretch over the screen at 50% alpha as a darkening layer.")


# ----------------------------------------------------------------------------- effects

def make_effects():
    s = Svg(256, 256)
    rnd = random.Random(8)

    def burst(n, ro, ri, rot):
        p = []
        for i in range(2 * n):
            r = (ro if i % 2 == 0 else ri) * rnd.uniform(0.9, 1.0)
            a = math.radians(rot + i * 180.0 / n)
            p.append((128 + r * math.cos(a), 128 + r * math.sin(a)))
        return p

    s.add(el("polygon", points=pts(burst(14, 124, 86, -90)), fill="#ff7a32", stroke="#c9481c", stroke_width=3,
             stroke_linejoin="round"))
    s.add(el("polygon", points=pts(burst(12, 98, 66, -75)), fill="#ffae3e"))
    s.add(el("polygon", points=pts(burst(10, 70, 46, -60)), fill="#ffdc6a"))
    s.add(el("circle", cx=128, cy=128, r=30, fill="#fff6d2"))
    for x, y, r in ((92, 88, 9), (170, 100, 6), (150, 172, 8), (84, 160, 5)):
        s.add(el("circle", cx=x, cy=y, r=r, fill="#fff6d2", opacity=0.8))
    save("effects/explosion.svg", s, "Flat starburst, centred; reach 124 px (blast visual radius ~1.25 units "
         "at scale 1).")

    s = Svg(64, 64)
    outer = "M 32,3 C 38,14 54,24 54,40 A 22,22 0 0 1 10,40 C 10,30 16,24 20,18 C 21,24 24,27 27,28 C 26,18 28,10 32,3 Z"
    s.add(el("path", d=outer, fill="#ff7a2e", stroke="#d1511c", stroke_width=2, stroke_linejoin="round"))
    s.add(el("path", d="M 33,18 C 37,26 46,31 46,42 A 14,14 0 0 1 18,42 C 18,34 25,30 27,24 C 29,28 31,28 33,18 Z",
             fill="#ffb640"))
    s.add(el("path", d="M 32,32 C 35,36 39,39 39,45 A 7,7 0 0 1 25,45 C 25,40 29,37 32,32 Z", fill="#fff0a0"))
    save("effects/flame.svg", s, "Flame puff for particles and the power-ball trail; visual centre near the "
         "canvas centre, flame tip up.")

    s = Svg(16, 16)
    g = s.rad([(0, WHITE, 1), (0.35, "#fff6d8", 0.9), (1, "#ffe9a8", 0)])
    s.add(el("circle", cx=8, cy=8, r=8, fill=g))
    save("effects/spark.svg", s, "Round soft particle (white core fading to transparent); tint with the "
         "sprite colour.")


# ----------------------------------------------------------------------------- ui

def card(svg, w, h, r, border=FRAME, face=CREAM):
    out = [el("rect", x=6, y=14, width=w - 12, height=h - 16, rx=r, fill="#000000", opacity=0.18)]
    frame = svg.lin([(0, light(border, 0.15)), (1, dark(border, 0.08))])
    out.append(el("rect", x=6, y=4, width=w - 12, height=h - 14, rx=r, fill=frame, stroke=ink(border), stroke_width=3))
    out.append(el("rect", x=6 + r, y=7.5, width=w - 12 - 2 * r, height=4, rx=2, fill=WHITE, opacity=0.35))
    inset = 14
    out.append(el("rect", x=6 + inset, y=4 + inset, width=w - 12 - 2 * inset, height=h - 14 - 2 * inset,
                  rx=r - 10, fill=face, stroke=dark(border, 0.12), stroke_width=2))
    out.append(el("rect", x=6 + inset + r - 10, y=4 + inset + 2, width=w - 12 - 2 * inset - 2 * (r - 10),
                  height=5, rx=2.5, fill=dark(face, 0.06)))
    return out, (6 + inset, 4 + inset, w - 6 - inset, h - 10 - inset)


def button_pill(svg, w, h, col, r=None):
    r = r if r is not None else (h - 12) / 2.0
    face = svg.lin([(0, light(col, 0.3)), (0.55, col), (1, dark(col, 0.05))])
    return [
        el("rect", x=3, y=9, width=w - 6, height=h - 12, rx=r, fill=dark(col, 0.3), stroke=ink(col), stroke_width=3),
        el("rect", x=3, y=3, width=w - 6, height=h - 14, rx=r, fill=face, stroke=ink(col), stroke_width=3),
        el("rect", x=3 + r * 0.6, y=9, width=w - 6 - r * 1.2, height=(h - 14) * 0.28, rx=(h - 14) * 0.14,
           fill=WHITE, opacity=0.35),
    ]


def sparkle(cx, cy, r, col=WHITE, op=1.0):
    p = star_points(cx, cy, r, r * 0.3, n=4)
    return el("polygon", points=pts(p), fill=col, opacity=op, stroke_linejoin="round")


def star_shapes(svg, cx, cy, ro, full=True, sw=3):
    pointsl = star_points(cx, cy, ro, ro * 0.48)
    if full:
        fill = svg.lin([(0, "#ffe98a"), (0.6, GOLD), (1, "#f5a825")])
        line = "#c98217"
    else:
        fill = "#e6d6bb"
        line = "#b59b77"
    out = [el("polygon", points=pts(pointsl), fill=fill, stroke=line, stroke_width=sw + 1.5, stroke_linejoin="round")]
    # each arm: darker right half for a bevelled look
    for i in range(5):
        tip = pointsl[2 * i]
        nxt = pointsl[(2 * i + 1) % 10]
        out.append(el("polygon", points=pts([(cx, cy), tip, nxt]), fill=dark(fill if not full else GOLD, 0.2),
                      opacity=0.25 if full else 0.18))
    if full:
        out.append(el("ellipse", cx=cx - ro * 0.22, cy=cy - ro * 0.3, rx=ro * 0.16, ry=ro * 0.09, fill=WHITE,
                      opacity=0.7, transform="rotate(-30 %s %s)" % (num(cx - ro * 0.22), num(cy - ro * 0.3))))
    else:
        out.append(el("polygon", points=pts(star_points(cx, cy + 2, ro * 0.72, ro * 0.34)), fill=dark(fill, 0.08),
                      opacity=0.6))
    return out


def make_ui():
    for name, (w, h, r) in {"panel": (480, 560, 36), "panel_small": (440, 300, 30)}.items():
        s = Svg(w, h)
        items, inner = card(s, w, h, r)
        s.add(*items)
        save("ui/%s.svg" % name, s, "Cream card with a honey wood frame and a soft drop shadow at the bottom; "
             "inner cream area px (%d,%d)-(%d,%d); frame outer px (6,4)-(%d,%d). Scale freely; keep content "
             "inside the cream area." % (inner[0], inner[1], inner[2], inner[3], w - 6, h - 10))

    # ribbon
    s = Svg(420, 90)
    rc = "#e35d5b"
    for flip in (1, -1):
        def X(x):
            return x if flip == 1 else 420 - x
        tail = [(X(72), 28), (X(4), 28), (X(22), 56), (X(4), 84), (X(72), 84)]
        s.add(el("polygon", points=pts(tail), fill=dark(rc, 0.12), stroke=ink(rc), stroke_width=2.5,
                 stroke_linejoin="round"))
        s.add(el("polygon", points=pts([(X(40), 64), (X(72), 64), (X(72), 84)]), fill=dark(rc, 0.4),
                 stroke=ink(rc), stroke_width=2.5, stroke_linejoin="round"))
    band = s.lin([(0, light(rc, 0.2)), (1, dark(rc, 0.05))])
    s.add(el("path", d="M 40,10 Q 210,2 380,10 L 380,64 Q 210,56 40,64 Z", fill=band, stroke=ink(rc),
             stroke_width=2.5, stroke_linejoin="round"))
    s.add(el("path", d="M 52,15 Q 210,8 368,15 L 368,19 Q 210,12 52,19 Z", fill=WHITE, opacity=0.35))
    s.add(el("path", d="M 52,55 Q 210,48 368,55 L 368,58 Q 210,51 52,58 Z", fill=dark(rc, 0.25), opacity=0.5))
    save("ui/ribbon.svg", s, "Title ribbon; text band px (40,8)-(380,62), centre line y 35; tails hang to y 84.")

    for name, col in BUTTON.items():
        s = Svg(240, 96)
        s.add(*button_pill(s, 240, 96, col))
        save("ui/button_%s.svg" % name, s, "Rounded pill button, %s, no text; face px (3,3)-(237,85), 6 px darker "
             "lip below; centre text on y ~43 (world +0.05 above the sprite centre)." % name)

    s = Svg(110, 110)
    rb = BUTTON["blue"]
    face = s.lin([(0, light(rb, 0.3)), (0.6, rb), (1, dark(rb, 0.05))])
    s.add(el("circle", cx=55, cy=59, r=49, fill=dark(rb, 0.3), stroke=ink(rb), stroke_width=3))
    s.add(el("circle", cx=55, cy=53, r=49, fill=face, stroke=ink(rb), stroke_width=3))
    s.add(el("ellipse", cx=55, cy=27, rx=30, ry=12, fill=WHITE, opacity=0.3))
    save("ui/button_round.svg", s, "Round button base (blue; tint with the sprite colour for variants); face "
         "centred at px (55,53) r 49, 6 px lip below; draw the 64x64 icon centred at (55,53).")

    s = Svg(110, 110)
    lc = "#6bb9ea"
    face = s.lin([(0, light(lc, 0.3)), (0.6, lc), (1, dark(lc, 0.05))])
    s.add(el("rect", x=4, y=10, width=102, height=96, rx=22, fill=dark(lc, 0.3), stroke=ink(lc), stroke_width=3))
    s.add(el("rect", x=4, y=4, width=102, height=96, rx=22, fill=face, stroke=ink(lc), stroke_width=3))
    s.add(el("rect", x=16, y=10, width=78, height=14, rx=7, fill=WHITE, opacity=0.35))
    save("ui/level_button.svg", s, "Square-rounded level tile (light blue); face px (4,4)-(106,100), lip "
         "below; centre the level number at px (55,50); the stars row fits under y ~80.")

    s = Svg(48, 56)
    s.add(el("path", d="M 14,28 L 14,18 A 10,10 0 0 1 34,18 L 34,28", fill="none", stroke="#5d6675",
             stroke_width=10, stroke_linecap="round"))
    s.add(el("path", d="M 14,28 L 14,18 A 10,10 0 0 1 34,18 L 34,28", fill="none", stroke="#c3ccd8",
             stroke_width=5.5, stroke_linecap="round"))
    body = s.lin([(0, "#ffd978"), (1, "#f0b53a")])
    s.add(el("rect", x=4, y=24, width=40, height=29, rx=7, fill=body, stroke="#a8711a", stroke_width=2.5))
    s.add(el("rect", x=8, y=27, width=32, height=4, rx=2, fill=WHITE, opacity=0.45))
    s.add(el("circle", cx=24, cy=36.5, r=4.5, fill="#7a4e12"))
    s.add(el("path", d="M 22,38 L 26,38 L 27,46 L 21,46 Z", fill="#7a4e12"))
    save("ui/lock.svg", s, "Padlock for locked level tiles.")

    s = Svg(90, 90)
    s.add(*star_shapes(s, 45, 48, 40))
    save("ui/star.svg", s, "Gold star (earned).")
    s = Svg(90, 90)
    s.add(*star_shapes(s, 45, 48, 40, full=False))
    save("ui/star_empty.svg", s, "Empty star slot (not earned), same outline as star.svg.")

    s = Svg(28, 28)
    s.add(el("circle", cx=14, cy=14, r=11, fill=WHITE, stroke="#c7bba8", stroke_width=2))
    s.add(el("ellipse", cx=11, cy=10, rx=4, ry=2.5, fill="#f3ede2"))
    save("ui/page_dot.svg", s, "Page indicator dot, white with a light outline; tint for the current page.")

    s = Svg(440, 80)
    s.add(el("rect", x=2, y=2, width=436, height=76, rx=38, fill="#1f2733", opacity=0.82))
    s.add(el("rect", x=3.5, y=3.5, width=433, height=73, rx=36.5, fill="none", stroke=WHITE, stroke_width=1.5,
             opacity=0.18))
    save("ui/toast.svg", s, "Dark translucent pill for toast messages; text area px (30,10)-(410,70).")

    # title badge
    s = Svg(460, 160)
    for flip in (1, -1):
        def X(x):
            return x if flip == 1 else 460 - x
        s.add(el("polygon", points=pts([(X(70), 62), (X(6), 62), (X(24), 94), (X(6), 126), (X(70), 126)]),
                 fill="#4f9fd6", stroke=ink("#4f9fd6"), stroke_width=2.5, stroke_linejoin="round"))
    plaque = s.lin([(0, "#ffd56a"), (1, "#f3a834")])
    s.add(el("rect", x=34, y=14, width=392, height=124, rx=50, fill="#000000", opacity=0.15,
             transform="translate(0 6)"))
    s.add(el("rect", x=34, y=12, width=392, height=124, rx=50, fill=plaque, stroke="#a8641f", stroke_width=3))
    s.add(el("rect", x=48, y=24, width=364, height=100, rx=40, fill="#fff2cf", stroke="#e09a3e", stroke_width=2.5))
    s.add(el("rect", x=70, y=30, width=320, height=10, rx=5, fill=WHITE, opacity=0.6))
    for x in (70, 390):
        s.add(el("polygon", points=pts(star_points(x, 74, 11, 5)), fill=GOLD, stroke="#c98217", stroke_width=2,
                 stroke_linejoin="round"))
    for x, y in ((100, 20), (360, 130), (44, 120), (418, 26)):
        s.add(sparkle(x, y, 6, WHITE, 0.85))
    save("ui/title.svg", s, "Badge behind the game title; keep the title text inside px (90,40)-(370,112), "
         "centre (230,76).")

    # result emblems
    s = Svg(200, 200)
    s.add(el("circle", cx=100, cy=100, r=92, fill="#fff0c4", opacity=0.9))
    for i in range(12):
        a = math.radians(i * 30 + 15)
        s.add(el("polygon", points=pts([(100, 100), (100 + 92 * math.cos(a - 0.12), 100 + 92 * math.sin(a - 0.12)),
                                        (100 + 92 * math.cos(a + 0.12), 100 + 92 * math.sin(a + 0.12))]),
                 fill="#ffe08a", opacity=0.6))
    gold = s.lin([(0, "#ffe47a"), (0.5, GOLD), (1, "#e99a22")], 0, 0, 1, 0)
    for flip in (1, -1):
        def X(x):
            return x if flip == 1 else 200 - x
        d = "M %s,58 C %s,58 %s,92 %s,100" % (num(X(60)), num(X(34)), num(X(40)), num(X(72)))
        s.add(el("path", d=d, fill="none", stroke="#a8641f", stroke_width=11, stroke_linecap="round"))
        s.add(el("path", d=d, fill="none", stroke=GOLD, stroke_width=6, stroke_linecap="round"))
    cup = "M 56,44 L 144,44 C 144,100 124,122 100,124 C 76,122 56,100 56,44 Z"
    s.add(el("rect", x=91, y=118, width=18, height=26, fill=gold, stroke="#a8641f", stroke_width=2.5))
    s.add(el("path", d="M 76,152 Q 78,142 100,142 Q 122,142 124,152 Z", fill=gold, stroke="#a8641f",
             stroke_width=2.5, stroke_linejoin="round"))
    s.add(el("rect", x=62, y=150, width=76, height=26, rx=5, fill="#9a6232", stroke=ink("#9a6232"), stroke_width=2.5))
    s.add(el("rect", x=80, y=156, width=40, height=13, rx=3, fill="#ffd86a", stroke="#a8641f", stroke_width=1.5))
    s.add(el("path", d=cup, fill=gold, stroke="#a8641f", stroke_width=3, stroke_linejoin="round"))
    s.add(el("path", d="M 126,52 C 126,92 116,110 100,116 C 120,114 136,96 138,52 Z", fill="#d98a1c", opacity=0.45))
    s.add(el("rect", x=66, y=52, width=8, height=42, rx=4, fill=WHITE, opacity=0.5))
    s.add(el("ellipse", cx=100, cy=44, rx=44, ry=6, fill="#fff0b0", stroke="#a8641f", stroke_width=2.5))
    s.add(el("polygon", points=pts(star_points(100, 80, 20, 9)), fill="#fff4c8", stroke="#c98217",
             stroke_width=2, stroke_linejoin="round"))
    for x, y, r in ((36, 40, 9), (166, 34, 11), (160, 150, 7), (34, 146, 6)):
        s.add(sparkle(x, y, r, WHITE))
    save("ui/result_won.svg", s, "Won emblem: golden trophy with a star in a sunburst disc, centred.")

    s = Svg(200, 200)
    s.add(el("circle", cx=100, cy=100, r=92, fill="#dfe6ee"))
    s.add(el("circle", cx=100, cy=100, r=92, fill="none", stroke="#b9c4d1", stroke_width=3))
    col = GLASS["green"]
    rnd = random.Random(1)
    shapes, _ = broken_shapes(s, col, rnd)
    s.add(el("ellipse", cx=100, cy=172, rx=56, ry=8, fill="#b9c4d1", opacity=0.8))
    s.add(group(shapes, transform="translate(47.2 -66) scale(2.4 2)"))
    # sad face on the remains
    s.add(el("circle", cx=86, cy=112, r=5, fill="#2f5a40"))
    s.add(el("circle", cx=114, cy=112, r=5, fill="#2f5a40"))
    s.add(el("path", d="M 86,138 Q 100,126 114,138", fill="none", stroke="#2f5a40", stroke_width=4.5,
             stroke_linecap="round"))
    s.add(el("path", d="M 84,119 Q 79,129 84,132 Q 89,129 84,119 Z", fill="#bfe6fa", stroke="#4a8fb8",
             stroke_width=1.2))
    for (x, y), rot in (((38, 78), -25), ((164, 70), 35), ((150, 40), 80), ((52, 44), -70)):
        shard = [(-7, 5), (-2, -8), (8, -3), (3, 7)]
        s.add(group([el("polygon", points=pts(shard), fill=light(col, 0.15), stroke=ink(col), stroke_width=1.2,
                        stroke_linejoin="round"),
                     el("polyline", points=pts([(-4, 3), (-1, -5), (5, -2)]), fill="none", stroke=WHITE,
                        stroke_width=1, opacity=0.7, stroke_linecap="round")],
                    transform="translate(%d %d) rotate(%d) scale(1.5)" % (x, y, rot)))
    save("ui/result_failed.svg", s, "Failed emblem: sad broken green bottle with flying shards on a grey disc.")

    s = Svg(64, 64)
    s.add(*ball_shapes(s, 32, 32, 29.5, sw=2.5))
    save("ui/ball_icon.svg", s, "Small ball for the ball counter, same look as balls/ball.svg.")


# ----------------------------------------------------------------------------- icons

def stroke(d, w=7, col=WHITE):
    return el("path", d=d, fill="none", stroke=col, stroke_width=w, stroke_linecap="round", stroke_linejoin="round")


def solid(points, col=WHITE, round_px=3):
    return el("polygon", points=pts(points), fill=col, stroke=col, stroke_width=round_px, stroke_linejoin="round")


def speaker():
    return solid([(9, 25), (19, 25), (31, 14), (31, 50), (19, 39), (9, 39)], round_px=4)


def notes(ox=0, oy=0, k=1.0):
    def P(x, y):
        return (ox + x * k, oy + y * k)
    out = []
    for hx, hy in ((19, 46), (43, 41)):
        cx, cy = P(hx, hy)
        out.append(el("ellipse", cx=cx, cy=cy, rx=8 * k, ry=6 * k, fill=WHITE,
                      transform="rotate(-22 %s %s)" % (num(cx), num(cy))))
    out.append(solid([P(24.5, 45), P(24.5, 18), P(28.5, 18), P(28.5, 45)], round_px=1))
    out.append(solid([P(48.5, 40), P(48.5, 12), P(52.5, 12), P(52.5, 40)], round_px=1))
    out.append(solid([P(24.5, 17), P(52.5, 10), P(52.5, 18), P(24.5, 25)], round_px=2))
    return out


def cross(cx, cy, r, w=6):
    return stroke("M %s,%s L %s,%s M %s,%s L %s,%s" % tuple(num(v) for v in (
        cx - r, cy - r, cx + r, cy + r, cx + r, cy - r, cx - r, cy + r)), w)


def gear_path(cx, cy, r_out, r_root, r_hole, teeth=8):
    p = []
    for i in range(teeth):
        a = 2 * math.pi * i / teeth
        step = 2 * math.pi / teeth
        for da, r in ((-0.30, r_root), (-0.17, r_out), (0.17, r_out), (0.30, r_root)):
            p.append((cx + r * math.cos(a + da * step * 1.6), cy + r * math.sin(a + da * step * 1.6)))
    return poly_path(p) + " " + circle_path(cx, cy, r_hole)


def make_icons():
    icons = {
        "pause": [el("rect", x=16, y=13, width=11, height=38, rx=4, fill=WHITE),
                  el("rect", x=37, y=13, width=11, height=38, rx=4, fill=WHITE)],
        "play": [solid([(22, 13), (51, 32), (22, 51)], round_px=7)],
        "next": [solid([(14, 14), (40, 32), (14, 50)], round_px=6),
                 el("rect", x=42, y=13, width=9, height=38, rx=3.5, fill=WHITE)],
        "home": [el("path", d=poly_path([(32, 9), (57, 31), (50, 31), (50, 54), (14, 54), (14, 31), (7, 31)])
                     + " " + rrect_path(27, 38, 10, 17, 2), fill=WHITE, fill_rule="evenodd",
                     stroke=WHITE, stroke_width=2, stroke_linejoin="round")],
        "sound_on": [speaker(), stroke(arc_path(31, 32, 10, -45, 45), 5), stroke(arc_path(31, 32, 19, -48, 48), 5)],
        "sound_off": [speaker(), cross(47, 32, 7, 5.5)],
        "music_on": notes(),
        "music_off": notes(0, 0, 0.8) + [cross(48, 47, 8, 5.5)],
        "picture": [el("path", d=rrect_path(7, 12, 50, 40, 6) + " " + rrect_path(13, 18, 38, 28, 2), fill=WHITE,
                        fill_rule="evenodd"),
                    solid([(16, 44), (27, 29), (35, 38), (41, 32), (48, 44)], round_px=2),
                    el("circle", cx=42, cy=25, r=4, fill=WHITE)],
        "palette": [el("path", d="M 32,8 C 46,8 57,17 57,29 C 57,38 50,41 44,40 C 39,39 37,42 39,47 "
                                 "C 41,53 37,56 31,56 C 17,56 7,45 7,32 C 7,18 18,8 32,8 Z "
                        + circle_path(21, 24, 4.5) + " " + circle_path(33, 18, 4.5) + " "
                        + circle_path(45, 24, 4.5) + " " + circle_path(19, 38, 4.5),
                        fill=WHITE, fill_rule="evenodd")],
        "video": [el("rect", x=6, y=18, width=36, height=28, rx=6, fill=WHITE),
                  solid([(45, 29), (57, 21), (57, 43), (45, 35)], round_px=4)],
        "power": [solid([(38, 6), (14, 36), (29, 36), (24, 58), (50, 26), (35, 26), (42, 6)], round_px=3)],
        "back": [stroke("M 30,13 L 11,32 L 30,51", 8), stroke("M 13,32 L 53,32", 8)],
        "forward": [stroke("M 34,13 L 53,32 L 34,51", 8), stroke("M 51,32 L 11,32", 8)],
        "close": [cross(32, 32, 15, 9)],
        "settings": [el("path", d=gear_path(32, 32, 26, 19, 8), fill=WHITE, fill_rule="evenodd",
                        stroke=WHITE, stroke_width=2, stroke_linejoin="round")],
        "rate": [solid(star_points(32, 34, 26, 11.5), round_px=4)],
        "mail": [el("rect", x=8, y=16, width=48, height=33, rx=5, fill="none", stroke=WHITE, stroke_width=5),
                 stroke("M 12,21 L 32,36 L 52,21", 5)],
        "quit": [stroke(arc_path(32, 35, 19, -55, 235), 7), stroke("M 32,9 L 32,32", 7)],
        "retry": [],
    }
    # retry: open circle running clockwise, arrowhead at its top end pointing onward
    cx, cy, r = 32, 34, 17
    icons["retry"] = [stroke(arc_path(cx, cy, r, -30, 272), 7)]
    end = math.radians(282)
    at = (cx + r * math.cos(end), cy + r * math.sin(end))
    tang = (-math.sin(end), math.cos(end))
    norm = (math.cos(end), math.sin(end))
    arrow = [(at[0] + tang[0] * 8, at[1] + tang[1] * 8),
             (at[0] - tang[0] * 6 + norm[0] * 10, at[1] - tang[1] * 6 + norm[1] * 10),
             (at[0] - tang[0] * 6 - norm[0] * 10, at[1] - tang[1] * 6 - norm[1] * 10)]
    icons["retry"].append(solid(arrow, round_px=3))

    notes_txt = {
        "pause": "two bars", "play": "triangle", "retry": "circular arrow", "next": "skip to next level",
        "home": "house", "sound_on": "speaker with waves", "sound_off": "speaker with a cross",
        "music_on": "beamed notes", "music_off": "notes with a cross", "picture": "framed landscape (background "
        "picture toggle)", "palette": "paint palette (colour/theme)", "video": "video camera (watch a video)",
        "power": "lightning bolt (power ball)", "back": "left arrow", "forward": "right arrow", "close": "cross",
        "settings": "gear", "rate": "star (rate the game)", "mail": "envelope (feedback)", "quit": "power symbol "
        "(quit)"}
    for name, items in icons.items():
        s = Svg(64, 64)
        s.add(*items)
        save("ui/icons/%s.svg" % name, s, "White glyph: %s; draw centred on a round button." % notes_txt[name])


def make_app_icon():
    """The window and launcher icon: a ball flying at a green bottle on a sky tile."""
    s = Svg(256, 256)
    sky = s.lin([(0, "#7cc6f2"), (1, "#d8f0fd")], 0, 0, 0, 1)
    s.add(el("path", d=rrect_path(8, 8, 240, 240, 52), fill=sky, stroke="#3b7fc4", stroke_width=8))
    s.add(el("rect", x=8, y=196, width=240, height=18, fill="#7cc35a"))
    s.add(el("path", d="M 8,214 L 248,214 L 248,196 Q 248,248 196,248 L 60,248 Q 8,248 8,196 Z", fill="#a8754a"))
    s.add(group(bottle_shapes(s, GLASS["green"]), transform="translate(150 56) scale(1.2)"))
    s.add(*ball_shapes(s, 78, 118, 44, sw=3))
    s.add(el("path", d="M 18,150 Q 40,138 58,132", fill="none", stroke=WHITE, stroke_width=7,
             stroke_linecap="round", opacity=0.7))
    path = os.path.join(ROOT, "assets", "icons", "tarnwick.svg")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(s.text())


def main():
    make_app_icon()
    make_balls()
    make_bottles()
    make_slingshot()
    make_ground()
    make_platforms()
    make_bricks()
    make_decorations()
    make_backgrounds()
    make_effects()
    make_ui()
    make_icons()
    with open(os.path.join(SPRITES, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(dict(sorted(MANIFEST.items())), f, indent=2)
        f.write("\n")
    print("wrote %d sprites and manifest.json under %s" % (len(MANIFEST), SPRITES))


if __name__ == "__main__":
    main()
