"""Writes the game's sounds into assets/audio/ (or a given folder): 16-bit PCM, 44100 Hz, mono.

The music is rendered into a circular buffer one whole number of bars long: every note's tail
that runs past the end is added at the start, so the loop point is continuous.
"""

import math
import os
import random
import struct
import sys
import wave

OUT_DIR = os.path.join(os.path.dirname(__file__), "..", "assets", "audio")

RATE = 44100
TAU = 2.0 * math.pi

TEMPO_BPM = 80
BEATS_PER_BAR = 4
BAR_SAMPLES = RATE * 60 * BEATS_PER_BAR // TEMPO_BPM
MUSIC_BARS = 8
MUSIC_PEAK = 0.5
EFFECT_PEAK = 0.7
HIT_PEAK = 0.45

# One chord a bar (MIDI note numbers, low to high); the last bar leads back to the first.
PROGRESSION = [
    (57, 60, 64, 67),  # A minor 7
    (53, 57, 60, 64),  # F major 7
    (48, 55, 59, 64),  # C major 7
    (55, 59, 62, 64),  # G add 6
    (57, 60, 64, 67),
    (53, 57, 60, 64),
    (50, 57, 60, 65),  # D minor 7
    (52, 56, 59, 64),  # E major
]
ARPEGGIO_ORDER = [0, 1, 2, 3, 2, 1, 2, 3]


def frequency(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def envelope(t, attack, release_start, release):
    """Rises over attack, holds, then falls to zero over release from release_start."""
    if t < attack:
        return math.sin(0.5 * math.pi * t / attack) ** 2
    if t < release_start:
        return 1.0
    return max(0.0, math.cos(0.5 * math.pi * min(1.0, (t - release_start) / release))) ** 2


def add_tone(buffer, start, duration, partials, amplitude, shape, wrap):
    """Adds a sum of sines (frequency, relative level, decay time or None) with an amplitude
    shape(t); indices wrap around the buffer when wrap is set."""
    n = len(buffer)
    for i in range(int(duration * RATE)):
        t = i / RATE
        a = amplitude * shape(t)
        if a == 0.0:
            continue
        v = 0.0
        for f, level, decay in partials:
            g = level if decay is None else level * math.exp(-t / decay)
            v += g * math.sin(TAU * f * t)
        j = start + i
        if wrap:
            buffer[j % n] += a * v
        elif j < n:
            buffer[j] += a * v


def music():
    n = BAR_SAMPLES * MUSIC_BARS
    bar = BAR_SAMPLES / RATE
    eighth = bar / 8
    buffer = [0.0] * n
    for b, chord in enumerate(PROGRESSION):
        start = b * BAR_SAMPLES
        # Pad: detuned pairs, slow swell, released into the next bar.
        for note in chord[1:]:
            f = frequency(note)
            partials = [(f * 0.9985, 0.5, None), (f * 1.0015, 0.5, None), (f * 2.0, 0.08, None)]
            add_tone(buffer, start, bar + 1.2, partials, 0.10,
                     lambda t: envelope(t, 0.9, bar - 0.2, 1.4), True)
        # Bass: the root an octave down on the downbeat.
        f = frequency(chord[0] - 12)
        add_tone(buffer, start, bar, [(f, 1.0, None), (2 * f, 0.25, 0.6)], 0.22,
                 lambda t: envelope(t, 0.02, 0.3, bar - 0.35), True)
        # Arpeggio: soft plucks over the chord an octave up.
        for k, which in enumerate(ARPEGGIO_ORDER):
            f = frequency(chord[which] + 12)
            partials = [(f, 1.0, 0.9), (2 * f, 0.25, 0.3), (3 * f, 0.06, 0.15)]
            add_tone(buffer, start + int(k * eighth * RATE), 1.6, partials, 0.09,
                     lambda t: envelope(t, 0.006, 1.2, 0.4), True)
    # Echoes of everything at a dotted eighth, read circularly so the seam stays continuous.
    delay = int(eighth * 1.5 * RATE)
    dry = list(buffer)
    for i in range(n):
        buffer[i] += 0.28 * dry[(i - delay) % n] + 0.12 * dry[(i - 2 * delay) % n]
    return buffer


def whoosh():
    duration = 0.45
    rnd = random.Random(7)
    out = []
    low = band = soft = 0.0
    for i in range(int(duration * RATE)):
        t = i / duration / RATE
        soft += 0.35 * (rnd.uniform(-1.0, 1.0) - soft)
        # State-variable band-pass whose centre sweeps up and back down.
        centre = 350.0 + 2200.0 * math.sin(math.pi * t) ** 2
        f = 2.0 * math.sin(math.pi * centre / RATE)
        q = 0.5
        high = soft - low - q * band
        band += f * high
        low += f * band
        out.append(band * math.sin(math.pi * t) ** 1.5)
    return out


def hit():
    duration = 0.2
    rnd = random.Random(11)
    out = []
    phase = 0.0
    smoothed = 0.0
    for i in range(int(duration * RATE)):
        t = i / RATE
        pitch = 70.0 + 80.0 * math.exp(-t / 0.03)
        phase += TAU * pitch / RATE
        body = math.sin(phase) * math.exp(-t / 0.05)
        smoothed += 0.15 * (rnd.uniform(-1.0, 1.0) - smoothed)
        click = smoothed * math.exp(-t / 0.006)
        out.append((body + 0.6 * click) * envelope(t, 0.002, duration - 0.03, 0.03))
    return out


def solved():
    duration = 1.8
    buffer = [0.0] * int(duration * RATE)
    for k, note in enumerate((72, 76, 79, 84)):
        f = frequency(note)
        bell = [(f, 1.0, 0.7), (2.0 * f, 0.35, 0.35), (3.01 * f, 0.12, 0.2), (4.2 * f, 0.05, 0.1)]
        add_tone(buffer, int(k * 0.11 * RATE), duration - k * 0.11, bell, 0.3 + 0.05 * k,
                 lambda t, left=duration - k * 0.11: envelope(t, 0.004, left - 0.25, 0.25),
                 False)
    return buffer


def failed():
    duration = 1.0
    out = []
    phase = 0.0
    for i in range(int(duration * RATE)):
        t = i / RATE
        glide = min(1.0, t / 0.75)
        f = 330.0 * (196.0 / 330.0) ** (glide * glide * (3 - 2 * glide))
        phase += TAU * f / RATE
        # Few, quickly falling harmonics keep it muted.
        v = math.sin(phase) + 0.18 * math.sin(2 * phase) * math.exp(-t / 0.2)
        out.append(v * math.exp(-t / 0.5) * envelope(t, 0.02, duration - 0.2, 0.2))
    return out


def to_pcm(samples, peak):
    top = max(abs(s) for s in samples) or 1.0
    gain = peak * 32767.0 / top
    return b"".join(struct.pack("<h", int(round(s * gain))) for s in samples)


def write_wav(path, samples, peak):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(to_pcm(samples, peak))


SOUNDS = [
    ("music.wav", music, MUSIC_PEAK),
    ("whoosh.wav", whoosh, EFFECT_PEAK),
    ("hit.wav", hit, HIT_PEAK),
    ("solved.wav", solved, EFFECT_PEAK),
    ("failed.wav", failed, EFFECT_PEAK),
]


def write_all(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name, make, peak in SOUNDS:
        write_wav(os.path.join(out_dir, name), make(), peak)


if __name__ == "__main__":
    write_all(sys.argv[1] if len(sys.argv) > 1 else OUT_DIR)
