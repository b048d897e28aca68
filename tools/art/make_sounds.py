#!/usr/bin/env python3
# Synthesises every Tarnwick sound effect and the looping background tune as 16-bit mono 22050 Hz WAV files under assets/sounds/.
#
# Everything is built from sines, a few harmonics and filtered noise from a seeded
# generator, so running the tool twice writes identical files. Effects peak a little
# under full scale with short fades at both ends; the tune is mixed into a circular
# buffer (note tails wrap round to the start) so it loops without a seam, and it is
# normalised to a peak of -12 dBFS to sit quietly under the effects.
#
# Usage: python3 tools/art/make_sounds.py   (writes into the repository it lives in)

import array
import math
import os
import random
import wave

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SOUNDS = os.path.join(ROOT, "assets", "sounds")
SR = 22050
TAU = 2.0 * math.pi

rng = random.Random(20240611)


# ----------------------------------------------------------------------------- building blocks

def silence(seconds):
    return [0.0] * int(round(seconds * SR))


def noise(n):
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


def lowpass(x, cutoff):
    """One-pole low-pass; cutoff in Hz, either a number or a per-sample list."""
    y, out = 0.0, []
    fixed = not isinstance(cutoff, list)
    a = 1.0 - math.exp(-TAU * cutoff / SR) if fixed else 0.0
    for i, v in enumerate(x):
        if not fixed:
            a = 1.0 - math.exp(-TAU * cutoff[i] / SR)
        y += a * (v - y)
        out.append(y)
    return out


def highpass(x, cutoff):
    return [v - l for v, l in zip(x, lowpass(x, cutoff))]


def bandpass(x, centre, q=4.0):
    """Chamberlin state-variable band-pass; centre in Hz (number or per-sample list)."""
    low = band = 0.0
    damp = 1.0 / q
    fixed = not isinstance(centre, list)
    f = 2.0 * math.sin(math.pi * min(centre, SR / 6) / SR) if fixed else 0.0
    out = []
    for i, v in enumerate(x):
        if not fixed:
            f = 2.0 * math.sin(math.pi * min(centre[i], SR / 6) / SR)
        low += f * band
        high = v - low - damp * band
        band += f * high
        out.append(band)
    return out


def env_exp(n, decay, attack=0.002):
    """Fast linear attack then exponential decay; decay is the time constant in seconds."""
    na = max(1, int(attack * SR))
    return [(i / na if i < na else 1.0) * math.exp(-(i / SR) / decay) for i in range(n)]


def tone(n, freq, partials=((1, 1.0),), phase=0.0):
    """Sum of harmonics; freq in Hz (number or per-sample list); partials are (ratio, gain)."""
    out = [0.0] * n
    for ratio, gain in partials:
        ph = phase
        for i in range(n):
            f = freq[i] if isinstance(freq, list) else freq
            ph += TAU * f * ratio / SR
            out[i] += gain * math.sin(ph)
    return out


def glide(n, f0, f1, curve=1.0):
    """Exponential frequency sweep from f0 to f1 Hz over n samples."""
    return [f0 * (f1 / f0) ** ((i / max(1, n - 1)) ** curve) for i in range(n)]


def mul(a, b):
    return [x * y for x, y in zip(a, b)]


def add_into(dst, src, at=0, gain=1.0):
    for i, v in enumerate(src):
        j = at + i
        if 0 <= j < len(dst):
            dst[j] += v * gain


def fade(x, fin=0.002, fout=0.015):
    n = len(x)
    a, b = max(1, int(fin * SR)), max(1, int(fout * SR))
    out = list(x)
    for i in range(min(a, n)):
        out[i] *= i / a
    for i in range(min(b, n)):
        out[n - 1 - i] *= i / b
    return out


def normalise(x, peak):
    m = max(abs(v) for v in x) or 1.0
    return [v * peak / m for v in x]


def soft_clip(x, drive=1.5):
    k = math.tanh(drive)
    return [math.tanh(v * drive) / k for v in x]


