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

--timeline runs both with timeline.js as the first script of their page
(it notes the page's and the player's steps and sends them once the movie
plays) and prints, besides, the medians of when each step came, in seconds
from exec: the web process up (seen in the process tree), the page
requested and fetched, ruffle.js fetched, the page's DOMContentLoaded, the
bridge's ready answered (the application only), the player's core script
and the answer to the WebAssembly's fetch in, the WebAssembly
instantiated (compiled while it streams in), the player created,
the main movie requested and fetched. These runs cost a little more than
plain ones.

Usage: startup.py BUILD_DIR [--runs N] [--movie NAME] [--timeline]
"""

import argparse
import json
import os
import re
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

# The steps of a timeline run, in the order they usually come.
TIMELINE_STEPS = ("web process up", "page requested", "page fetched", "ruffle.js fetched", "DOMContentLoaded",
                  "ready answered", "core script fetched", "wasm fetch started", "wasm answered", "wasm instantiated",
                  "player created", "movie requested", "movie fetched", "trace sent", "window mapped", "first trace",
                  "first paint")


def timeline_steps(data, wall_started):
    """{step: seconds from exec} of the page's timeline line `data`."""
    origin = data["origin"] / 1000.0 - wall_started
    steps = {"page requested": origin}

    def at(name, milliseconds):
        if milliseconds:
            steps[name] = origin + milliseconds / 1000.0

    at("page fetched", data["navigation"].get("responseEnd"))
    for name, _, start, end in data["entries"]:
        if name.endswith("/bridge/ready"):
            at("ready answered", end)
        elif name.endswith("/bridge/trace") and "trace sent" not in steps:
            at("trace sent", start)
    marks = data["marks"]
    for name, milliseconds in marks.items():
        if name == "script ruffle.js":
            at("ruffle.js fetched", milliseconds)
        elif re.fullmatch(r"script core\.ruffle\.[0-9a-f]+\.js", name):
            at("core script fetched", milliseconds)
        elif re.fullmatch(r"fetch .*\.wasm start", name):
            at("wasm fetch started", milliseconds)
        elif re.fullmatch(r"fetch .*\.wasm answered", name):
            at("wasm answered", milliseconds)
        elif re.fullmatch(r"fetch .*\.swf answered", name):
            at("movie fetched", milliseconds)
    at("DOMContentLoaded", marks.get("DOMContentLoaded"))
    at("wasm instantiated", marks.get("wasm instantiateStreaming end") or marks.get("wasm instantiate end"))
    at("player created", marks.get("player created"))
    at("movie requested", marks.get("movie requested"))
    return steps


def web_process_up(pid):
    return any(name.startswith("WebKitWebProces") for name in bs.process_tree(pid).values())


def startup_once(session, display, command, log_path, trace, extra_env=None, timeline=False):
    """{milestone: seconds from exec}; with `timeline`, the page's steps
    as well."""
    wall_started = time.time()
    started, process = bs.launch(session, command, log_path, extra_env)
    seen = {}
    wanted = MILESTONES + (("web process up",) if timeline else ())
    try:
        deadline = started + bs.TIMEOUT
        while len(seen) < len(wanted):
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
            if timeline and "web process up" not in seen and web_process_up(process.pid):
                seen["web process up"] = time.monotonic() - started
            time.sleep(0.003)
        if timeline:
            _, text = bs.wait_for_text(log_path, "timeline {", process)
            line = text[text.index("timeline {"):].split("\n", 1)[0]
            seen.update(timeline_steps(json.loads(line[len("timeline "):]), wall_started))
        return seen
    finally:
        harness.stop_process_group(process)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--movie", default="still")
    parser.add_argument("--timeline", action="store_true")
    options = parser.parse_args()
    bundle, bare, player = bs.programs(options.build, source)
    load, cores = bs.load_average()
    with harness.Session() as session, bs.Display(session.display) as display:
        movie = testmovies.build(options.movie)
        movie_path = os.path.join(session.folder, "movie.swf")
        with open(movie_path, "wb") as out:
            out.write(movie)
        replace = {"Contents/Resources/Pendrovale.swf": movie}
        first_script = []
        if options.timeline:
            timeline_path = os.path.join(here, "timeline.js")
            host = os.path.join(bundle, "Contents", "Frameworks", "MovieHost")
            with open(os.path.join(host, "host.html"), "r", encoding="utf-8") as page:
                host_page = page.read()
            if '<script src="bridge.js">' not in host_page:
                raise RuntimeError("host.html no longer loads bridge.js: timeline.js has no place to go")
            # The page's files are served only from inside their folder, so
            # they are copied, not linked.
            for name in os.listdir(host):
                with open(os.path.join(host, name), "rb") as file:
                    replace["Contents/Frameworks/MovieHost/" + name] = file.read()
            replace["Contents/Frameworks/MovieHost/host.html"] = host_page.replace(
                '<script src="bridge.js">', '<script src="timeline.js"></script>\n<script src="bridge.js">', 1).encode()
            with open(timeline_path, "rb") as script:
                replace["Contents/Frameworks/MovieHost/timeline.js"] = script.read()
            first_script = [timeline_path]
        movie_bundle = session.bundle_variant(bundle, replace=replace)
        trace = "trace: " + options.movie + ": "
        players = {
            "application": [os.path.join(movie_bundle, harness.EXECUTABLE)],
            "bare page": [bare, player, movie_path] + first_script,
        }
        # One run of each first, unmeasured: caches, shader compilation.
        for who, command in players.items():
            startup_once(session, display, command, os.path.join(session.folder, "warm.log"), trace)
        results = {who: [] for who in players}
        for run in range(options.runs):
            for who, command in players.items():
                results[who].append(startup_once(session, display, command,
                                                 os.path.join(session.folder, "%s-%d.log" % (who[:3], run)), trace,
                                                 timeline=options.timeline))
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
    if options.timeline:
        print_timeline(results)
    return 0


def print_timeline(results):
    print("Timeline, medians of seconds from exec (runs with timeline.js; '-' where the page has no such step):")
    print("  %-22s %12s %12s" % ("", "application", "bare page"))
    for step in sorted(TIMELINE_STEPS, key=lambda step: bs.median(
            [run[step] for runs in results.values() for run in runs if step in run])):
        cells = []
        for runs in results.values():
            values = [run[step] for run in runs if step in run]
            cells.append("%12.3f" % bs.median(values) if values else "%12s" % "-")
        print("  %-22s %s" % (step, " ".join(cells)))


if __name__ == "__main__":
    sys.exit(main())
