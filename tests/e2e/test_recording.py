"""End-to-end test of voice recording: a test movie drives the five
recording commands through ExternalInterface.call in the real application
under Xvfb, and the recording file appears and disappears as it should.

A GStreamer test tone stands in for the microphone and a fake sink for the
speaker (BRINDLEWICK_AUDIO_SOURCE / BRINDLEWICK_AUDIO_SINK), so the test needs
neither sound hardware nor a sound server.
"""

import os
import sys
import unittest

import harness

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "swf"))

import testmovies  # noqa: E402
from testmovies import call, steps_movie, trace, wait  # noqa: E402

START_TIMEOUT = 60.0
STEP_TIMEOUT = 20.0
RECORDING = "ORBA-1-2ND-2019"
AUDIO = harness.TEST_AUDIO
FPS = 12


def record_and_play_movie():
    """Records about a second, plays it back, stops the playback."""
    return steps_movie([
        trace("rec: start"),
        call("doStartRec", label="doStartRec: "),
        wait(FPS),
        call("doStopRec", label="doStopRec: "),
        call("doPlayRec", label="doPlayRec: "),
        wait(FPS // 2),
        call("doStopPlayRec", label="doStopPlayRec: "),
        trace("rec: end"),
    ], fps=FPS)


def discard_movie():
    """Discards the recording, twice."""
    return steps_movie([
        trace("discard: start"),
        call("resetRec", label="resetRec: "),
        call("resetRec", label="resetRec again: "),
        trace("discard: end"),
    ], fps=FPS)


class RecordingTest(unittest.TestCase):
    def setUp(self):
        self.session = harness.Session()
        self.session.__enter__()
        self.addCleanup(self.session.close)
        self.recording = os.path.join(self.session.app_environment()["TMPDIR"], RECORDING)

    def run_movie(self, movie, last_trace):
        bundle = self.session.bundle_variant(harness.built_bundle(),
                                             replace={"Contents/Resources/Pendrovale.swf": movie.bytes()})
        app = self.session.start_app(bundle, extra_env=AUDIO)
        try:
            app.wait_for_log("trace: " + last_trace, START_TIMEOUT)
        except harness.HarnessError as error:
            raise AssertionError("%s\nlog:\n%s" % (error, app.output())) from None
        traces = [line[len("trace: "):] for line in app.log_messages() if line.startswith("trace: ")]
        app.stop()
        return app, traces

    def test_record_play_and_discard_through_the_movie(self):
        self.assertFalse(os.path.exists(self.recording))

        app, traces = self.run_movie(record_and_play_movie(), "rec: end")
        for name in ("doStartRec", "doStopRec", "doPlayRec", "doStopPlayRec"):
            self.assertIn("%s: return to AS" % name, traces)
        # The microphone alert was not needed.
        self.assertNotIn("Failure, recorder", app.output())
        # About a second of mono lossless audio in an MP4 file.
        self.assertTrue(os.path.isfile(self.recording), app.output())
        size = os.path.getsize(self.recording)
        self.assertGreater(size, 10000, "the recording is too small to hold a second of audio")
        with open(self.recording, "rb") as recording:
            head = recording.read(12)
        self.assertEqual(head[4:8], b"ftyp", "not an MP4 container")

        app, traces = self.run_movie(discard_movie(), "discard: end")
        self.assertIn("resetRec: return to AS", traces)
        self.assertIn("resetRec again: return to AS", traces)
        self.assertFalse(os.path.exists(self.recording))


if __name__ == "__main__":
    unittest.main()
