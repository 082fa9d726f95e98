"""End-to-end tests of voice recording through real sound servers: the real
application under Xvfb, a test movie that asks for a recording through
ExternalInterface.call and times its calls with getTimer(), and a private
PulseAudio or PipeWire session (tests/tools/sound_servers.py) whose only
microphone is the monitor of a null sink: silent while nothing plays into
it, a tone of known frequency while the test plays one. The application
finds the server as it would on a desktop, through its runtime folder;
BRINDLEWICK_AUDIO_SOURCE and BRINDLEWICK_AUDIO_SINK are not set.

The recording must hold the whole time from the moment the start request
was answered to the moment the stop request was made, and a fault of the
server or of the temporary folder must not lose a recording silently.
"""

import os
import shutil
import sys
import time
import unittest

import harness
import sound_support

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools")
sys.path.insert(0, os.path.join(TOOLS, "swf"))
sys.path.insert(0, TOOLS)

import sound_servers  # noqa: E402
from testmovies import steps_movie, timed_call, trace, wait  # noqa: E402

START_TIMEOUT = 60.0
RECORDING = "ORBA-1-2ND-2019"
FPS = 24
TONE = 523.25
# How far each end of the recording may lie from the moment it started or
# stopped, as the movie's clock sees them.
END_TOLERANCE = 0.05
LONGEST_GAP = 0.015


