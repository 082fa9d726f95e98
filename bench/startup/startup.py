#!/usr/bin/env python3
"""Start-up of the application against bare WebKitGTK pages, under an
Xvfb of its own (1280x1024, no window manager). It prints figures and
asserts nothing.

All play the same movie ("still" of tests/tools/swf/testmovies.py: a
disc on a blue stage that traces on its first frame): the application from
a bundle whose main movie it is, moviehost-bare-player (a WebKitGTK window
whose page plays the movie with the pristine Ruffle from node_modules, and
nothing else) from the file. The bare page runs once with each of the
player's renderers named in --bare: "webgl" and "canvas" ask for that
renderer, "default" leaves the choice to the player's own order. They are
started in turns, in an order that rotates from one round to the next,
and for each the seconds from exec to:
  window mapped       a top-level window is viewable;
  first trace         the movie's trace is in the output;
  first paint         the screen is no longer one colour (the movie's
                      first frame is on it).
Medians over --runs (and the lowest and highest), and the ratios
application / bare page. The anchor is the faster of the bare page's
WebGL and canvas renderers in the same run, milestone by milestone; the
ratio to the player's default order is printed as well. Targets for the
first paint: at most 0.75 of the anchor on many cores, at most 0.6 with
--cores 2.

The bare page lets its audio start without a click (WebKit's website
policy "allow", --bare-autoplay allow), as the application's view does:
with WebKit's default policy the page's audio is not running when the
player starts, and the pristine Ruffle then waits 200 ms with its stage
hidden before it plays, so "allow" is the faster bare page and the fairer
anchor. --bare-autoplay policy measures the bare page under WebKit's
default policy instead.

--cores N pins the X server and every player to the first N processors
that this process may use (--cpus 0,1 names them) and tells WebKit
(WTF_numberOfProcessorCores) and Mesa's llvmpipe (LP_NUM_THREADS) that
many, so that they size their thread pools as on a machine with N cores.
Single runs vary much more on 2 cores: take more runs there (--runs 11).

A run that does not reach its first trace within a minute (Ruffle was
seen, rarely, to stay black while it starts, in the bare page too) is
taken again and reported.

--timeline runs every page with timeline.js as its first script (it notes
the page's and the player's steps and sends them once the movie plays)
and prints, besides, the medians of when each step came, in seconds from
exec: the web process up (seen in the process tree), the page requested
and fetched, ruffle.js fetched, the page's DOMContentLoaded, the bridge's
ready answered (the application only), the player's core script and the
answer to the WebAssembly's fetch in, the last of the WebAssembly's body
read, the WebAssembly instantiated (compiled while it streams in), the
page's canvas and audio contexts made, the player created, the main movie
requested and fetched. These runs cost a little more than plain ones.

--sound pulseaudio (or pipewire) runs a private sound server of that
kind for all players, as on a desktop (the default, none, is a bare Xvfb
with no sound server: the players' audio then has nowhere to go).

--each prints every run's milestones (and steps, with --timeline) as
well as the medians.

--env NAME=VALUE (repeatable) sets a variable for the application and its
web process only, for trying options such as JavaScriptCore's.

Usage: startup.py BUILD_DIR [--runs N] [--movie NAME] [--bare LIST]
                  [--bare-autoplay allow|policy] [--cores N | --cpus LIST]
                  [--timeline] [--each] [--sound none|pulseaudio|pipewire]
                  [--env NAME=VALUE]
"""

import argparse
import contextlib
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
sys.path.insert(0, os.path.join(source, "tests", "tools"))

import benchsupport as bs  # noqa: E402
import harness  # noqa: E402
import testmovies  # noqa: E402
import sound_servers  # noqa: E402

SOUND_SERVERS = {"pulseaudio": sound_servers.PulseAudio, "pipewire": sound_servers.PipeWire}

MILESTONES = ("window mapped", "first trace", "first paint")

# A run that fails is taken again, at most this many times in all.
MAX_ATTEMPTS = 3

# The bare page's renderers: what --bare names, and BARE_PLAYER_RENDERER.
BARE_RENDERERS = {"webgl": "webgl", "canvas": "canvas", "default": ""}
# The renderers of which the faster is the anchor.
ANCHOR_RENDERERS = ("webgl", "canvas")

