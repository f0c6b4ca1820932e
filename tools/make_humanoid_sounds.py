#!/usr/bin/env python3
"""Writes the character sounds (footsteps by floor, water splash, swim stroke) as small WAV files.

Each clip is shaped noise: a seeded noise source, one-pole and resonant filters, and an
attack/decay envelope, written as 16-bit mono at 22.05 kHz under
assets/Resources/Audio/Humanoid/. Runs on the standard library alone; the same seed gives the
same files, so they can be regenerated and diffed.

    python3 tools/make_humanoid_sounds.py [--out DIR]
"""
import argparse
import math
import os
import random
import struct
import wave

RATE = 22050
MAX_BYTES = 40 * 1024
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUT = os.path.join(ROOT, "assets", "Resources", "Audio", "Humanoid")


def noise(rng, n):
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


def lowpass(xs, cutoff):
    a = 1.0 - math.exp(-2.0 * math.pi * cutoff / RATE)
    y, out = 0.0, []
    for x in xs:
        y += a * (x - y)
        out.append(y)
    return out


def highpass(xs, cutoff):
    low = lowpass(xs, cutoff)
    return [x - l for x, l in zip(xs, low)]


def resonator(xs, freq, q):
    """Two-pole band-pass: rings at `freq` for about q / freq seconds."""
    w = 2.0 * math.pi * freq / RATE
    r = math.exp(-w / (2.0 * q))
    b1, b2 = 2.0 * r * math.cos(w), -r * r
    y1 = y2 = 0.0
    out = []
    for x in xs:
        y = (1.0 - r) * x + b1 * y1 + b2 * y2
        out.append(y)
        y2, y1 = y1, y
    return out


def envelope(n, attack, decay):
    """Linear rise over `attack` seconds, then an exponential fall with time constant `decay`."""
    a = max(1, int(attack * RATE))
    out = []
    for i in range(n):
        if i < a:
            out.append(i / a)
        else:
            out.append(math.exp(-(i - a) / (decay * RATE)))
    return out


def mix(*parts):
    n = max(len(p) for p in parts)
    return [sum(p[i] for p in parts if i < len(p)) for i in range(n)]


def scale(xs, gain):
    return [x * gain for x in xs]


def shaped(xs, env):
    return [x * e for x, e in zip(xs, env)]


def normalise(xs, peak=0.8):
    top = max(abs(x) for x in xs) or 1.0
    # A short fade at the end, so no clip stops on a click.
    tail = min(len(xs), int(0.01 * RATE))
    out = [x * peak / top for x in xs]
    for i in range(tail):
        out[len(out) - 1 - i] *= i / tail
    return out


def footstep_concrete(rng):
    n = int(0.16 * RATE)
    hit = shaped(highpass(noise(rng, n), 900), envelope(n, 0.002, 0.025))
    body = shaped(resonator(noise(rng, n), 320, 3), envelope(n, 0.001, 0.03))
    return mix(hit, scale(body, 4))


def footstep_metal(rng):
    n = int(0.42 * RATE)
    src = shaped(noise(rng, n), envelope(n, 0.001, 0.006))
    rings = [scale(resonator(src, f, q), g) for f, q, g in
             ((610, 60, 1.0), (1370, 80, 0.7), (2290, 90, 0.45), (3410, 70, 0.3))]
    click = shaped(highpass(noise(rng, n), 2000), envelope(n, 0.001, 0.01))
    return mix(scale(mix(*rings), 20), scale(click, 0.5))


def footstep_grass(rng):
    n = int(0.24 * RATE)
    rustle = [x * (0.6 + 0.4 * rng.random()) for x in highpass(noise(rng, n), 1800)]
    return shaped(lowpass(rustle, 5000), envelope(n, 0.03, 0.05))


def footstep_dirt(rng):
    n = int(0.2 * RATE)
    crunch = [x if rng.random() < 0.35 else x * 0.2 for x in noise(rng, n)]
    thud = shaped(lowpass(noise(rng, n), 250), envelope(n, 0.003, 0.03))
    return mix(shaped(lowpass(crunch, 2500), envelope(n, 0.01, 0.045)), scale(thud, 3))


def footstep_wood(rng):
    n = int(0.22 * RATE)
    knock = shaped(resonator(noise(rng, n), 190, 8), envelope(n, 0.001, 0.04))
    board = shaped(resonator(noise(rng, n), 720, 6), envelope(n, 0.001, 0.02))
    return mix(scale(knock, 6), scale(board, 3))


def footstep_water(rng):
    n = int(0.3 * RATE)
    slosh = lowpass(noise(rng, n), 1400)
    bubbles = [0.0] * n
    for _ in range(6):  # a few short bubbles rising in pitch
        start = rng.randrange(0, n // 2)
        f0 = rng.uniform(400, 900)
        for i in range(int(0.04 * RATE)):
            if start + i >= n:
                break
            t = i / RATE
            f = f0 * (1 + 8 * t)
            bubbles[start + i] += math.sin(2 * math.pi * f * t) * math.exp(-t / 0.012)
    return mix(shaped(slosh, envelope(n, 0.015, 0.07)), scale(bubbles, 0.15))


def splash(rng):
    n = int(0.8 * RATE)
    src = noise(rng, n)
    burst = shaped(highpass(src, 600), envelope(n, 0.004, 0.12))
    # The body of the splash falls in pitch: a low-pass whose cutoff closes over the clip.
    tail, y = [], 0.0
    for i, x in enumerate(src):
        cutoff = 4000 * math.exp(-i / (0.25 * RATE)) + 300
        a = 1.0 - math.exp(-2.0 * math.pi * cutoff / RATE)
        y += a * (x - y)
        tail.append(y)
    tail = shaped(tail, envelope(n, 0.01, 0.22))
    return mix(burst, scale(tail, 2))


def swim_stroke(rng):
    n = int(0.7 * RATE)
    src = lowpass(highpass(noise(rng, n), 250), 2200)
    # A swell and a fall: the arm goes in, pulls, and comes out.
    env = [math.sin(math.pi * i / n) ** 2 for i in range(n)]
    swirl = [x * (0.7 + 0.3 * math.sin(2 * math.pi * 7 * i / RATE)) for i, x in enumerate(src)]
    return shaped(swirl, env)


CLIPS = {
    "FootstepConcrete": footstep_concrete,
    "FootstepMetal": footstep_metal,
    "FootstepGrass": footstep_grass,
    "FootstepDirt": footstep_dirt,
    "FootstepWood": footstep_wood,
    "FootstepWater": footstep_water,
    "Splash": splash,
    "SwimStroke": swim_stroke,
}


def write(path, samples):
    frames = b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)
    size = os.path.getsize(path)
    if size > MAX_BYTES:
        raise SystemExit(f"{path}: {size} bytes, over the {MAX_BYTES} limit")
    return size


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=DEFAULT_OUT, help="folder for the WAV files")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for index, (name, make) in enumerate(CLIPS.items()):
        rng = random.Random(7919 + index)  # one seed per clip: editing one leaves the others
        path = os.path.join(args.out, name + ".wav")
        size = write(path, normalise(make(rng)))
        print(f"{path}: {size} bytes")


if __name__ == "__main__":
    main()