def word_movie(seconds, then=()):
    """Records for `seconds`, timing both calls."""
    return steps_movie([
        trace("word: ready"),
        wait(FPS // 2),
        timed_call("doStartRec", "start: "),
        wait(int(round(seconds * FPS))),
        timed_call("doStopRec", "stop: "),
        *then,
        trace("word: end"),
    ], fps=FPS)


def parse_timed(text):
    """(before, after) in seconds from a timed_call trace."""
    before, after, _ = text.split(" ", 2)
    return float(before) / 1000.0, float(after) / 1000.0


class RecordingThroughServersTest(sound_support.PrivateSoundServers, unittest.TestCase):
    def setUp(self):
        self.session = harness.Session()
        self.session.__enter__()
        self.addCleanup(self.session.close)

    def start_movie(self, movie, server, extra_env=None):
        bundle = self.session.bundle_variant(harness.built_bundle(),
                                             replace={"Contents/Resources/Pendrovale.swf": movie.bytes()})
        env = dict(server.client_environment())
        env.update(extra_env or {})
        return self.session.start_app(bundle, extra_env=env)

    def wait_trace(self, app, text, timeout=START_TIMEOUT):
        try:
            return app.wait_for_log("trace: " + text, timeout)[len("trace: " + text):]
        except harness.HarnessError as error:
            raise AssertionError("%s\nlog:\n%s" % (error, app.output())) from None

    def recording_path(self, app_env=None):
        folder = (app_env or {}).get("TMPDIR") or self.session.app_environment()["TMPDIR"]
        return os.path.join(folder, RECORDING)

    def record_two_words(self, server):
        """A word from the silent microphone, then one while the tone plays;
        returns what assert_whole() takes for each."""
        movie = steps_movie([
            trace("word: ready"),
            wait(FPS // 2),
            timed_call("doStartRec", "silent start: "),
            wait(2 * FPS),
            timed_call("doStopRec", "silent stop: "),
            trace("word: silent done"),
            # Time for the test to start the tone.
            wait(3 * FPS),
            timed_call("doStartRec", "start: "),
            wait(2 * FPS),
            timed_call("doStopRec", "stop: "),
            trace("word: end"),
        ], fps=FPS)
        app = self.start_movie(movie, server)
        silent_start = parse_timed(self.wait_trace(app, "silent start: "))
        silent_stop = parse_timed(self.wait_trace(app, "silent stop: "))
        self.wait_trace(app, "word: silent done")
        silent = sound_servers.measure(self.recording_path(), self.session.folder)
        with server.tone(TONE):
            start = parse_timed(self.wait_trace(app, "start: "))
            stop = parse_timed(self.wait_trace(app, "stop: "))
            self.wait_trace(app, "word: end")
        output = app.output()
        app.stop()
        speaking = sound_servers.measure(self.recording_path(), self.session.folder)
        return (silent_start, silent_stop, silent, output), (start, stop, speaking, output)

    def assert_whole(self, start, stop, measured, output, speaking):
        # The recording runs from the answer to the start request to the
        # stop request.
        shortest = stop[0] - start[1] - END_TOLERANCE
        longest = stop[1] - start[1] + END_TOLERANCE
        detail = "%r; start call %.3f-%.3f s, stop call %.3f-%.3f s\nlog:\n%s" % (
            measured, start[0], start[1], stop[0], stop[1], output)
        self.assertTrue(measured.playable, detail)
        self.assertGreaterEqual(measured.seconds, shortest, detail)
        self.assertLessEqual(measured.seconds, longest, detail)
        self.assertNotIn("Failure, recorder", output)
        if not speaking:
            self.assertLess(measured.peak, 0.01, detail)
            return
        self.assertIsNotNone(measured.first_sound, detail)
        self.assertLessEqual(measured.first_sound, END_TOLERANCE, detail)
        self.assertGreaterEqual(measured.last_sound, measured.seconds - END_TOLERANCE, detail)
        # No silence inside the tone: the recorder fills a gap of the
        # microphone's timeline longer than 20 ms with silence, so a longer
        # run would be sound it lost (a starved sound server may skip a few
        # milliseconds of the tone itself).
        self.assertLess(measured.longest_gap, LONGEST_GAP, detail)
        self.assertAlmostEqual(measured.frequency, TONE, delta=TONE * 0.01, msg=detail)

    def test_two_second_words_through_pulseaudio(self):
        silent, speaking = self.record_two_words(self.pulseaudio())
        self.assert_whole(*silent, speaking=False)
        self.assert_whole(*speaking, speaking=True)

    def test_two_second_words_through_pipewire(self):
        silent, speaking = self.record_two_words(self.pipewire())
        self.assert_whole(*silent, speaking=False)
        self.assert_whole(*speaking, speaking=True)

    def test_the_server_killed_while_recording_keeps_what_was_recorded(self):
        server = self.pulseaudio()
        with server.tone(TONE):
            app = self.start_movie(word_movie(3.0, then=[wait(FPS // 2), trace("word: after")]), server)
            self.wait_trace(app, "start: ")
            started = time.monotonic()
            time.sleep(1.0)
            server.kill()
            killed = time.monotonic() - started
        self.wait_trace(app, "word: end")
        output = app.output()
        # The course went on after the failed recording.
        self.assertIsNone(app.process.poll(), output)
        self.assertIn("trace: word: after", output)
        failures = [line for line in app.log_messages() if "ecording" in line and not line.startswith("trace: ")]
        self.assertEqual(len(failures), 1, output)
        app.stop()
        measured = sound_servers.measure(self.recording_path(), self.session.folder)
        self.assertTrue(measured.playable, "%r\n%s" % (measured, output))
        # What was recorded until the server died, give or take the time the
        # test took to see the start and to kill it.
        self.assertGreater(measured.seconds, killed - 0.4, measured)
        self.assertLess(measured.seconds, killed + 0.2, measured)

    def test_a_recording_that_fills_the_folder_leaves_the_previous_one(self):
        server = self.pulseaudio()
        tiny = sound_servers.TinyFolder(self.session.folder, size=64 * 1024)
        self.addCleanup(tiny.close)
        if not tiny.mounted:
            self.skipTest(tiny.unavailable)
        movie = steps_movie([
            trace("word: ready"),
            wait(FPS // 2),
            timed_call("doStartRec", "first start: "),
            wait(FPS // 2),
            timed_call("doStopRec", "first stop: "),
            trace("word: first done"),
            wait(FPS * 2),
            timed_call("doStartRec", "start: "),
            wait(FPS * 3),
            timed_call("doStopRec", "stop: "),
            trace("word: end"),
        ], fps=FPS)
        with server.tone(TONE):
            app = self.start_movie(movie, server, extra_env={"TMPDIR": tiny.path})
            self.wait_trace(app, "word: first done")
            path = os.path.join(tiny.path, RECORDING)
            with open(path, "rb") as recording:
                good = recording.read()
            self.wait_trace(app, "word: end")
        output = app.output()
        failures = [line for line in app.log_messages() if "ecording" in line and not line.startswith("trace: ")]
        self.assertEqual(len(failures), 1, output)
        self.assertNotIn("Failure, recorder", output)
        with open(path, "rb") as recording:
            self.assertTrue(recording.read() == good, "the previous recording was destroyed\n" + output)
        self.assertEqual(sorted(os.listdir(tiny.path)), [RECORDING])
        self.assertTrue(sound_servers.measure(path, self.session.folder).playable)


if __name__ == "__main__":
    unittest.main()
