#!/usr/bin/env python3
"""Finds, for every Tarnwick level and every phone shape, a sequence of slingshot pulls that wins it when replayed by the headless game, keeping only sequences that still win with every pull moved by a few hundredths; writes assets/levels/solutions.json (540x960) and solutions-WxH.json (the other shapes).

Usage: tools/solver/solve_levels.py [--levels 1-36] [--shape all|WxH] [--keep] [--verify-only] [--jobs 6] [--spare 1]
Every game is a headless run of the game binary (build/tarnwick), at most --jobs at a time.
"""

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
EXTRA_ARGS = []                             # passed to every game run (the assets folder)
LEVELS = 36

# The phone shapes every level is proven at (window pixels). The first is the reference:
# its throws live in solutions.json, the others in solutions-WxH.json.
SHAPES = [(540, 960), (600, 1000), (1080, 2340), (960, 540)]
SHAPE = SHAPES[0]                           # --shape replaces it

MAX_PULL = 2.0          # pulls beyond this are pinned to it: full speed, only the direction counts
JITTER = 0.03           # a fair hand misses a pull by this much in x and in y
FINAL_PATTERNS = 8      # shifted replays a kept sequence must win (the search scores fewer)


def solutions_path(shape=None):
    """The stored throws of `shape` (default: the shape being solved)."""
    w, h = shape or SHAPE
    name = "solutions.json" if (w, h) == SHAPES[0] else f"solutions-{w}x{h}.json"
    return os.path.join(ASSETS, "levels", name)


def game_args(shape=None):
    """Arguments every run takes: the window shape (headless, so the size is the screen), and
    a player who has accepted the terms (the first-run consent would cover the level)."""
    w, h = shape or SHAPE
    return ["--set", f"window.width={w}", "--set", f"window.height={h}", "--pref", "Policy=1"] + EXTRA_ARGS


class Probe:
    """What a level looks like at its start, read from a run that throws nothing: its balls,
    its slingshot's rest point, its start view (left, bottom, right, top) and its bottles."""

    def __init__(self, report):
        self.balls = int(report["balls"])
        self.rest = tuple(report["restPoint"])
        self.view = tuple(report["startView"])
        self.bottles = [tuple(b) for b in report["bottles"]]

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
        r = self.report(level, throws)
        if r is None:
            return False, 99
        return r.get("CurrentGameState") == "Won", int(r.get("TotalBottleCount", 99))

    def probe(self, level):
        """The Probe of `level` at the current shape (a spring-back only: nothing is thrown)."""
        r = self.report(level, [(0.0, 0.0)])
        if r is None or "restPoint" not in r:
            raise SystemExit(f"solver: level {level} did not start (no report)")
        return Probe(r)

    def report(self, level, throws):
        """The game's report after replaying `throws` on `level`, None if it wrote none."""
        self.runs += 1
        work = tempfile.mkdtemp(prefix="tw-solve-")
        try:
            report = os.path.join(work, "report.json")
            # Policy=1: the terms accepted, so the first-run consent panel does not wait.
            cmd = [self.binary, "--headless", "--pref", "Policy=1", "--level", str(level), "--throws", fmt(throws),
                   "--report", report, "--data-dir", os.path.join(work, "data")] + game_args()
            for attempt in range(5):
                try:
                    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600, check=False)
                    break
                except OSError:  # the binary is being rebuilt: try again shortly
                    time.sleep(2 + attempt * 5)
            try:
                with open(report) as f:
                    return json.load(f)
            except (OSError, ValueError):
                return None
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


def pull_grid(probe, reverse):
    """Candidate pulls: launch angles every 4 degrees and pull lengths from a gentle 1.1
    to pinned full pulls (a longer pinned pull turns less for the same slip of the finger);
    only pulls whose finger stays on the screen."""
    out = []
    angles = range(-40, 89, 4) if not reverse else range(92, 221, 4)
    for a in angles:
        for r in (1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2.3, 3.2):
            dx, dy = -r * math.cos(math.radians(a)), -r * math.sin(math.radians(a))
            if on_screen(probe, (dx, dy)):
                out.append((round(dx, 3), round(dy, 3)))
    return out


def on_screen(probe, pull, margin=0.08):
    """True when the finger of `pull` (and of its shifted replays) stays on the screen."""
    x, y = probe.rest[0] + pull[0], probe.rest[1] + pull[1]
    left, bottom, right, top = probe.view
    m = margin + JITTER
    return left + m <= x <= right - m and bottom + m <= y <= top - m


def neighbours(probe, pull):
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
            if p != pull and on_screen(probe, p):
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

    def __init__(self, game, level, log, patterns_count=6, beam=3, spare=0):
        self.game, self.level, self.log = game, level, log
        self.probe = game.probe(level)
        self.balls = self.probe.balls
        self.throws = max(1, self.balls - spare)  # the longest sequence searched
        self.rest = self.probe.rest
        self.patterns_count = patterns_count
        self.beam = beam
        self.total = len(self.probe.bottles)
        self.bottle_xs = [x for x, _ in self.probe.bottles]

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
        self.total = len(self.probe.bottles)

    def solve(self):
        self.count_bottles()
        self.log(f"level {self.level}: {self.total} bottles, {self.balls} balls, rest point "
                 f"({self.rest[0]:.2f}, {self.rest[1]:.2f})")
        beams = [([], Score([0], [False]))]
        for step in range(self.throws):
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
            grid += pull_grid(self.probe, False)
        if any(x < self.rest[0] for x in self.bottle_xs):
            grid += pull_grid(self.probe, True)
        floor = base.removed[base.worst] if prefix else 0
        ranked = sorted(zip(grid, self.screen(prefix, base, grid)), key=lambda e: (e[1], natural(e[0])), reverse=True)
        best = [p for p, (won, removed) in ranked if won or removed > floor][:16]
        if not best:
            return []
        cands = list(zip(best, self.score_many([prefix + [p] for p in best])))
        cands.sort(key=lambda e: (e[1].key(), natural(e[0])), reverse=True)
        # Local refinement around the best pull: small turns and length changes.
        top_pull, top = cands[0]
        near = neighbours(self.probe, top_pull)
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


