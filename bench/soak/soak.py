#!/usr/bin/env python3
"""Soak benchmark: plays the sample course of a build for a while with
random button presses and prints how the memory of the application and of
its web process develops.

    bench/soak/run.sh [BUILD_DIR] [--minutes N] [--interval SECONDS] [--seed N] [--buttons KEY,...] [--env NAME=VALUE]
                      [--heap-at MINUTE,...]

It runs the built Brindlewick.app under a private Xvfb with openbox (the
end-to-end tests' harness), presses a random button of the course (any but
"Exit"; "Web page" goes to a stand-in for the desktop's browser) about once
a second with xdotool, and reads the resident memory of WebKit's web process
every second. The web process's size is a saw-tooth: it climbs while the
page allocates and drops by a third or more at each full collection of
JavaScriptCore, every quarter of a minute or so; a single reading lands
anywhere on a tooth. So every interval prints the lowest, the median and the
highest reading of the web process in it, and the application's size. At the
end it prints the web process's median, lowest and highest in the second
minute (the size after the first minute) against those of the last minute,
with the growth in per cent, and its highest reading of all. Not a test: it
asserts nothing.

With --heap-at, the page's JavaScript heap is looked at through WebKit's
remote inspector at those minutes (the player suspended for a few seconds,
two full collections): the live objects, how many of them are paths,
matrices and lists, and what refers to the paths; at the end, the classes
whose objects grew most in number from the first look to the last. Each
look's collections pull the readings around it down.
"""

import argparse
import os
import random
import signal
import statistics
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.abspath(os.path.join(here, "..", ".."))
sys.path.insert(0, os.path.join(source, "tests", "e2e"))
sys.path.insert(0, os.path.join(source, "bench", "support"))
os.environ.setdefault("BRINDLEWICK_SOURCE_DIR", source)

import benchsupport  # noqa: E402
import harness  # noqa: E402
import inspector  # noqa: E402
import sample_support  # noqa: E402
from sample_support import layout  # noqa: E402

MB = 1024.0 * 1024.0
# The sample course's main movie, in the build's course folder.
MAIN_MOVIE = "Pendrovale.swf"


def rss_of(pid):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def web_processes(app):
    """The pids of WebKit's web processes in the application's session."""
    pids = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/comm" % name) as comm:
                command = comm.read().strip()
        except OSError:
            continue
        if int(fields[3]) == app.pid and command.startswith("WebKitWebProces"):
            pids.append(int(name))
    return pids


def look_at_heap(port):
    """A heap snapshot of the page, with a line about it; None when the
    inspector does not give one."""
    try:
        with inspector.Page(port) as page:
            snapshot = page.heap_snapshot()
    except (OSError, inspector.InspectorError) as error:
        print("no heap snapshot: %s" % error, flush=True)
        return None
    objects = sum(count for count, _ in snapshot.by_class.values())
    cells = sum(size for _, size in snapshot.by_class.values())
    print("heap: %d objects, %.1f MB of cells; %d Path2D, %d DOMMatrix, %d Array" % (
        objects, cells / MB, snapshot.count("Path2D"), snapshot.count("DOMMatrix"), snapshot.count("Array")))
    holders = sorted(snapshot.referrers("Path2D").items(), key=lambda item: -item[1])
    print("  Path2D referred to by: " + "; ".join("%s: %d" % (" + ".join(sources), count) for sources, count in holders[:4]),
          flush=True)
    return snapshot


def report_heap_growth(first, last):
    (first_minute, first_heap), (last_minute, last_heap) = first, last
    if first_heap is None or last_heap is None:
        return
    growth = []
    for name, (count, size) in last_heap.by_class.items():
        before_count, before_size = first_heap.by_class.get(name, [0, 0])
        growth.append((count - before_count, size - before_size, name))
    growth.sort(reverse=True)
    print("heap, minute %g to %g, most grown in number: %s" % (
        first_minute, last_minute, ", ".join("%s %+d (%+.1f MB)" % (name, count, size / MB) for count, size, name in growth[:8])))


