#!/usr/bin/env python3
"""Idle cost of the movie host, under an Xvfb of its own (1280x1024, no
window manager). It prints figures and asserts nothing.

For each movie, the application and moviehost-bare-player (a WebKitGTK
window with a page that plays the same movie with the pristine Ruffle) are
started in turns; once the movie has traced, each is left alone for a few
seconds, then measured over --seconds (default 20): the CPU time of all
its processes (the program, WebKitWebProcess, WebKitNetworkProcess) as
cores, and their PSS at the end. The threads that spent the most are
named, so that the report says where the time goes.

Movies: "still", a picture at 24 frames a second that never changes
(tests/tools/swf/testmovies.py), and the sample course's main movie, as
the build made it.

Usage: idle.py BUILD_DIR [--runs N] [--seconds S] [--settle S]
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


def measure_once(session, command, log_path, seconds, settle, extra_env=None):
    """Cores and PSS (KiB) per kind of process, and the busiest threads."""
    _, process = bs.launch(session, command, log_path, extra_env)
    try:
        bs.wait_for_text(log_path, "trace: ", process)
        time.sleep(settle)
        tree = bs.process_tree(process.pid)
        before = {pid: bs.cpu_seconds(pid) for pid in tree}
        threads_before = {pid: bs.thread_cpu_seconds(pid) for pid in tree}
        started = time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - started
        cores, pss, threads = {}, {}, {}
        for pid, name in tree.items():
            kind = bs.short_name(name)
            cores[kind] = cores.get(kind, 0.0) + (bs.cpu_seconds(pid) - before[pid]) / elapsed
            pss[kind] = pss.get(kind, 0) + bs.pss_kib(pid)
            for thread, spent in bs.thread_cpu_seconds(pid).items():
                key = kind + ":" + thread
                threads[key] = threads.get(key, 0.0) + (spent - threads_before[pid].get(thread, 0.0)) / elapsed
        return cores, pss, threads
    finally:
        harness.stop_process_group(process)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--settle", type=float, default=5.0)
    parser.add_argument("--movies", default="still,sample")
    options = parser.parse_args()
    bundle, bare, player = bs.programs(options.build, source)
    load, cores = bs.load_average()
    print("Idle cost over %.0f s after %.0f s of settling, %d runs each, in turns (load average %.1f on %d cores"
          " at the start)" % (options.seconds, options.settle, options.runs, load, cores))
    with harness.Session() as session:
        still = testmovies.build("still")
        still_path = os.path.join(session.folder, "still.swf")
        with open(still_path, "wb") as out:
            out.write(still)
        movies = {
            "still": (session.bundle_variant(bundle, replace={"Contents/Resources/Pendrovale.swf": still}), still_path),
            "sample": (bundle, os.path.join(bundle, "Contents", "Resources", "Pendrovale.swf")),
        }
        for name in options.movies.split(","):
            movie_bundle, movie_path = movies[name]
            results = {"application": [], "bare page": []}
            for run in range(options.runs):
                results["application"].append(measure_once(
                    session, [os.path.join(movie_bundle, harness.EXECUTABLE)],
                    os.path.join(session.folder, "idle-%s-app-%d.log" % (name, run)), options.seconds, options.settle))
                results["bare page"].append(measure_once(
                    session, [bare, player, movie_path],
                    os.path.join(session.folder, "idle-%s-bare-%d.log" % (name, run)), options.seconds, options.settle))
            report(name, results)
    return 0


def report(movie, results):
    print("Movie %s:" % movie)
    totals = {}
    for who, runs in results.items():
        total = [sum(cores.values()) for cores, _, _ in runs]
        pss = [sum(kib.values()) for _, kib, _ in runs]
        totals[who] = bs.median(total)
        kinds = sorted({kind for cores, _, _ in runs for kind in cores})
        parts = ", ".join("%s %.3f" % (kind, bs.median([cores.get(kind, 0.0) for cores, _, _ in runs])) for kind in kinds)
        pss_parts = ", ".join("%s %d" % (kind, bs.median([kib.get(kind, 0) for _, kib, _ in runs]) // 1024)
                              for kind in kinds)
        print("  %-12s cores: median %.3f (%s) [%s]; PSS %d MiB (%s)"
              % (who + ":", bs.median(total), " ".join("%.3f" % t for t in total), parts, bs.median(pss) // 1024,
                 pss_parts))
        threads = {}
        for _, _, spent in runs:
            for thread, value in spent.items():
                threads.setdefault(thread, []).append(value)
        busiest = sorted(((bs.median(values), thread) for thread, values in threads.items()), reverse=True)[:6]
        print("    busiest threads: " + ", ".join("%s %.3f" % (thread, value) for value, thread in busiest))
    print("  ratio application / bare page: %.3f" % bs.ratio(totals["application"], totals["bare page"]))


if __name__ == "__main__":
    sys.exit(main())
