#!/usr/bin/env python3
"""Finds, for every Tarnwick level, a sequence of slingshot pulls that wins it when replayed by the headless game, keeping only sequences that still win with every pull moved by a few hundredths, and writes them to assets/levels/solutions.json."""

import argparse
import concurrent.futures
import json
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ASSETS = os.path.join(ROOT, "assets")      # --assets replaces it (a working copy of the assets)
SCENE = os.path.join(ASSETS, "scenes", "game.json")
SOLUTIONS = os.path.join(ASSETS, "levels", "solutions.json")
EXTRA_ARGS = []                             # passed to every game run (the assets folder)

# Balls per level and the slingshot's screen anchor (L middle-left, C middle-centre,
# R middle-right), as the level set-up hands them out.
BALLS = [4, 4, 4, 4, 6, 4, 4, 4, 7, 6, 7, 5, 6, 5, 6, 6, 6, 6, 6, 7, 6, 6, 7, 7, 4, 6, 5, 5, 6, 6, 5, 5, 5, 5, 4, 5]
ANCHOR = "LCLLLLLRRLCCLCRRLCCLLCLLLLCRLCLLCLLC"

# The 9:16 screen the replays use: the camera shows x in [-HALF_W, HALF_W] and
# y in [-HALF_H, HALF_H] at the start; the rest point lies 0.61 above the slingshot.
HALF_W, HALF_H = 4.6 * 0.5625, 4.6
REST_ABOVE_SLINGSHOT = 0.61
MAX_PULL = 2.0          # pulls beyond this are pinned to it: full speed, only the direction counts
JITTER = 0.03           # a fair hand misses a pull by this much in x and in y
FINAL_PATTERNS = 8      # shifted replays a kept sequence must win (the search scores fewer)


def rest_point(level):
    """World position of the rest point of `level`'s slingshot at the start."""
    with open(SCENE) as f:
        scene = json.load(f)
    for obj in scene["objects"]:
        for comp in obj.get("components", []):
            if comp.get("type") == "LifeManagement":
                x, y, _ = comp["SlingshotPositions"][level - 1]
                anchor_x = {"L": -HALF_W, "C": 0.0, "R": HALF_W}[ANCHOR[level - 1]]
                return anchor_x + x / 1.25, y + REST_ABOVE_SLINGSHOT
    raise SystemExit("solve_levels: no LifeManagement in " + SCENE)


def bottle_xs(level):
    """x of every bottle placed in `level`'s layout file (to know which way to throw)."""
    with open(os.path.join(ASSETS, "levels", f"level_{level:02d}.json")) as f:
        doc = json.load(f)
    out = []

    def walk(objs, ox):
        for o in objs:
            x = ox + o.get("position", [0, 0, 0])[0]
            if o.get("template") in ("Green", "Blue", "Pink"):
                out.append(x)
            walk(o.get("children", []), x)
    walk(doc["objects"], 0.0)
    return out


def fmt(throws):
    """The --throws text of a sequence of pulls ("dx,dy;dx,dy")."""
    return ";".join(f"{dx:.3f},{dy:.3f}".replace(".000", "") for dx, dy in throws)


class Game:
    """Runs the headless game binary, many at a time."""

    def __init__(self, binary, jobs):
        self.binary = binary
        self.pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
        self.runs = 0

    def play(self, level, throws):
        """(won, bottles left) after replaying `throws` on `level` exactly as the tests do
        (same window, so the same pointer arithmetic)."""
        self.runs += 1
        work = tempfile.mkdtemp(prefix="tw-solve-")
        try:
            report = os.path.join(work, "report.json")
            # Policy=1: the terms accepted, so the first-run consent panel does not wait.
            cmd = [self.binary, "--headless", "--pref", "Policy=1", "--level", str(level), "--throws", fmt(throws),
                   "--report", report, "--data-dir", os.path.join(work, "data")] + EXTRA_ARGS
            for attempt in range(5):
                try:
                    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600, check=False)
                    break
                except OSError:  # the binary is being rebuilt: try again shortly
                    time.sleep(2 + attempt * 5)
            try:
                with open(report) as f:
                    r = json.load(f)
            except (OSError, ValueError):
                return False, 99
            return r.get("CurrentGameState") == "Won", int(r.get("TotalBottleCount", 99))
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def play_all(self, jobs):
        """Plays every (level, throws) of `jobs`; results in the same order."""
        return list(self.pool.map(lambda j: self.play(*j), jobs))


