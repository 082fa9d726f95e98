"""What the sound tests and the sound benchmark share: when each movie
frame that starts a sound ran, read from its trace, and when the sound was
heard, read from the sound server's monitor (tests/tools/sound_servers.py).

The sound movies of tests/tools/swf/testmovies.py trace, in the frame that
starts a sound, right after starting it, getTimer() and the wall-clock time
in milliseconds (new Date().getTime()): the player's clock is the browser's
wall clock, so a frame's time and the monitor's times (time.time() of each
recorded sample) are on one clock, and the time a trace takes to reach the
log does not count.

Standard library only.
"""

import os
import re
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))

import sound_servers  # noqa: E402

# "sound 3 start tag 2210 1798882513618": tone K of the onset movies.
ONSET_TRACE = re.compile(r"trace: sound (\d+) start (\w+) (-?\d+) (\d+)$")
# "stream second 4 4010 1798882513618": the frame whose block starts burst K.
STREAM_TRACE = re.compile(r"trace: stream second (\d+) (-?\d+) (\d+)$")
# "tone 12 11010 1798882513618": tone K of the looping movie.
LOOP_TRACE = re.compile(r"trace: tone (\d+) (-?\d+) (\d+)$")

# A frame's sound is looked for from this long before the frame (the
# frame's own time is taken after it started the sound) ...
EARLY = 0.02
# ... up to this long after it.
LATE = 1.0


class PrivateSoundServers:
    """For a unittest.TestCase whose self.session is a harness.Session:
    starts a private sound server in the session's folder, skips the test
    where one cannot run here, and stops it when the test ends. Programs
    the test needs besides the server's go in ALSO_NEEDED."""

    ALSO_NEEDED = ()

    def start_server(self, server_class, programs):
        missing = sound_servers.missing_programs(tuple(programs) + tuple(self.ALSO_NEEDED))
        if missing:
            self.skipTest("missing programs: " + " ".join(missing))
        server = server_class(os.path.join(self.session.folder, "sound"))
        try:
            server.start()
        except sound_servers.SoundServerError as error:
            server.close()
            self.skipTest("%s cannot run here: %s" % (server.name, error))
        self.addCleanup(server.close)
        return server

    def pulseaudio(self):
        return self.start_server(sound_servers.PulseAudio, sound_servers.PULSEAUDIO_PROGRAMS)

    def pipewire(self):
        return self.start_server(sound_servers.PipeWire, sound_servers.PIPEWIRE_PROGRAMS)


def frame_times(lines, pattern):
    """{K: wall-clock seconds} of the frames whose traces among `lines` (the
    log's lines, with or without the log's prefix) match `pattern`."""
    times = {}
    for line in lines:
        text = line.split("brindlewick: ", 1)[-1].rstrip("\n")
        found = pattern.search(text)
        if found:
            times[int(found.group(1))] = int(found.groups()[-1]) / 1000.0
    return times


def heard_after(spans, at, frequency=None, tolerance=0.05):
    """The first of `spans` (sound_servers.SoundSpan) that starts between
    EARLY before and LATE after the wall-clock time `at`, with a pitch
    within `tolerance` (a fraction) of `frequency` when one is given."""
    for span in spans:
        if span.start < at - EARLY or span.start > at + LATE:
            continue
        if frequency is not None and abs(span.frequency - frequency) > tolerance * frequency:
            continue
        return span
    return None


def latencies(spans, times, frequency=None):
    """{K: seconds from frame K to its sound} for the frames in `times`
    whose sound was heard; {K: None} for the others."""
    result = {}
    for number, at in sorted(times.items()):
        span = heard_after(spans, at, frequency)
        result[number] = None if span is None else span.start - at
    return result


def median(values):
    values = [value for value in values if value is not None]
    return statistics.median(values) if values else float("nan")


def milliseconds(value):
    return "-" if value is None else "%.0f" % (value * 1000.0)
