#!/usr/bin/env python3
"""Kills redumiro-batch at random moments of real runs and counts what the kills left behind.

Not a test: a measurement. Usage: kill_leftovers.py PROGRAM [KILLS] [--without-unnamed-files LIB]
Makes a folder of photos with cjpeg, then KILLS times (200 unless given): gives every copy in
the output folder old content (so that half the writes replace a copy), starts PROGRAM on the
folder, sends SIGKILL after a random delay within one run's time, and counts hidden entries
(temporary files) and copies that are neither the old content nor a whole JPEG. At the end one
complete run, at once, shows whether it cleared what the kills left.
With --without-unnamed-files, PROGRAM runs with LIB preloaded (build/tests/libno_tmpfile.so,
made with the tests), which makes every unnamed temporary file fail as on NFS or SMB: the writes
then take their named temporary files.
"""
import argparse
import os
import random
import signal
import subprocess
import tempfile
import time


def make_photo(path, width, height, seed):
    rng = random.Random(seed)
    row = bytes(rng.randrange(256) for _ in range(width * 3))
    ppm = b"P6 %d %d 255\n" % (width, height) + row * height
    with open(path, "wb") as out:
        subprocess.run(["cjpeg", "-quality", "90"], input=ppm, stdout=out, check=True)


def whole_jpeg(path):
    with open(path, "rb") as f:
        data = f.read()
    return data[:2] == b"\xff\xd8" and data[-2:] == b"\xff\xd9"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("kills", nargs="?", type=int, default=200)
    parser.add_argument("--without-unnamed-files", metavar="LIB")
    args = parser.parse_args()
    program, kills = args.program, args.kills
    environment = dict(os.environ)
    if args.without_unnamed_files:
        environment["LD_PRELOAD"] = os.path.abspath(args.without_unnamed_files)
    root = tempfile.mkdtemp(prefix="killleftovers")
    photos = os.path.join(root, "fotos")
    os.mkdir(photos)
    names = ["%02d.jpg" % i for i in range(12)]
    for i, name in enumerate(names):
        make_photo(os.path.join(photos, name), 1200 + 8 * i, 900, i)
    out = os.path.join(photos, "redumiro_600x400")
    command = [program, "--quiet", "--jobs", "2", photos]
    start = time.monotonic()
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True, env=environment)
    run_time = time.monotonic() - start

    rng = random.Random(1)
    seen = set()
    partial = killed_runs = 0
    for _ in range(kills):
        for name in names[::2]:
            with open(os.path.join(out, name), "wb") as f:
                f.write(b"copia anterior")
        child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment)
        time.sleep(rng.uniform(0, run_time))
        child.send_signal(signal.SIGKILL)
        if child.wait() == -signal.SIGKILL:
            killed_runs += 1
        for entry in os.listdir(out):
            path = os.path.join(out, entry)
            if entry.startswith("."):
                seen.add(entry)
            elif open(path, "rb").read() != b"copia anterior" and not whole_jpeg(path):
                partial += 1
    left_before_run = len(seen)
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True, env=environment)
    after = [e for e in os.listdir(out) if e.startswith(".")]
    print("%d kills (%d during a run), one run %.2f s: %d temporary files left, %d partial copies; "
          "after a complete run: %d hidden entries" % (kills, killed_runs, run_time, left_before_run, partial,
                                                       len(after)))
    subprocess.run(["rm", "-rf", root])


if __name__ == "__main__":
    main()