def main():
    # Stopped early (Ctrl-C, or SIGTERM, which a background job gets rather
    # than SIGINT), the session still stops what it started.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit("stopped by signal %d" % number))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(source, "build"))
    parser.add_argument("--minutes", type=float, default=30.0)
    parser.add_argument("--interval", type=float, default=30.0, help="seconds between two printed lines")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--buttons", default="", help="the keys of the buttons to press, separated by commas "
                        "(default: all but doExit; \"none\" presses none)")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="an environment variable for the application and its web process (may be repeated)")
    parser.add_argument("--bare", action="store_true",
                        help="play the course's main movie in the bare page with the pristine player instead "
                             "(the yardstick: no shell, no host page, lessons served from the course folder, the "
                             "canvas renderer unless --env BARE_PLAYER_RENDERER=... names another)")
    parser.add_argument("--heap-at", default="", metavar="MINUTE,...",
                        help="the minutes at which to look at the page's JavaScript heap")
    arguments = parser.parse_args()
    heap_minutes = sorted(float(minute) for minute in arguments.heap_at.split(",") if minute)
    bundle, bare, player = benchsupport.programs(arguments.build, source)
    course = os.path.join(os.path.abspath(arguments.build), "sample-course")
    if not os.path.isdir(bundle) or (arguments.bare and not os.access(bare, os.X_OK)):
        sys.exit("no Brindlewick.app or bare player in %s: build first" % arguments.build)
    chooser = random.Random(arguments.seed)
    if arguments.buttons:
        keys = [] if arguments.buttons == "none" else arguments.buttons.split(",")
        buttons = [layout.BUTTONS_BY_KEY[key] for key in keys]
    else:
        buttons = [button for button in layout.BUTTONS if button.key != "doExit"]

    with harness.Session(screen="1024x768x24", window_manager=True) as session:
        environment = session.app_environment()
        sample_support.DefaultHandler(environment, session.folder)
        extra = dict(harness.TEST_AUDIO)
        extra.update(item.split("=", 1) for item in arguments.env)
        inspector_port = None
        if heap_minutes:
            inspector_port = inspector.free_port()
            extra.update(inspector.environment(inspector_port))
        if arguments.bare:
            # The renderer the application's view takes under software
            # rendering, unless --env names another.
            extra.setdefault("BARE_PLAYER_RENDERER", "canvas")
            log_path = os.path.join(session.folder, "bare.log")
            _, process = benchsupport.launch(session, [bare, player, os.path.join(course, MAIN_MOVIE)], log_path, extra)
            app = harness.App(session, process, log_path)
            window = app.wait_for_window(timeout=60)
            benchsupport.wait_for_text(log_path, "trace: sample course ready", process)
            played = "the bare page with %s" % os.path.join(course, MAIN_MOVIE)
        else:
            app = session.start_app(bundle, extra_env=extra)
            window = app.wait_for_window(timeout=60)
            app.wait_for_log("trace: sample course ready", 60)
            played = bundle
        print("soak of %s: %.0f min, a line every %.0f s (MB), seed %d" % (played, arguments.minutes, arguments.interval, arguments.seed))
        print("%8s %8s %10s %10s %10s %10s" % ("seconds", "presses", "web low", "web median", "web high", "app MB"), flush=True)

        started = time.monotonic()
        end = started + arguments.minutes * 60.0
        next_reading = started
        next_report = started + arguments.interval
        presses = 0
        readings = []      # (seconds, web process bytes), one a second
        reported = 0       # readings up to here are in a printed line
        web_pids = set()
        heaps = []         # (minute, HeapSnapshot)
        while True:
            now = time.monotonic()
            if heap_minutes and now - started >= heap_minutes[0] * 60.0:
                heaps.append((heap_minutes.pop(0), look_at_heap(inspector_port)))
            if now >= next_reading:
                pids = web_processes(app)
                web_pids.update(pids)
                web = sum(rss_of(pid) for pid in pids)
                if web:
                    readings.append((now - started, web))
                next_reading += 1.0
            if now >= next_report or now >= end:
                part = [web for _, web in readings[reported:]]
                reported = len(readings)
                if part:
                    print("%8.0f %8d %10.1f %10.1f %10.1f %10.1f" % (now - started, presses, min(part) / MB, statistics.median(part) / MB,
                                                                    max(part) / MB, rss_of(app.pid) / MB), flush=True)
                next_report += arguments.interval
            if now >= end:
                break
            if app.process.poll() is not None:
                print("the application ended with status %s" % app.process.returncode)
                break
            if not buttons:
                time.sleep(0.5)
                continue
            button = chooser.choice(buttons)
            try:
                x, y = sample_support.stage_to_screen(session.geometry(window), button.centre)
                session.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
                presses += 1
            except Exception as error:  # a window between two sizes; try the next
                print("press of %s failed: %s" % (button.key, error))
            time.sleep(chooser.uniform(0.6, 1.2))

        second_minute = [web for seconds, web in readings if 60.0 <= seconds < 120.0]
        last_seconds = readings[-1][0] if readings else 0.0
        last_minute = [web for seconds, web in readings if seconds >= max(120.0, last_seconds - 60.0)]
        if second_minute and last_minute:
            def figures(part):
                return statistics.median(part), min(part), max(part)
            first, last = figures(second_minute), figures(last_minute)
            largest = max(web for _, web in readings)
            print("web process, median (lowest, highest) of a minute: %.1f MB (%.1f, %.1f) after the first minute, "
                  "%.1f MB (%.1f, %.1f) in the last minute" % (*(x / MB for x in first), *(x / MB for x in last)))
            print("growth: median %+.1f %%, lowest %+.1f %%, highest %+.1f %%; %.1f MB at most (%+.1f %% over the median after the first minute)"
                  % (*(100.0 * (b - a) / a for a, b in zip(first, last)), largest / MB, 100.0 * (largest - first[0]) / first[0]))
        if len(heaps) > 1:
            report_heap_growth(heaps[0], heaps[-1])
        if len(web_pids) > 1:
            print("the web process was started %d times" % len(web_pids))
        restarts = [m for m in app.log_messages() if "the player stopped" in m]
        if restarts:
            print("player restarts: %d" % len(restarts))


if __name__ == "__main__":
    main()
