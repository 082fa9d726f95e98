#!/usr/bin/env python3
"""Benchmarks of the movie host, under an Xvfb of their own (no window
manager). They print figures and assert nothing.

  ExternalInterface.call round trip: the application plays a movie that
  makes 20 batches of 10 calls, each batch timed with getTimer(); the figure
  is the batch time / 10 (median and spread over the batches). Target:
  under 1 ms.

  Start-up: from launching the process to the main movie's first trace,
  the application (window, controller, host page, host movie, main movie)
  against moviehost-bare-player (a WebKitGTK window with a page that plays
  the same movie with Ruffle, nothing else), taken in turns in the same
  run. Target: a ratio of at most 1.1.

Usage: bench.py BUILD_DIR [--runs N]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.normpath(os.path.join(here, "..", ".."))
sys.path.insert(0, os.path.join(source, "tests", "e2e"))
sys.path.insert(0, os.path.join(source, "tests", "tools", "swf"))

import harness  # noqa: E402
import testmovies  # noqa: E402

TIMEOUT = 60.0


def wait_for_text(path, text, process, timeout=TIMEOUT):
    """Polls the file at `path` for `text`; returns the time it was seen."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(path, "r", encoding="utf-8", errors="replace") as output:
            content = output.read()
        if text in content:
            return time.monotonic(), content
        if process.poll() is not None:
            raise RuntimeError("the process ended (%s) before %r:\n%s" % (process.returncode, text, content))
        time.sleep(0.002)
    raise RuntimeError("no %r within %.0f s" % (text, timeout))


def launch(session, command, log_path):
    log = open(log_path, "wb")
    started = time.monotonic()
    process = subprocess.Popen(command, env=session.app_environment(), stdin=subprocess.DEVNULL, stdout=log,
                               stderr=subprocess.STDOUT, cwd=session.folder)
    log.close()
    return started, process


def startup_once(session, command, log_path, text):
    started, process = launch(session, command, log_path)
    try:
        seen, _ = wait_for_text(log_path, text, process)
        return seen - started
    finally:
        harness.stop_process(process)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    bundle = os.path.abspath(os.path.join(options.build, "Brindlewick.app"))
    bare = os.path.abspath(os.path.join(options.build, "bench", "moviehost-bare-player"))
    # Without a window manager the shell picks the older runtime folder.
    player = os.path.join(bundle, "Contents", "PlugIns", "Flash Player10.plugin")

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

    log_path = os.path.join(session.folder, "calls.log")
    started, process = launch(session, [os.path.join(calls_bundle, harness.EXECUTABLE)], log_path)
    try:
        _, content = wait_for_text(log_path, "trace: bench: batches", process)
    finally:
        harness.stop_process(process)
    line = next(l for l in content.splitlines() if "trace: bench: batches" in l)
    batches = [float(value) for value in line.split("(ms):", 1)[1].split()]
    per_call = [batch / 10.0 for batch in batches]
    return batches, per_call, app_times, bare_times


def report(batches, per_call, app_times, bare_times, runs):
    print("ExternalInterface.call round trip (%d batches of 10 calls, getTimer resolution 1 ms):" % len(batches))
    print("  median %.2f ms, min %.2f ms, max %.2f ms per call (target: under 1 ms median)"
          % (statistics.median(per_call), min(per_call), max(per_call)))
    app_median = statistics.median(app_times)
    bare_median = statistics.median(bare_times)
    print("Start-up, launch to the main movie's first trace (%d runs each, in turns):" % runs)
    print("  application:  median %.3f s  (%s)" % (app_median, " ".join("%.3f" % t for t in app_times)))
    print("  bare player:  median %.3f s  (%s)" % (bare_median, " ".join("%.3f" % t for t in bare_times)))
    print("  ratio %.3f (target: at most 1.1)" % (app_median / bare_median))


if __name__ == "__main__":
    sys.exit(main())
