"""Properties of the shipped sounds that a player would hear when they are wrong."""

import os
import struct
import sys
import unittest
import wave

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import make_audio  # noqa: E402

AUDIO = os.path.join(ROOT, "assets", "audio")
FULL_SCALE = 32767


def read(name):
    with wave.open(os.path.join(AUDIO, name)) as w:
        params = (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getcomptype())
        n = w.getnframes()
        return params, struct.unpack("<%dh" % n, w.readframes(n))


class ShippedSounds(unittest.TestCase):
    def test_every_sound_is_16_bit_mono_pcm_at_44100_hz_without_clipping(self):
        for name in ["music.wav", "whoosh.wav", "hit.wav", "solved.wav", "failed.wav"]:
            params, samples = read(name)
            self.assertEqual(params, (1, 2, 44100, "NONE"), name)
            self.assertLess(max(abs(s) for s in samples), FULL_SCALE * 0.9, name)
            self.assertGreater(max(abs(s) for s in samples), FULL_SCALE * 0.3, name)

    def test_music_loops_over_whole_bars_without_a_click(self):
        _, samples = read("music.wav")
        self.assertGreaterEqual(len(samples), 20 * 44100)
        self.assertEqual(len(samples) % make_audio.BAR_SAMPLES, 0)
        steps = [abs(samples[i + 1] - samples[i]) for i in range(len(samples) - 1)]
        mean_step = sum(steps) / len(steps)
        # Across the seam the wave moves like anywhere else, not by a jump.
        self.assertLess(abs(samples[0] - samples[-1]), 3 * mean_step)
        self.assertLess(abs(samples[1] - 2 * samples[0] + samples[-1]), 3 * mean_step)

    def test_effects_are_short_and_start_and_end_in_silence(self):
        for name, longest in [("whoosh.wav", 1.0), ("hit.wav", 0.3), ("solved.wav", 2.5),
                              ("failed.wav", 1.5)]:
            _, samples = read(name)
            self.assertLess(len(samples), longest * 44100, name)
            for edge in (samples[:3], samples[-3:]):
                self.assertLess(max(abs(s) for s in edge), 64, name)


if __name__ == "__main__":
    unittest.main()