def verify(game, level, throws, spare=0):
    """True when `throws` wins `level` in every shifted replay a kept sequence must win, leaving
    at least `spare` of its balls."""
    s = Solver(game, level, lambda *_: None)
    if len(throws) > s.balls - spare:
        return False
    return s.score_many([throws], FINAL_PATTERNS)[0].all_won


def parse_throws(text):
    return [tuple(float(v) for v in t.split(",")) for t in text.split(";")]


def load(path):
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return json.load(f)


def store(key, throws, path=None):
    """Writes one level's entry into a solutions file (re-read first, so that solvers
    working on other levels at the same time keep theirs); None removes the entry."""
    path = path or solutions_path()
    stored = load(path)
    if throws is None:
        stored.pop(key, None)
    else:
        stored[key] = throws
    ordered = {k: stored[k] for k in sorted(stored, key=int)}
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        json.dump(ordered, f, indent=1)
        f.write("\n")
    os.replace(tmp, path)


def find_binary(given):
    """The headless game binary to run: `given`, else the build folder's."""
    binary = given
    if not binary:
        for cand in ("build/tarnwick", "build-levels/tarnwick"):
            if os.path.exists(os.path.join(ROOT, cand)):
                binary = os.path.join(ROOT, cand)
                break
    if not binary or not os.path.exists(binary):
        raise SystemExit("solver: no game binary; build it or pass --binary")
    return os.path.abspath(binary)


def parse_shape(text):
    w, _, h = text.partition("x")
    shape = (int(w), int(h))
    if shape not in SHAPES:
        raise SystemExit(f"solver: shape {text} is not one of " + ", ".join(f"{a}x{b}" for a, b in SHAPES))
    return shape


def use_assets(folder):
    """Solve the levels of a working copy of the assets folder instead of the repo's."""
    global ASSETS
    ASSETS = os.path.abspath(folder)
    EXTRA_ARGS[:] = ["--set", "assets_dir=" + ASSETS]


def parse_levels(text):
    out = set()
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            out.update(range(int(a), int(b) + 1))
        elif part:
            out.add(int(part))
    return sorted(n for n in out if 1 <= n <= LEVELS)


def main():
    global SHAPE
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--levels", default="1-36", help="levels to solve, e.g. 1-4,9 (default all)")
    ap.add_argument("--shape", default="all",
                    help="window shape WxH to prove the levels at, or 'all' (540x960, 600x1000, 1080x2340, 960x540)")
    ap.add_argument("--binary", default=None, help="game binary (default build/tarnwick, then build-levels/tarnwick)")
    ap.add_argument("--jobs", type=int, default=6, help="game processes at a time (default 6)")
    ap.add_argument("--keep", action="store_true", help="keep a stored solution that still verifies")
    ap.add_argument("--verify-only", action="store_true", help="only check the stored solutions")
    ap.add_argument("--patterns", type=int, default=6, help="shifted replays scored per candidate while searching")
    ap.add_argument("--assets", default=None, help="solve the levels of this copy of the assets folder instead")
    ap.add_argument("--spare", type=int, default=0,
                    help="leave at least this many of a level's balls unthrown (a found sequence, and a kept one)")
    args = ap.parse_args()
    if args.assets:
        use_assets(args.assets)
    shapes = SHAPES if args.shape == "all" else [parse_shape(args.shape)]
    game = Game(find_binary(args.binary), args.jobs)
    log = lambda text: print(text, flush=True)
    failed = []
    for shape in shapes:
        SHAPE = shape
        tag = f"{shape[0]}x{shape[1]}"
        stored = load(solutions_path())
        reference = load(solutions_path(SHAPES[0]))
        for level in parse_levels(args.levels):
            key = str(level)
            if (args.keep or args.verify_only) and key in stored:
                ok = verify(game, level, parse_throws(stored[key]), args.spare)
                log(f"{tag} level {level}: stored {stored[key]} {'still wins' if ok else 'FAILS'}")
                if ok or args.verify_only:
                    if not ok:
                        failed.append((tag, level))
                    continue
            # Another shape first tries the reference throws: most levels need no others.
            if shape != SHAPES[0] and key in reference and verify(game, level, parse_throws(reference[key]),
                                                                  args.spare):
                log(f"{tag} level {level}: the 540x960 throws {reference[key]} win here too")
                store(key, reference[key])
                continue
            solver = Solver(game, level, log, args.patterns, spare=args.spare)
            seq = solver.solve()
            if seq is None:
                log(f"{tag} level {level}: NO robust solution within {solver.throws} of {solver.balls} balls")
                failed.append((tag, level))
                store(key, None)
            else:
                log(f"{tag} level {level}: {fmt(seq)} ({len(seq)} of {solver.balls} balls)")
                store(key, fmt(seq))
    log(f"{game.runs} game runs; unsolved: {failed or 'none'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
