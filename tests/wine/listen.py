#!/usr/bin/env python3
"""Listens to what the sound sink played while play_host played one file, and checks it against the
host's timeline (its "event MS NAME" lines, in milliseconds after PlayFileRm).

Usage: listen.py RECORDING.raw HOST.log NAME SCENARIO FREQUENCY...
  RECORDING  signed 16-bit little-endian stereo at 48000 Hz, recorded from the sink's monitor. The
             sound ends where the host's "end" event is (the engine stops the graph there): that
             lines the timeline up with the recording, whenever the recorder started
  volume F       F Hz on both channels, then 3.0 dB lower after the host's "volume50"
  tracks F0 F1   F0 Hz (track 0), F1 Hz after "track1", F0 again after "track0"
  tracks any A B track 0 is either tone, track 1 the other
  sides L R      L Hz left and R Hz right, both L after "left", both R after "right"
Prints one "ok" or "FAIL" line per check; exits 1 when any failed.
"""
import array
import math
import sys

RATE = 48000
CANDIDATES = (440, 660, 880, 1000, 1320)
# A change is heard within this: the margins keep every window inside one steady part.
SETTLE_MS = 250


def read_channels(path):
    samples = array.array("h")
    with open(path, "rb") as raw:
        samples.frombytes(raw.read())
    if sys.byteorder != "little":
        samples.byteswap()
    return samples[0::2], samples[1::2]


def rms(block):
    return math.sqrt(sum(x * x for x in block) / len(block)) if block else 0.0


def goertzel(block, frequency):
    coefficient = 2 * math.cos(2 * math.pi * frequency / RATE)
    s1 = s2 = 0.0
    for x in block:
        s1, s2 = x + coefficient * s1 - s2, s1
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2


def dominant(block):
    return max(CANDIDATES, key=lambda f: goertzel(block, f))


def decibels(block):
    """The level of the sound in `block`, leaving out its silent 10 ms pieces (playback may start a
    little late)."""
    step = RATE // 100
    sounding = [x for begin in range(0, len(block) - step + 1, step)
                if rms(piece := block[begin:begin + step]) > 300 for x in piece]
    level = rms(sounding)
    return 20 * math.log10(level) if level > 0 else -200.0


class Listener:
    def __init__(self, name, recording, log):
        self.name = name
        self.left, self.right = read_channels(recording)
        self.events = {}
        with open(log, encoding="utf-8", errors="replace") as lines:
            for line in lines:
                parts = line.split()
                if len(parts) == 3 and parts[0] == "event":
                    self.events[parts[2]] = int(parts[1])
        self.start = None
        end = self.sound_end()
        if end is not None and "end" in self.events:
            self.start = end - self.events["end"] * RATE // 1000
        self.failed = 0

    def sound_end(self):
        """Where the last 10 ms block that is clearly not silence ends."""
        step = RATE // 100
        for begin in range(len(self.left) - step, 0, -step):
            if max(rms(self.left[begin:begin + step]), rms(self.right[begin:begin + step])) > 300:
                return begin + step
        return None

    def check(self, ok, what, detail):
        print(("ok   " if ok else "FAIL ") + f"{self.name}: {what}" + ("" if ok else f": {detail}"))
        self.failed += 0 if ok else 1

    def window(self, after, before):
        """Both channels between the events `after` and `before` (names), inside the settling margins."""
        begin = self.events[after] + SETTLE_MS
        end = self.events[before] - SETTLE_MS // 2
        first = self.start + begin * RATE // 1000
        last = self.start + end * RATE // 1000
        return self.left[first:last], self.right[first:last]

    def hears(self, after, before, left_hz, right_hz, what):
        left, right = self.window(after, before)
        if len(left) < RATE // 10:
            self.check(False, what, f"the recording holds no sound between {after} and {before}")
            return None
        heard = (dominant(left), dominant(right))
        self.check(heard == (left_hz, right_hz), what,
                   f"heard {heard[0]} Hz left and {heard[1]} Hz right, expected {left_hz} and {right_hz}")
        return left, right

    def tone(self, after, before):
        left, right = self.window(after, before)
        return dominant(left) if len(left) >= RATE // 10 else None


def main(argv):
    if len(argv) < 6:
        print(__doc__, file=sys.stderr)
        return 2
    recording, log, name, scenario = argv[1:5]
    frequencies = argv[5:]
    listener = Listener(name, recording, log)
    if listener.start is None or listener.start < 0:
        listener.check(False, "the sink played the file", "the recording holds no sound, or less than the host played")
        return 1
    events = listener.events
    needed = {"volume": ["play", "volume50", "end"], "tracks": ["play", "track1", "track0", "end"],
              "sides": ["play", "left", "right", "end"]}[scenario]
    missing = [event for event in needed if event not in events]
    if missing:
        listener.check(False, "the host's timeline", f"no event {', '.join(missing)} in {log}")
        return 1

    if scenario == "volume":
        (f,) = [int(f) for f in frequencies]
        loud = listener.hears("play", "volume50", f, f, f"{f} Hz is heard on both channels")
        soft = listener.hears("volume50", "end", f, f, f"{f} Hz is still heard after SetVolumeRm(50)")
        if loud and soft:
            drop = (decibels(loud[0]) + decibels(loud[1]) - decibels(soft[0]) - decibels(soft[1])) / 2
            listener.check(abs(drop - 3.0) <= 0.5, "SetVolumeRm(50) lowers the sound by 3.0 dB",
                           f"it fell by {drop:.2f} dB")
    elif scenario == "tracks":
        if frequencies[0] == "any":
            # Which tone is track 0 is the splitter's to decide; track 1 is then the other one.
            tones = [int(f) for f in frequencies[1:]]
            heard = listener.tone("play", "track1")
            first = heard if heard in tones else tones[0]
            second = next(f for f in tones if f != first)
        else:
            first, second = [int(f) for f in frequencies]
        listener.hears("play", "track1", first, first, f"track 0 is heard: {first} Hz")
        listener.hears("track1", "track0", second, second, f"SelectAudioChannelRm(1) gives track 1: {second} Hz")
        listener.hears("track0", "end", first, first, f"SelectAudioChannelRm(0) gives track 0 again: {first} Hz")
    elif scenario == "sides":
        left, right = [int(f) for f in frequencies]
        listener.hears("play", "left", left, right, f"both channels as they are: {left} Hz left, {right} Hz right")
        listener.hears("left", "right", left, left, f"channel code 1: the left channel ({left} Hz) on both")
        listener.hears("right", "end", right, right, f"channel code 2: the right channel ({right} Hz) on both")
    return 1 if listener.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
