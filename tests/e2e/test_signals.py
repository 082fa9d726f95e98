"""End-to-end tests of the end of a session: SIGTERM (the session or the
system stopping the program), SIGINT (Ctrl-C in a terminal), SIGHUP (the
terminal going away) and the end of the session bus take the path that
closing the window takes: the same teardown, status 0, no process of the
program left, and a recording in progress finished as "Stop" finishes it.

The real application under Xvfb and openbox; a GStreamer test tone stands
in for the microphone (harness.TEST_AUDIO). The bundle comes from
BRINDLEWICK_BUNDLE (set by ctest).
"""

import os
import signal
import sys
import unittest

import harness

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools")
sys.path.insert(0, os.path.join(TOOLS, "swf"))
sys.path.insert(0, TOOLS)

import sound_servers  # noqa: E402
from testmovies import call, steps_movie, trace, wait  # noqa: E402

START_TIMEOUT = 60.0
STEP_TIMEOUT = 20.0
FULL_SCREEN = "_NET_WM_STATE_FULLSCREEN"
RECORDING = "ORBA-1-2ND-2019"
FPS = 12
# The test tone's frequency (harness.TEST_AUDIO).
TONE = 440.0


def recording_movie():
    """Starts a recording, says so a second later, and never stops it."""
    return steps_movie([
        trace("rec: start"),
        call("doStartRec", label="doStartRec: "),
        wait(FPS),
        trace("rec: one second"),
    ], fps=FPS)


class EndOfSessionTest(unittest.TestCase):
    def setUp(self):
        self.session = harness.Session(window_manager=True)
        self.session.__enter__()
        self.addCleanup(self.session.close)

    def start_course(self, bundle=None, extra_env=None):
        """Starts the course and waits until it is full screen and its web
        process runs, so that there is something to end."""
        app = self.session.start_app(bundle or harness.built_bundle(), extra_env=extra_env)
        window = app.wait_for_window(START_TIMEOUT)
        self.session.wait_for_state(window, FULL_SCREEN, timeout=START_TIMEOUT)
        harness.poll(lambda: len(app.processes_left()) > 1, START_TIMEOUT, "the course's web process")
        return app, window

    def assert_ended_cleanly(self, app):
        self.assertEqual(app.wait_for_exit(STEP_TIMEOUT), 0, app.output())
        try:
            harness.poll(lambda: not app.processes_left(), STEP_TIMEOUT, "the course's processes to end")
        except harness.HarnessError as error:
            raise AssertionError("%s: %s left" % (error, app.processes_left())) from None
        self.assertNotIn("CRITICAL", app.output())

    def test_signals_end_the_program_with_status_0(self):
        # The signal, and whether it goes to the program alone or to its
        # whole process group (as a terminal's Ctrl-C does, or a service
        # manager stopping everything in the session).
        cases = [
            (signal.SIGTERM, "the program"),
            (signal.SIGTERM, "the process group"),
            (signal.SIGINT, "the process group"),
            (signal.SIGHUP, "the program"),
        ]
        for number, to in cases:
            with self.subTest(signal=number.name, to=to):
                app, window = self.start_course()
                if to == "the program":
                    os.kill(app.pid, number)
                else:
                    os.killpg(app.pid, number)
                self.assert_ended_cleanly(app)
                self.assertIn("Ending on %s" % number.name, app.log_messages())

    def test_end_of_the_session_bus_ends_the_program_with_status_0(self):
        bus = self.session.start_bus()
        app, window = self.start_course(extra_env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
        bus.stop()
        self.assert_ended_cleanly(app)

    def test_sigterm_ends_the_program_while_the_microphone_alert_is_open(self):
        # A temporary folder that does not exist takes no recording: the
        # start shows the modal microphone alert, and waits for its OK.
        bundle = self.session.bundle_variant(harness.built_bundle(),
                                             replace={"Contents/Resources/Pendrovale.swf": recording_movie().bytes()})
        env = dict(harness.TEST_AUDIO, TMPDIR=os.path.join(self.session.folder, "no-such-folder"))
        app, window = self.start_course(bundle, env)
        alert = harness.poll(lambda: next((other for other in app.windows() if other != window), None), STEP_TIMEOUT,
                             "the microphone alert")
        self.assertNotIn("trace: doStartRec: return to AS", app.log_messages())
        os.kill(app.pid, signal.SIGTERM)
        self.assert_ended_cleanly(app)
        self.assertIn("Ending on SIGTERM", app.log_messages())
        self.assertNotIn(alert, app.windows())

    def test_recording_in_progress_is_finished_and_kept(self):
        tmp = self.session.app_environment()["TMPDIR"]
        bundle = self.session.bundle_variant(harness.built_bundle(),
                                             replace={"Contents/Resources/Pendrovale.swf": recording_movie().bytes()})

        def close_window(app, window):
            self.session.close_window(window)

        def send_sigterm(app, window):
            os.kill(app.pid, signal.SIGTERM)

        for name, end in (("closing the window", close_window), ("SIGTERM", send_sigterm)):
            with self.subTest(name):
                recording = os.path.join(tmp, RECORDING)
                if os.path.exists(recording):
                    os.remove(recording)
                app, window = self.start_course(bundle, harness.TEST_AUDIO)
                try:
                    app.wait_for_log("trace: rec: one second", START_TIMEOUT)
                except harness.HarnessError as error:
                    raise AssertionError("%s\nlog:\n%s" % (error, app.output())) from None
                self.assertIn("trace: doStartRec: return to AS", app.log_messages())
                end(app, window)
                self.assert_ended_cleanly(app)
                self.assertEqual(sorted(os.listdir(tmp)), [RECORDING], app.output())
                measured = sound_servers.measure(recording, scratch=self.session.folder)
                self.assertTrue(measured.playable, measured)
                # A second of the tone at least, the time until the end
                # came included.
                self.assertGreater(measured.seconds, 0.9, measured)
                self.assertAlmostEqual(measured.frequency, TONE, delta=TONE * 0.02, msg=measured)


if __name__ == "__main__":
    unittest.main()
