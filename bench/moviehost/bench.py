#!/usr/bin/env python3
"""Benchmarks of the movie host, under an Xvfb of their own (no window
manager). They print figures and assert nothing.

  ExternalInterface.call round trip: the application plays a movie that
  makes 20 batches of 10 calls, each batch timed with getTimer(); the figure
  is the batch time / 10 (median and spread over the batches). Target:
  under 1 ms.

  Start-up: from launching the process to the main movie's first trace,
  the application (window, controller, host page, main movie) against
  moviehost-bare-player (a WebKitGTK window with a page that plays the same
  movie with Ruffle, nothing else), taken in turns in the same run. Target:
  a ratio of at most 1.1.

  First frames: getTimer() on each of the first 12 frames of a 24 fps
  movie, in the application and in the bare player, in turns: getTimer()
  on frame 1, the gaps between the first frames (target: those of the bare
  player, near 1000/24 ms), and how many runs ran three frames within one
  frame's time. The player catches up after a stall by running frames back
  to back, so a busy machine shows that in both.

Usage: bench.py BUILD_DIR [--runs N]
"""

import argparse
import os
import re
import statistics
import sys

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.normpath(os.path.join(here, "..", ".."))
sys.path.insert(0, os.path.join(source, "tests", "e2e"))
sys.path.insert(0, os.path.join(source, "tests", "tools", "swf"))

sys.path.insert(0, os.path.join(source, "bench", "support"))

import harness  # noqa: E402
import testmovies  # noqa: E402
from benchsupport import launch, wait_for_text  # noqa: E402

def startup_once(session, command, log_path, text):
    started, process = launch(session, command, log_path)
    try:
        seen, _ = wait_for_text(log_path, text, process)
        return seen - started
    finally:
        harness.stop_process(process)


FRAME_TRACE = re.compile(r"trace: frame (\d+): (\d+)$")


def frame_times_once(session, command, log_path):
    """The getTimer() values that the frame-times movie traced, frame 1 first."""
    started, process = launch(session, command, log_path)
    try:
        _, content = wait_for_text(log_path, "trace: frames: done", process)
    finally:
        harness.stop_process(process)
    times = {}
    for line in content.splitlines():
        match = FRAME_TRACE.search(line)
        if match:
            times[int(match.group(1))] = int(match.group(2))
    return [times[number] for number in sorted(times)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    bundle = os.path.abspath(os.path.join(options.build, "Brindlewick.app"))
    bare = os.path.abspath(os.path.join(options.build, "bench", "moviehost-bare-player"))
    # The bare player runs Ruffle as npm installed it, without the build's
    # rewrites, which call into the shell's host page.
    player = os.path.join(source, "node_modules", "@ruffle-rs", "ruffle")

    with harness.Session() as session:
        results = measure(session, options, bundle, bare, player)
    report(*results, options.runs)
    return 0


def measure(session, options, bundle, bare, player):
    hello = testmovies.build("hello")
    movie_path = os.path.join(session.folder, "hello.swf")
    with open(movie_path, "wb") as out:
        out.write(hello)
    hello_bundle = session.bundle_variant(bundle, replace={"Contents/Resources/Pendrovale.swf": hello})
    calls_bundle = session.bundle_variant(bundle, replace={"Contents/Resources/Pendrovale.swf": testmovies.build("bench-calls")})

    # One run of each first, unmeasured: caches, shader compilation.
    startup_once(session, [os.path.join(hello_bundle, harness.EXECUTABLE)], os.path.join(session.folder, "warm-app.log"), "trace: hello:")
    startup_once(session, [bare, player, movie_path], os.path.join(session.folder, "warm-bare.log"), "trace: hello:")

    app_times, bare_times = [], []
    for run in range(options.runs):
        app_times.append(startup_once(session, [os.path.join(hello_bundle, harness.EXECUTABLE)],
                                      os.path.join(session.folder, "app-%d.log" % run), "trace: hello:"))
        bare_times.append(startup_once(session, [bare, player, movie_path],
                                       os.path.join(session.folder, "bare-%d.log" % run), "trace: hello:"))

    frames = testmovies.build("frame-times")
    frames_path = os.path.join(session.folder, "frame-times.swf")
    with open(frames_path, "wb") as out:
        out.write(frames)
    frames_bundle = session.bundle_variant(bundle, replace={"Contents/Resources/Pendrovale.swf": frames})
    app_frames, bare_frames = [], []
    for run in range(options.runs):
        app_frames.append(frame_times_once(session, [os.path.join(frames_bundle, harness.EXECUTABLE)],
                                           os.path.join(session.folder, "frames-app-%d.log" % run)))
        bare_frames.append(frame_times_once(session, [bare, player, frames_path],
                                            os.path.join(session.folder, "frames-bare-%d.log" % run)))

    log_path = os.path.join(session.folder, "calls.log")
    started, process = launch(session, [os.path.join(calls_bundle, harness.EXECUTABLE)], log_path)
    try:
        _, content = wait_for_text(log_path, "trace: bench: batches", process)
    finally:
        harness.stop_process(process)
    line = next(l for l in content.splitlines() if "trace: bench: batches" in l)
    batches = [float(value) for value in line.split("(ms):", 1)[1].split()]
    per_call = [batch / 10.0 for batch in batches]
    return batches, per_call, app_times, bare_times, app_frames, bare_frames


def report_frames(name, runs):
    period = 1000.0 / testmovies.ROOT_PROBE_FPS
    first = [times[0] for times in runs]
    gaps = [[b - a for a, b in zip(times, times[1:4])] for times in runs]
    bunched = sum(1 for times in runs if any(c - a < period for a, c in zip(times, times[2:5])))
    print("  %-12s getTimer() on frame 1: median %d ms; gaps 1-2, 2-3, 3-4: median %s ms; runs with three frames"
          " within %.0f ms among frames 1-5: %d of %d"
          % (name + ":", statistics.median(first), "/".join("%d" % statistics.median(g[i] for g in gaps) for i in range(3)),
             period, bunched, len(runs)))
    for times in runs:
        print("    " + " ".join("%d" % t for t in times))


def report(batches, per_call, app_times, bare_times, app_frames, bare_frames, runs):
    print("ExternalInterface.call round trip (%d batches of 10 calls, getTimer resolution 1 ms):" % len(batches))
    print("  median %.2f ms, min %.2f ms, max %.2f ms per call (target: under 1 ms median)"
          % (statistics.median(per_call), min(per_call), max(per_call)))
    app_median = statistics.median(app_times)
    bare_median = statistics.median(bare_times)
    print("Start-up, launch to the main movie's first trace (%d runs each, in turns):" % runs)
    print("  application:  median %.3f s  (%s)" % (app_median, " ".join("%.3f" % t for t in app_times)))
    print("  bare player:  median %.3f s  (%s)" % (bare_median, " ".join("%.3f" % t for t in bare_times)))
    print("  ratio %.3f (target: at most 1.1)" % (app_median / bare_median))
    print("First frames of a %d fps movie, getTimer() per frame (%d runs each, in turns):" % (testmovies.ROOT_PROBE_FPS, runs))
    report_frames("application", app_frames)
    report_frames("bare player", bare_frames)


if __name__ == "__main__":
    sys.exit(main())
