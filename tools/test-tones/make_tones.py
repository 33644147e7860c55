#!/usr/bin/env python3
"""Writes the test tones and the test music into resources/tones/ (run from the repository root).

The tones ("500.wav" ... "12000.wav") are what the speaker tests play: 1.0 s each, mono, 16-bit,
44100 Hz, the fundamental at -6 dBFS with a 2nd harmonic at 1 % and a 3rd at 0.5 % of its
amplitude, as a real speaker adds them (harmonics above half the sample rate are left out), and
10 ms fades so they start and end without a click. "music_play_test.wav" is a short melody for the
music playback test. The output is committed; run this again only to change the sounds.
"""
import math
import os
import struct
import wave

RATE = 44100
TONES = [500, 1000, 2000, 5000, 8000, 12000]
AMPLITUDE = 10 ** (-6 / 20)  # peak of the fundamental, full scale 1.0
HARMONICS = [(2, 0.01), (3, 0.005)]
SECONDS = 1.0
FADE = 0.010


def envelope(i, count):
    fade = int(FADE * RATE)
    if i < fade:
        return i / fade
    if i >= count - fade:
        return (count - 1 - i) / fade
    return 1.0


def tone(hz, seconds, amplitude, harmonics):
    count = int(seconds * RATE)
    out = []
    for i in range(count):
        t = i / RATE
        v = math.sin(2 * math.pi * hz * t)
        for k, level in harmonics:
            if hz * k < RATE / 2:
                v += level * math.sin(2 * math.pi * hz * k * t)
        out.append(amplitude * v * envelope(i, count))
    return out


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32768, min(32767, round(s * 32767)))) for s in samples))


def melody():
    # A plain tune with a soft second voice: notes as (semitones above A4, beats).
    notes = [(3, 1), (7, 1), (10, 1), (15, 2), (14, 1), (10, 1), (12, 2), (7, 1), (10, 1), (8, 1), (3, 3)]
    beat = 0.3
    out = []
    for semitone, beats in notes:
        hz = 440.0 * 2 ** (semitone / 12)
        out += tone(hz, beats * beat, 0.3, [(2, 0.3), (3, 0.15)])
    return out


def main():
    folder = os.path.join("resources", "tones")
    os.makedirs(folder, exist_ok=True)
    for hz in TONES:
        write(os.path.join(folder, "%d.wav" % hz), tone(hz, SECONDS, AMPLITUDE, HARMONICS))
    write(os.path.join(folder, "music_play_test.wav"), melody())


if __name__ == "__main__":
    main()