def patterns(count, length, seed):
    """Offsets that move each pull of a sequence by up to JITTER: the four diagonal
    shifts of all pulls together, then seeded independent shifts per pull."""
    out = [[(sx * JITTER, sy * JITTER)] * length for sx, sy in ((1, 1), (1, -1), (-1, 1), (-1, -1))]
    rng = random.Random(seed)
    steps = (-JITTER, 0.0, JITTER)
    while len(out) < count:
        out.append([(rng.choice(steps), rng.choice(steps)) for _ in range(length)])
    return out[:count]


def shifted(throws, offsets):
    """The pulls of `throws`, each moved by its offset."""
    return [(dx + ox, dy + oy) for (dx, dy), (ox, oy) in zip(throws, offsets)]


def pull_grid(rest, reverse):
    """Candidate pulls: launch angles every 4 degrees and pull lengths from a gentle 1.1
    to pinned full pulls (a longer pinned pull turns less for the same slip of the finger);
    only pulls whose finger stays on the screen."""
    out = []
    angles = range(-40, 89, 4) if not reverse else range(92, 221, 4)
    for a in angles:
        for r in (1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2.3, 3.2):
            dx, dy = -r * math.cos(math.radians(a)), -r * math.sin(math.radians(a))
            if on_screen(rest, (dx, dy)):
                out.append((round(dx, 3), round(dy, 3)))
    return out


def on_screen(rest, pull, margin=0.08):
    """True when the finger of `pull` (and of its shifted replays) stays on the screen."""
    x, y = rest[0] + pull[0], rest[1] + pull[1]
    m = margin + JITTER
    return -HALF_W + m <= x <= HALF_W - m and -HALF_H + m <= y <= HALF_H - m


def neighbours(rest, pull):
    """Pulls a little around `pull`, in angle and length (a pinned pull only turns)."""
    dx, dy = pull
    r, a = math.hypot(dx, dy), math.atan2(-dy, -dx)
    out = []
    lengths = (r,) if r > MAX_PULL + JITTER else (r - 0.06, r - 0.03, r, r + 0.03, r + 0.06)
    for ln in lengths:
        if ln <= 1.0 + JITTER + 0.01:
            continue
        for da in (-3, -2, -1, 0, 1, 2, 3):
            aa = a + math.radians(da)
            p = (round(-ln * math.cos(aa), 3), round(-ln * math.sin(aa), 3))
            if p != pull and on_screen(rest, p):
                out.append(p)
    return out


class Score:
    """How a sequence fares over its shifted replays (the unshifted one first)."""

    def __init__(self, removed, wins):
        self.removed = removed            # bottles removed in each replay
        self.all_won = all(wins)
        self.least = min(removed)
        self.mean = sum(removed) / len(removed)
        self.worst = removed.index(self.least)  # the replay to improve next

    def key(self):
        return (self.all_won, self.least, self.mean)


def natural(pull):
    """Higher for the throws a player makes first: launched upwards at 20 to 50 degrees
    (either way), rather than flat, downwards or straight up."""
    a = math.degrees(math.atan2(-pull[1], -pull[0]))
    return -min(abs(a - 35), abs(a - 145))


