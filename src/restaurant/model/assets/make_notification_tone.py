#!/usr/bin/env python3
"""Makes notification.mp3, the new-order chime: two soft bell notes, synthesised.

Run by hand when the tone should change (needs `lame`); the result is committed.
    python3 make_notification_tone.py
"""
import math
import struct
import subprocess
import tempfile
import wave
from pathlib import Path

RATE = 22050
NOTES = [(0.00, 880.0), (0.16, 1318.5)]  # start (s), frequency (Hz): A5 then E6
LENGTH = 0.9


def sample(t: float) -> float:
    v = 0.0
    for start, freq in NOTES:
        dt = t - start
        if dt < 0:
            continue
        attack = min(1.0, dt / 0.005)
        decay = math.exp(-dt * 6.0)
        v += attack * decay * (math.sin(2 * math.pi * freq * dt) + 0.3 * math.sin(2 * math.pi * 2 * freq * dt))
    return 0.45 * v


def main() -> None:
    out = Path(__file__).with_name("notification.mp3")
    frames = b"".join(
        struct.pack("<h", max(-32767, min(32767, int(sample(i / RATE) * 32767)))) for i in range(int(LENGTH * RATE))
    )
    with tempfile.TemporaryDirectory() as tmp:
        wav = Path(tmp) / "tone.wav"
        with wave.open(str(wav), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(frames)
        subprocess.run(["lame", "--quiet", "-m", "m", "-b", "48", str(wav), str(out)], check=True)
    print(out, out.stat().st_size, "bytes")


if __name__ == "__main__":
    main()
