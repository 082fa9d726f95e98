#!/usr/bin/env python3
"""The course's sound against a bare WebKitGTK page, on real sound servers:
how long after its frame a sound is heard, and how far a stream sound
lies from its frames. It prints figures and asserts nothing.

Both play the same movies of tests/tools/swf/testmovies.py, in turns,
under an Xvfb of their own, through a private PulseAudio and a private
PipeWire session (tests/tools/sound_servers.py), whose sink's monitor is
recorded with the wall-clock time of each sample; each movie frame that
starts a sound traces the wall-clock time (tests/e2e/sound_support.py):
  onset    "sound-onset": ten tones, one a second, started by StartSound
           tags and Sound.start(); for each, the seconds from its frame to
           the first sample of it on the monitor;
  stream   "sound-stream": a stream sound of 22 s with a burst at the start
           of each second; for each, the seconds from the frame whose block
           starts it to its first sample on the monitor (the offset), and
           how that changes over the 20 s (the drift: the median of the
           last five offsets less that of the first five).
The application plays them from a bundle whose main movie they are,
moviehost-bare-player (a WebKitGTK window whose page plays the movie with
the pristine Ruffle from node_modules, WebKit's autoplay policy "allow" and
the canvas renderer, as the application's view under software graphics)
from the file. Neither is clicked.

Targets: a frame's sound within 0.6 of the bare page's time after its
frame (ratio of the medians), and a stream sound within 45 ms of its frames
throughout.

Usage: sound.py BUILD_DIR [--runs N] [--servers pulseaudio,pipewire]
"""

import argparse
import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.normpath(os.path.join(here, "..", ".."))
sys.path.insert(0, os.path.join(source, "tests", "e2e"))
sys.path.insert(0, os.path.join(source, "tests", "tools"))
sys.path.insert(0, os.path.join(source, "tests", "tools", "swf"))
sys.path.insert(0, os.path.join(source, "bench", "support"))

import benchsupport as bs  # noqa: E402
import harness  # noqa: E402
import sound_servers  # noqa: E402
import sound_support  # noqa: E402
import testmovies  # noqa: E402

SERVERS = {"pulseaudio": sound_servers.PulseAudio, "pipewire": sound_servers.PipeWire}
PLAYERS = ("application", "bare page")
ONSET_TARGET = 0.6
STREAM_TARGET = 0.045


def play(session, command, log_path, env, done):
    """Runs `command` until its output holds `done`; returns its output's
    lines."""
    _, process = bs.launch(session, command, log_path, env)
    try:
        _, text = bs.wait_for_text(log_path, done, process, timeout=90.0)
        return text.splitlines()
    finally:
        harness.stop_process_group(process)


def measure(session, server, monitor, who, commands, env, run):
    """{"onset": {K: seconds}, "stream": {K: seconds}} of one run."""
    result = {}
    for kind, pattern, frequency, done in (
            ("onset", sound_support.ONSET_TRACE, testmovies.ONSET_TONE_HZ, "trace: sound done"),
            ("stream", sound_support.STREAM_TRACE, testmovies.STREAM_BURST_HZ, "trace: stream done")):
        log_path = os.path.join(session.folder, "%s-%s-%s-%d.log" % (server.name, who[:3], kind, run))
        lines = play(session, commands[kind], log_path, env, done)
        # The last sound has had time to reach the monitor.
        time.sleep(0.5)
        times = sound_support.frame_times(lines, pattern)
        result[kind] = sound_support.latencies(monitor.sound_spans(), times, frequency)
    return result


def report(server_name, results, runs, load_at_start):
    ms = sound_support.milliseconds
    print("%s (%d runs each, in turns; load average %.1f at the start):" % (server_name, runs, load_at_start))
    medians = {}
    for who in PLAYERS:
        onsets = [value for run in results[who] for value in run["onset"].values()]
        offsets = [value for run in results[who] for value in run["stream"].values()]
        missed = len([value for value in onsets + offsets if value is None])
        drifts = []
        worst = []
        for run in results[who]:
            stream = [run["stream"][k] for k in sorted(run["stream"]) if run["stream"][k] is not None]
            if len(stream) >= 10:
                drifts.append(sound_support.median(stream[-5:]) - sound_support.median(stream[:5]))
            if stream:
                worst.append(max(stream, key=abs))
        medians[who] = (sound_support.median(onsets), sound_support.median(offsets))
        print("  %-12s onset after its frame: median %s ms (per run: %s)" % (
            who + ":", ms(medians[who][0]), "; ".join(" ".join(ms(run["onset"][k]) for k in sorted(run["onset"]))
                                                     for run in results[who])))
        print("  %-12s stream's offset from its frames: median %s ms, farthest %s ms, drift over 20 s %s ms"
              " (per run: %s)%s" % (
                  "", ms(medians[who][1]), ms(max(worst, key=abs)) if worst else "-",
                  " ".join(ms(d) for d in drifts) or "-",
                  "; ".join(" ".join(ms(run["stream"][k]) for k in sorted(run["stream"])) for run in results[who]),
                  (" (%d sounds not heard)" % missed) if missed else ""))
    onset_ratio = bs.ratio(medians["application"][0], medians["bare page"][0])
    stream_ratio = bs.ratio(medians["application"][1], medians["bare page"][1])
    print("  ratio application / bare page: onset %.3f (target: at most %.1f); stream offset %.3f" % (
        onset_ratio, ONSET_TARGET, stream_ratio))
    farthest = max((abs(value) for run in results["application"] for value in run["stream"].values()
                    if value is not None), default=float("nan"))
    print("  application's stream within %.0f ms of its frames throughout: %s (farthest %s ms)" % (
        STREAM_TARGET * 1000, "yes" if farthest <= STREAM_TARGET else "no", ms(farthest)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--servers", default="pulseaudio,pipewire")
    options = parser.parse_args()
    bundle, bare, player = bs.programs(options.build, source)
    for server_name in options.servers.split(","):
        server_class = SERVERS[server_name]
        load_at_start, _ = bs.load_average()
        with harness.Session() as session:
            server = server_class(os.path.join(session.folder, "sound"))
            try:
                server.start()
            except sound_servers.SoundServerError as error:
                print("%s: cannot run here: %s" % (server_class.name, error))
                server.close()
                continue
            try:
                with server.record_monitor() as monitor:
                    commands = {who: {} for who in PLAYERS}
                    for kind, name in (("onset", "sound-onset"), ("stream", "sound-stream")):
                        movie = testmovies.build(name)
                        path = os.path.join(session.folder, name + ".swf")
                        with open(path, "wb") as out:
                            out.write(movie)
                        variant = session.bundle_variant(bundle, replace={"Contents/Resources/Pendrovale.swf": movie})
                        commands["application"][kind] = [os.path.join(variant, harness.EXECUTABLE)]
                        commands["bare page"][kind] = [bare, player, path]
                    environments = {
                        "application": server.client_environment(),
                        "bare page": dict(server.client_environment(), BARE_PLAYER_RENDERER="canvas",
                                          BARE_PLAYER_AUTOPLAY="allow"),
                    }
                    results = {who: [] for who in PLAYERS}
                    for run in range(options.runs):
                        for who in PLAYERS:
                            results[who].append(measure(session, server, monitor, who, commands[who],
                                                        environments[who], run))
            finally:
                server.close()
        report(server_class.name, results, options.runs, load_at_start)
    return 0


if __name__ == "__main__":
    sys.exit(main())