def write(name, x):
    os.makedirs(SOUNDS, exist_ok=True)
    data = array.array("h", (int(round(max(-1.0, min(1.0, v)) * 32767)) for v in x))
    if data.itemsize != 2:
        raise SystemExit("need a 16-bit array type")
    if array.array("h", [1]).tobytes() != b"\x01\x00":
        data.byteswap()
    with wave.open(os.path.join(SOUNDS, name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(data.tobytes())
    peak = max(abs(v) for v in x)
    print("%-14s %5.2f s  peak %6.1f dBFS" % (name, len(x) / SR, 20 * math.log10(peak) if peak else -999))


def length(seconds):
    return int(round(seconds * SR))


# ----------------------------------------------------------------------------- effects

def make_throw():
    n = length(0.35)
    # the rubber band: a plucked low string whose pitch sags as it relaxes, with a little wobble
    f = [v * (1.0 + 0.02 * math.sin(TAU * 19 * i / SR)) for i, v in enumerate(glide(n, 300, 140, 0.6))]
    twang = mul(tone(n, f, ((1, 1.0), (2, 0.5), (3, 0.25), (4, 0.12), (5, 0.05))), env_exp(n, 0.08, 0.001))
    # the air: band-passed noise sweeping downward, swelling and dying away
    centre = glide(n, 1800, 500)
    swell = [math.sin(math.pi * min(1.0, i / (0.85 * n))) ** 2 for i in range(n)]
    whoosh = mul(lowpass(bandpass(noise(n), centre, 3.0), 2500), swell)
    whoosh = normalise(whoosh, 1.0)
    twang = normalise(twang, 1.0)
    out = [0.8 * a + 0.45 * b for a, b in zip(twang, whoosh)]
    write("throw.wav", fade(normalise(out, 0.8), 0.002, 0.03))


def make_hit():
    n = length(0.25)
    out = [0.0] * n
    # a small glass body: inharmonic partials, the high ones dying fastest
    for freq, gain, decay in ((2350, 1.0, 0.06), (3620, 0.6, 0.04), (5240, 0.35, 0.028), (6910, 0.2, 0.018),
                              (1180, 0.25, 0.035)):
        add_into(out, mul(tone(n, freq, phase=rng.uniform(0, TAU)), env_exp(n, decay, 0.0005)), gain=gain)
    tick = mul(highpass(noise(length(0.006)), 3000), env_exp(length(0.006), 0.002, 0.0002))
    add_into(out, tick, gain=0.5)
    write("hit.wav", fade(normalise(out, 0.7), 0.001, 0.03))


def make_break():
    n = length(0.6)
    # the crack: a bright noise burst
    burst = mul(highpass(noise(n), 2200), env_exp(n, 0.045, 0.001))
    out = [0.8 * v for v in burst]
    # low body of the impact
    add_into(out, mul(tone(length(0.12), glide(length(0.12), 300, 120)), env_exp(length(0.12), 0.03)), gain=0.4)
    # falling pieces: many short tinkles scattered over the first half second, thinning out
    for k in range(46):
        t = (rng.random() ** 1.8) * 0.45
        m = length(0.12)
        f = rng.uniform(2200, 7200)
        d = rng.uniform(0.012, 0.04)
        chip = mul(tone(m, f, ((1, 1.0), (1.47, 0.4)), phase=rng.uniform(0, TAU)), env_exp(m, d, 0.0003))
        add_into(out, chip, at=length(t), gain=rng.uniform(0.15, 0.45) * (1.0 - t * 1.2))
    # a little hiss of grit under the tinkles
    grit = mul(bandpass(noise(n), 5000, 1.2), [math.exp(-i / SR / 0.18) for i in range(n)])
    add_into(out, grit, gain=0.25)
    write("break.wav", fade(normalise(out, 0.8), 0.001, 0.05))


def make_bounce():
    n = length(0.25)
    body = mul(tone(n, glide(n, 140, 55, 0.5), ((1, 1.0), (2, 0.2))), env_exp(n, 0.06, 0.002))
    thump = mul(lowpass(noise(n), 600), env_exp(n, 0.015, 0.001))
    out = [0.9 * a + 0.8 * b for a, b in zip(body, thump)]
    write("bounce.wav", fade(normalise(out, 0.75), 0.002, 0.04))


def make_explosion():
    n = length(0.9)
    # rumble: noise through a low-pass that closes as the blast fades
    cutoff = glide(n, 2400, 120, 0.5)
    rumble = lowpass(lowpass(noise(n), cutoff), cutoff)
    shape = [(min(1.0, i / (0.004 * SR))) * math.exp(-(i / SR) / 0.28) for i in range(n)]
    out = mul(rumble, shape)
    out = normalise(out, 1.0)
    # sub thump
    add_into(out, mul(tone(n, glide(n, 70, 32, 0.7)), env_exp(n, 0.22, 0.003)), gain=0.7)
    # crackle: sparse clicks in the first half
    for _ in range(40):
        t = rng.uniform(0.02, 0.5)
        m = length(0.008)
        c = mul(highpass(noise(m), 1500), env_exp(m, 0.002, 0.0002))
        add_into(out, c, at=length(t), gain=rng.uniform(0.1, 0.3) * (1.0 - t))
    out = soft_clip(normalise(out, 1.0), 1.4)
    write("explosion.wav", fade(normalise(out, 0.85), 0.001, 0.12))


def make_click():
    n = length(0.08)
    out = mul(tone(n, glide(n, 1500, 1100), ((1, 1.0), (2, 0.2))), env_exp(n, 0.015, 0.0005))
    add_into(out, mul(highpass(noise(length(0.004)), 4000), env_exp(length(0.004), 0.001)), gain=0.3)
    write("click.wav", fade(normalise(out, 0.55), 0.0005, 0.01))


def make_back():
    n = length(0.12)
    half = n // 2
    out = [0.0] * n
    # two notes stepping down; the first is cut short with its own fade as the second begins
    for at, m, f in ((0, half, 880.0), (half, n - half, 622.0)):
        blip = mul(tone(m, f, ((1, 1.0), (3, 0.12), (5, 0.04))), env_exp(m, 0.035, 0.002))
        add_into(out, fade(blip, 0.002, 0.008), at=at)
    write("back.wav", fade(normalise(out, 0.5), 0.001, 0.015))


# ----------------------------------------------------------------------------- music

BPM = 120.0
BEAT = 60.0 / BPM
BARS = 12
LOOP = BARS * 4 * BEAT        # 24 seconds, exactly


def midi_hz(m):
    return 440.0 * 2.0 ** ((m - 69) / 12.0)


C3, D3, E3, F3, G3, A3, B3 = 48, 50, 52, 53, 55, 57, 59
C4, D4, E4, F4, G4, A4, B4 = 60, 62, 64, 65, 67, 69, 71
C5, D5, E5 = 72, 74, 76

# one chord per bar: C G Am F, three times round
CHORDS = [(C3, (C4, E4, G4)), (G3 - 12, (B3, D4, G4)), (A3 - 12, (A3, C4, E4)), (F3 - 12, (A3, C4, F4))] * 3

# (start beat, length in beats, note)
MELODY = [
    (0, 1, E4), (1, 1, G4), (2, 1.5, C5), (3.5, 0.5, B4),
    (4, 1, D5), (5, 1, B4), (6, 2, G4),
    (8, 1, A4), (9, 1, C5), (10, 1, E5), (11, 1, D5),
    (12, 1, C5), (13, 1, A4), (14, 1.5, F4), (15.5, 0.5, G4),
    (16, 0.5, E4), (16.5, 0.5, F4), (17, 1, G4), (18, 1, E4), (19, 1, C4),
    (20, 1, D4), (21, 1, G4), (22, 1.5, B4), (23.5, 0.5, A4),
    (24, 1.5, C5), (25.5, 0.5, B4), (26, 1, A4), (27, 1, E4),
    (28, 1, F4), (29, 1, A4), (30, 2, G4),
    (32, 1, G4), (33, 1, E5), (34, 1, D5), (35, 1, C5),
    (36, 1, B4), (37, 1, D5), (38, 2, G4),
    (40, 1, A4), (41, 0.5, B4), (41.5, 0.5, C5), (42, 1, E5), (43, 1, C5),
    (44, 1, A4), (45, 1, C5), (46, 2, G4),
]


def note_env(n, attack, decay, release_at):
    """Attack, exponential decay towards a low sustain, then a short release after release_at samples."""
    out = []
    na = max(1, int(attack * SR))
    rel = int(0.06 * SR)
    for i in range(n):
        a = i / na if i < na else 1.0
        e = a * (0.25 + 0.75 * math.exp(-(i / SR) / decay))
        if i > release_at:
            e *= max(0.0, 1.0 - (i - release_at) / rel)
        out.append(e)
    return out


def voice(freq, beats, partials, attack, decay, vibrato=0.0):
    dur = beats * BEAT
    n = int((dur + 0.08) * SR)
    out = [0.0] * n
    env = note_env(n, attack, decay, int(dur * SR * 0.92))
    for ratio, gain in partials:
        ph = rng.uniform(0, TAU)
        step = TAU * freq * ratio / SR
        for i in range(n):
            vib = 1.0 + vibrato * math.sin(TAU * 5.0 * i / SR) * min(1.0, i / (0.25 * SR))
            ph += step * vib
            out[i] += gain * math.sin(ph)
    return [v * e for v, e in zip(out, env)]


def mix_loop(buf, src, start_s, gain):
    """Mix src into the circular loop buffer so tails wrap round to the beginning."""
    n = len(buf)
    at = int(round(start_s * SR))
    for i, v in enumerate(src):
        buf[(at + i) % n] += v * gain


def loop_lowpass(x, cutoff):
    """Low-pass a loop without a seam: filter two laps and keep the second, whose start
    carries the filter state left at the end of the first."""
    return lowpass(x + x, cutoff)[len(x):]


def make_music():
    n = int(round(LOOP * SR))
    lead = [0.0] * n
    bass = [0.0] * n
    pad = [0.0] * n
    drums = [0.0] * n

    for start, beats, note in MELODY:
        v = voice(midi_hz(note), beats, ((1, 1.0), (2, 0.28), (3, 0.1), (4, 0.04)), 0.012, 0.35, vibrato=0.004)
        mix_loop(lead, v, start * BEAT, 1.0)

    for bar, (root, chord) in enumerate(CHORDS):
        b0 = bar * 4
        for beat, beats, note in ((0, 0.9, root), (1, 0.45, root + 7), (2, 0.9, root),
                                  (3, 0.45, root + 12), (3.5, 0.45, root + 7)):
            v = voice(midi_hz(note), beats, ((1, 1.0), (2, 0.35), (3, 0.12)), 0.006, 0.18)
            mix_loop(bass, v, (b0 + beat) * BEAT, 1.0)
        # soft eighth-note arpeggio through the chord
        order = (0, 1, 2, 1, 0, 1, 2, 1)
        for k, idx in enumerate(order):
            v = voice(midi_hz(chord[idx]), 0.5, ((1, 1.0), (2, 0.15)), 0.004, 0.09)
            mix_loop(pad, v, (b0 + k * 0.5) * BEAT, 1.0)

    for beat in range(BARS * 4):
        t = beat * BEAT
        if beat % 2 == 0:
            m = length(0.18)
            kick = mul(tone(m, glide(m, 110, 45, 0.5)), env_exp(m, 0.05, 0.002))
            mix_loop(drums, kick, t, 0.9)
        else:
            m = length(0.12)
            snare = mul(bandpass(noise(m), 1800, 1.0), env_exp(m, 0.03, 0.001))
            mix_loop(drums, snare, t, 0.5)
        m = length(0.04)
        hat = mul(highpass(noise(m), 6000), env_exp(m, 0.01, 0.0005))
        mix_loop(drums, hat, t + BEAT / 2, 0.35)

    lead = loop_lowpass(lead, 4000)
    out = [0.34 * a + 0.42 * b + 0.16 * c + 0.22 * d for a, b, c, d in zip(lead, bass, pad, drums)]
    out = loop_lowpass(out, 6000)
    write("music.wav", normalise(out, 10 ** (-12.0 / 20.0)))


def main():
    make_throw()
    make_hit()
    make_break()
    make_bounce()
    make_explosion()
    make_click()
    make_back()
    make_music()


if __name__ == "__main__":
    main()