class Solver:
    """Beam search for one level: each step tries every grid pull after each kept prefix,
    scores the most promising ones over shifted replays and keeps a few diverse best."""

    def __init__(self, game, level, log, patterns_count=6, beam=3):
        self.game, self.level, self.log = game, level, log
        self.balls = BALLS[level - 1]
        self.rest = rest_point(level)
        self.patterns_count = patterns_count
        self.beam = beam
        self.total = None
        self.bottle_xs = bottle_xs(level)

    def shifts(self, length, count=None):
        return [[(0.0, 0.0)] * length] + patterns(count or self.patterns_count, length, self.level)

    def score_many(self, seqs, count=None):
        """The Score of each sequence (all of one length), every replay run at once."""
        pats = self.shifts(len(seqs[0]), count)
        res = self.game.play_all([(self.level, shifted(s, p)) for s in seqs for p in pats])
        n = len(pats)
        out = []
        for i in range(len(seqs)):
            chunk = res[i * n:(i + 1) * n]
            out.append(Score([self.total - left for _, left in chunk], [w for w, _ in chunk]))
        return out

    def count_bottles(self):
        _, left = self.game.play(self.level, [(0.0, 0.0)])  # a spring-back only: nothing is thrown
        self.total = left

    def solve(self):
        self.count_bottles()
        self.log(f"level {self.level}: {self.total} bottles, {self.balls} balls, rest point "
                 f"({self.rest[0]:.2f}, {self.rest[1]:.2f})")
        beams = [([], Score([0], [False]))]
        for step in range(self.balls):
            grown = []
            for prefix, base in beams:
                found = self.extend(prefix, base)
                for seq, sc in found:
                    if sc.all_won:
                        return seq
                grown.extend(found)
            if not grown:
                break
            grown.sort(key=lambda e: e[1].key(), reverse=True)
            beams = grown[:self.beam]
            self.log(f"  after {step + 1} throw(s): best {fmt(beams[0][0])} removes at least "
                     f"{beams[0][1].least} (mean {beams[0][1].mean:.2f})")
        return None

    def screen(self, prefix, base, pulls):
        """(won, removed) of prefix + pull for each pull, replayed with the prefix shifted as in
        its worst replay: the pull that rescues that replay is the one worth scoring."""
        worst = self.shifts(len(prefix))[base.worst] if prefix else []
        res = self.game.play_all([(self.level, shifted(prefix, worst) + [p]) for p in pulls])
        return [(won, self.total - left) for won, left in res]

    def extend(self, prefix, base):
        """The best few continuations of `prefix` by one pull; a sequence that wins every
        shifted replay (also with more shifts) is returned alone."""
        grid = []
        if any(x > self.rest[0] for x in self.bottle_xs):
            grid += pull_grid(self.rest, False)
        if any(x < self.rest[0] for x in self.bottle_xs):
            grid += pull_grid(self.rest, True)
        floor = base.removed[base.worst] if prefix else 0
        ranked = sorted(zip(grid, self.screen(prefix, base, grid)), key=lambda e: (e[1], natural(e[0])), reverse=True)
        best = [p for p, (won, removed) in ranked if won or removed > floor][:16]
        if not best:
            return []
        cands = list(zip(best, self.score_many([prefix + [p] for p in best])))
        cands.sort(key=lambda e: (e[1].key(), natural(e[0])), reverse=True)
        # Local refinement around the best pull: small turns and length changes.
        top_pull, top = cands[0]
        near = neighbours(self.rest, top_pull)
        good = [q for q, (won, removed) in zip(near, self.screen(prefix, base, near)) if won or removed > floor]
        good.sort(key=lambda q: math.dist(q, top_pull))
        if good:
            cands.extend(zip(good[:16], self.score_many([prefix + [q] for q in good[:16]])))
        cands.sort(key=lambda e: (e[1].key(), natural(e[0])), reverse=True)
        out = []
        for p, sc in cands:
            seq = prefix + [p]
            if sc.all_won:
                # Won every shifted replay: one more check with more shifts before keeping it.
                if self.score_many([seq], FINAL_PATTERNS)[0].all_won:
                    return [(seq, sc)]
                continue
            if prefix and (sc.least < base.least or sc.mean < base.mean - 1e-9):
                continue  # worse than the prefix alone: this pull undoes what the others did
            # Keep the beam diverse: different pulls usually knock different bottles.
            if any(math.dist(p, q[-1]) < 0.3 for q, _ in out):
                continue
            out.append((seq, sc))
            if len(out) >= self.beam:
                break
        return out


