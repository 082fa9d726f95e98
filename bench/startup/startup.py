#!/usr/bin/env python3
"""Start-up of the application against a bare WebKitGTK page, under an
Xvfb of its own (1280x1024, no window manager). It prints figures and
asserts nothing.

Both play the same movie ("still" of tests/tools/swf/testmovies.py: a
disc on a blue stage that traces on its first frame): the application from
a bundle whose main movie it is, moviehost-bare-player (a WebKitGTK window
whose page plays the movie with the pristine Ruffle from node_modules, and
nothing else) from the file. They are started in turns, and for each the
seconds from exec to:
  window mapped       a top-level window is viewable;
  first trace         the movie's trace is in the output;
  first paint         the screen is no longer one colour (the movie's
                      first frame is on it).
Medians over --runs, and the ratios application / bare page; the target
for the first paint is at most 0.75.

Usage: startup.py BUILD_DIR [--runs N] [--movie NAME]
"""

import argparse
import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.normpath(os.path.join(here, "..", ".."))
sys.path.insert(0, os.path.join(source, "tests", "e2e"))
sys.path.insert(0, os.path.join(source, "tests", "tools", "swf"))
sys.path.insert(0, os.path.join(source, "bench", "support"))

import benchsupport as bs  # noqa: E402
import harness  # noqa: E402
import testmovies  # noqa: E402

MILESTONES = ("window mapped", "first trace", "first paint")


def startup_once(session, display, command, log_path, trace, extra_env=None):
    """{milestone: seconds from exec}."""
    started, process = bs.launch(session, command, log_path, extra_env)
    seen = {}
    try:
        deadline = started + bs.TIMEOUT
        while len(seen) < len(MILESTONES):
            now = time.monotonic()
            if now > deadline:
                raise RuntimeError("%s: only %s within %.0f s" % (command[0], sorted(seen), bs.TIMEOUT))
            if process.poll() is not None:
                raise RuntimeError("%s ended with status %s" % (command[0], process.returncode))
            if "window mapped" not in seen and display.mapped_window():
                seen["window mapped"] = now - started
            if "first trace" not in seen:
                with open(log_path, "r", encoding="utf-8", errors="replace") as log:
                    if trace in log.read():
                        seen["first trace"] = now - started
            if "first paint" not in seen and "window mapped" in seen and not display.screen_is_one_colour():
                seen["first paint"] = time.monotonic() - started
            time.sleep(0.003)
        return seen
    finally:
        harness.stop_process_group(process)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--movie", default="still")
    options = parser.parse_args()
    bundle, bare, player = bs.programs(options.build, source)
    load, cores = bs.load_average()
    with harness.Session() as session, bs.Display(session.display) as display:
        movie = testmovies.build(options.movie)
        movie_path = os.path.join(session.folder, "movie.swf")
        with open(movie_path, "wb") as out:
            out.write(movie)
        movie_bundle = session.bundle_variant(bundle, replace={"Contents/Resources/Pendrovale.swf": movie})
        trace = "trace: " + options.movie + ": "
        players = {
            "application": [os.path.join(movie_bundle, harness.EXECUTABLE)],
            "bare page": [bare, player, movie_path],
        }
        # One run of each first, unmeasured: caches, shader compilation.
        for who, command in players.items():
            startup_once(session, display, command, os.path.join(session.folder, "warm.log"), trace)
        results = {who: [] for who in players}
        for run in range(options.runs):
            for who, command in players.items():
                results[who].append(startup_once(session, display, command,
                                                 os.path.join(session.folder, "%s-%d.log" % (who[:3], run)), trace))
    print("Start-up, seconds from exec (%d runs each, in turns; movie %s; load average %.1f on %d cores at the start):"
          % (options.runs, options.movie, load, cores))
    medians = {}
    for who, runs in results.items():
        medians[who] = {milestone: bs.median([run[milestone] for run in runs]) for milestone in MILESTONES}
        print("  %-12s %s" % (who + ":", "; ".join("%s %.3f (%s)" % (
            milestone, medians[who][milestone], " ".join("%.2f" % run[milestone] for run in runs))
            for milestone in MILESTONES)))
    print("  ratio application / bare page: %s (target for the first paint: at most 0.75)" % "; ".join(
        "%s %.3f" % (milestone, bs.ratio(medians["application"][milestone], medians["bare page"][milestone]))
        for milestone in MILESTONES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