# The steps of a timeline run, in the order they usually come.
TIMELINE_STEPS = ("web process up", "page requested", "page fetched", "ruffle.js fetched", "DOMContentLoaded",
                  "ready answered", "core script fetched", "wasm fetch started", "wasm answered", "wasm body in", "wasm instantiated",
                  "audio context made", "canvas context made", "player created", "movie requested", "movie fetched", "trace sent", "window mapped", "first trace",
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
    at("wasm body in", marks.get("large body read"))
    at("wasm instantiated", marks.get("wasm instantiateStreaming end") or marks.get("wasm instantiate end"))
    at("audio context made", marks.get("audio context made"))
    at("canvas context made", min((value for name, value in marks.items()
                                   if name.startswith("canvas ") and name.endswith(" made")), default=None))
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
                with open(log_path, "r", encoding="utf-8", errors="replace") as log:
                    output = log.read()[-3000:]
                raise RuntimeError("%s: only %s within %.0f s; its output ends:\n%s" % (command[0], sorted(seen),
                                                                                       bs.TIMEOUT, output))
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


@contextlib.contextmanager
def sound_server(name, session):
    """The environment that lets the players find a private sound server of
    that name (none: no server, as under a bare Xvfb)."""
    if name == "none":
        yield {}
        return
    server = SOUND_SERVERS[name](os.path.join(session.folder, "sound"))
    try:
        server.start()
        yield server.client_environment()
    finally:
        server.close()


def processors(options):
    """The processors to pin to, or None: --cpus as given, --cores the
    first N of those this process may use."""
    allowed = sorted(os.sched_getaffinity(0))
    if options.cpus:
        wanted = sorted({int(item) for item in options.cpus.split(",") if item.strip()})
        unknown = [cpu for cpu in wanted if cpu not in allowed]
        if unknown or not wanted:
            raise SystemExit("--cpus: %s not among the processors this process may use (%s)"
                             % (",".join(map(str, unknown)) or "none", ",".join(map(str, allowed))))
        return wanted
    if options.cores:
        if not 0 < options.cores <= len(allowed):
            raise SystemExit("--cores: between 1 and %d here" % len(allowed))
        return allowed[:options.cores]
    return None


def bare_variants(text):
    names = [name.strip() for name in text.split(",") if name.strip()]
    unknown = [name for name in names if name not in BARE_RENDERERS]
    if unknown or not names:
        raise SystemExit("--bare: %s; known: %s" % (", ".join(unknown) or "none given", ", ".join(BARE_RENDERERS)))
    return names


def environment_items(items):
    result = {}
    for item in items:
        name, equals, value = item.partition("=")
        if not equals or not name:
            raise SystemExit("--env wants NAME=VALUE, not %r" % item)
        result[name] = value
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--movie", default="still")
    parser.add_argument("--bare", default="webgl,canvas,default")
    parser.add_argument("--bare-autoplay", choices=("allow", "policy"), default="allow")
    parser.add_argument("--cores", type=int)
    parser.add_argument("--cpus")
    parser.add_argument("--timeline", action="store_true")
    parser.add_argument("--each", action="store_true")
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--sound", choices=("none",) + tuple(SOUND_SERVERS), default="none")
    options = parser.parse_args()
    bare_names = bare_variants(options.bare)
    app_env = environment_items(options.env)
    pinned = processors(options)
    # Pinned before the X server starts: it and every player inherit it.
    shared_env = {}
    if pinned:
        os.sched_setaffinity(0, pinned)
        shared_env = {"WTF_numberOfProcessorCores": str(len(pinned)), "LP_NUM_THREADS": str(len(pinned))}
    bundle, bare, player = bs.programs(options.build, source)
    load, cores = bs.load_average()
    with harness.Session() as session, bs.Display(session.display) as display, \
            sound_server(options.sound, session) as sound_env:
        shared_env.update(sound_env)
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
        # {who: (command, environment)}
        players = {"application": ([os.path.join(movie_bundle, harness.EXECUTABLE)], dict(shared_env, **app_env))}
        for name in bare_names:
            env = dict(shared_env, BARE_PLAYER_RENDERER=BARE_RENDERERS[name])
            if options.bare_autoplay == "allow":
                env["BARE_PLAYER_AUTOPLAY"] = "allow"
            players["bare " + name] = ([bare, player, movie_path] + first_script, env)
        order = list(players)
        failures = {who: [] for who in order}

        def run_once(who, log_name, timeline=False):
            command, env = players[who]
            for attempt in range(MAX_ATTEMPTS):
                log_path = os.path.join(session.folder, "%s-%d.log" % (log_name, attempt))
                try:
                    return startup_once(session, display, command, log_path, trace, env, timeline=timeline)
                except RuntimeError as error:
                    # Ruffle was seen, rarely, to stay black while it
                    # starts, in the bare page as in the application:
                    # such a run is counted and taken again.
                    failures[who].append(str(error).split("\n", 1)[0])
                    if attempt == MAX_ATTEMPTS - 1:
                        raise

        # One run of each first, unmeasured: caches, shader compilation.
        for who in order:
            run_once(who, "warm-" + who.replace(" ", "-"))
        results = {who: [] for who in order}
        for run in range(options.runs):
            # Each round starts with the next player, so that none always
            # follows the same one.
            for who in order[run % len(order):] + order[:run % len(order)]:
                results[who].append(run_once(who, "%s-%d" % (who.replace(" ", "-"), run), options.timeline))
    load_after, _ = bs.load_average()
    report(options, results, bare_names, pinned, cores, load, load_after, app_env)
    for who, errors in failures.items():
        for error in errors:
            print("  (a run of the %s failed and was taken again: %s)" % (who, error))
    if options.timeline:
        print_timeline(results)
    if options.each:
        print_each_run(results)
    return 0


def report(options, results, bare_names, pinned, cores, load, load_after, app_env):
    where = ("pinned to %d cores (processors %s)" % (len(pinned), ",".join(map(str, pinned))) if pinned
             else "on %d cores" % cores)
    print("Start-up, seconds from exec (%d runs each, in turns; movie %s; %s; load average %.1f at the start, %.1f at"
          " the end; bare page's autoplay %s; sound server %s%s):" % (options.runs, options.movie, where, load,
                                                                        load_after, options.bare_autoplay,
                                                                        options.sound,
                                                      "; application with " + " ".join(
                                                          "%s=%s" % item for item in app_env.items())
                                                      if app_env else ""))
    medians = {}
    for who, runs in results.items():
        medians[who] = {milestone: bs.median([run[milestone] for run in runs]) for milestone in MILESTONES}
        print("  %-13s %s" % (who + ":", "; ".join("%s %.3f (%.2f-%.2f: %s)" % (
            milestone, medians[who][milestone], min(run[milestone] for run in runs),
            max(run[milestone] for run in runs), " ".join("%.2f" % run[milestone] for run in runs))
            for milestone in MILESTONES)))
    anchors = [name for name in ANCHOR_RENDERERS if name in bare_names]
    target = 0.6 if pinned and len(pinned) <= 2 else 0.75
    if anchors:
        fastest = {milestone: min(("bare " + name for name in anchors), key=lambda who: medians[who][milestone])
                   for milestone in MILESTONES}
        print("  ratio application / faster bare page (%s): %s (target for the first paint: at most %.2f)" % (
            " or ".join(anchors), "; ".join("%s %.3f (%s)" % (
                milestone, bs.ratio(medians["application"][milestone], medians[fastest[milestone]][milestone]),
                fastest[milestone][len("bare "):]) for milestone in MILESTONES), target))
    for name in bare_names:
        print("  ratio application / bare page (%s): %s" % (name, "; ".join(
            "%s %.3f" % (milestone, bs.ratio(medians["application"][milestone], medians["bare " + name][milestone]))
            for milestone in MILESTONES)))


def print_timeline(results):
    print("Timeline, medians of seconds from exec (runs with timeline.js; '-' where the page has no such step):")
    print("  %-22s %s" % ("", " ".join("%14s" % who for who in results)))
    for step in sorted(TIMELINE_STEPS, key=lambda step: bs.median(
            [run[step] for runs in results.values() for run in runs if step in run])):
        cells = []
        for runs in results.values():
            values = [run[step] for run in runs if step in run]
            cells.append("%14.3f" % bs.median(values) if values else "%14s" % "-")
        print("  %-22s %s" % (step, " ".join(cells)))


def print_each_run(results):
    # Medians hide a run in which one step stalled (on 2 cores the
    # WebAssembly's body was seen to take a second longer in one run of
    # three, in the bare page as in the application): each run's steps, in
    # the order they came.
    print("Each run's steps, seconds from exec:")
    for who, runs in results.items():
        for number, run in enumerate(runs, 1):
            print("  %s %d: %s" % (who, number, ", ".join(
                "%s %.3f" % (step, value) for step, value in sorted(run.items(), key=lambda item: item[1]))))


if __name__ == "__main__":
    sys.exit(main())