def verify(game, level, throws):
    """True when `throws` wins `level` in every shifted replay a kept sequence must win."""
    s = Solver(game, level, lambda *_: None)
    s.count_bottles()
    return s.score_many([throws], FINAL_PATTERNS)[0].all_won


def store(key, throws):
    """Writes one level's entry into the solutions file (re-read first, so that solvers
    working on other levels at the same time keep theirs); None removes the entry."""
    stored = {}
    if os.path.exists(SOLUTIONS):
        with open(SOLUTIONS) as f:
            stored = json.load(f)
    if throws is None:
        stored.pop(key, None)
    else:
        stored[key] = throws
    ordered = {k: stored[k] for k in sorted(stored, key=int)}
    tmp = SOLUTIONS + ".tmp"
    with open(tmp, "w") as f:
        json.dump(ordered, f, indent=1)
        f.write("\n")
    os.replace(tmp, SOLUTIONS)


def parse_levels(text):
    out = set()
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            out.update(range(int(a), int(b) + 1))
        elif part:
            out.add(int(part))
    return sorted(n for n in out if 1 <= n <= 36)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--levels", default="1-36", help="levels to solve, e.g. 1-4,9 (default all)")
    ap.add_argument("--binary", default=None, help="game binary (default build/tarnwick, then build-levels/tarnwick)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 4, help="game processes at a time")
    ap.add_argument("--keep", action="store_true", help="keep a stored solution that still verifies")
    ap.add_argument("--verify-only", action="store_true", help="only check the stored solutions")
    ap.add_argument("--patterns", type=int, default=6, help="shifted replays scored per candidate while searching")
    ap.add_argument("--assets", default=None, help="solve the levels of this copy of the assets folder instead")
    args = ap.parse_args()
    if args.assets:
        global ASSETS, SCENE, SOLUTIONS
        ASSETS = os.path.abspath(args.assets)
        SCENE = os.path.join(ASSETS, "scenes", "game.json")
        SOLUTIONS = os.path.join(ASSETS, "levels", "solutions.json")
        EXTRA_ARGS[:] = ["--set", "assets_dir=" + ASSETS]

    binary = args.binary
    if not binary:
        for cand in ("build/tarnwick", "build-levels/tarnwick"):
            if os.path.exists(os.path.join(ROOT, cand)):
                binary = os.path.join(ROOT, cand)
                break
    if not binary or not os.path.exists(binary):
        raise SystemExit("solve_levels: no game binary; build it or pass --binary")
    binary = os.path.abspath(binary)

    stored = {}
    if os.path.exists(SOLUTIONS):
        with open(SOLUTIONS) as f:
            stored = json.load(f)
    game = Game(binary, args.jobs)
    log = lambda text: print(text, flush=True)
    failed = []
    for level in parse_levels(args.levels):
        key = str(level)
        if (args.keep or args.verify_only) and key in stored:
            throws = [tuple(float(v) for v in t.split(",")) for t in stored[key].split(";")]
            ok = len(throws) <= BALLS[level - 1] and verify(game, level, throws)
            log(f"level {level}: stored {stored[key]} {'still wins' if ok else 'FAILS'}")
            if ok or args.verify_only:
                if not ok:
                    failed.append(level)
                continue
        seq = Solver(game, level, log, args.patterns).solve()
        if seq is None:
            log(f"level {level}: NO robust solution within {BALLS[level - 1]} balls")
            failed.append(level)
            store(key, None)
        else:
            log(f"level {level}: {fmt(seq)} ({len(seq)} of {BALLS[level - 1]} balls)")
            store(key, fmt(seq))
    log(f"{game.runs} game runs; unsolved: {failed or 'none'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
