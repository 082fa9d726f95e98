"""End-to-end tests of the movie host: the real application plays test
movies with Ruffle in WebKitGTK under Xvfb, with and without a window
manager, and the tests read what the movies trace in the log.

Each test makes its own bundle: the built Brindlewick.app with the test's
main movie as Contents/Resources/Pendrovale.swf, a content archive packed
with brindlewick-tool (holding DATA/Menu/Child.swf), the lip-sync track
LipSync/TEST.LIP (codes 0 5 9) and a plain text resource notes.txt.

The bundle comes from BRINDLEWICK_BUNDLE (set by ctest); the tool lies in
bin/ beside it.
"""

import os
import subprocess
import sys
import time
import unittest

import harness

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "swf"))

import testmovies  # noqa: E402

FULL_SCREEN = "_NET_WM_STATE_FULLSCREEN"
# The player takes over a second to start under Xvfb; allow for a busy
# machine running tests in parallel.
START_TIMEOUT = 60.0
STEP_TIMEOUT = 20.0
NOTES = b"greeting=hello&from=notes"
AUDIO = harness.TEST_AUDIO
built_bundle = harness.built_bundle
tool = harness.built_tool


def course_files(folder):
    """The archive and the lip-sync file of the test course, made in
    `folder`; returns {bundle path: bytes} for make_bundle_variant."""
    root = os.path.join(folder, "archive-root")
    os.makedirs(os.path.join(root, "DATA", "Menu"))
    with open(os.path.join(root, "DATA", "Menu", "Child.swf"), "wb") as child:
        child.write(testmovies.build("child"))
    archive = os.path.join(folder, "pendrovale.bin")
    subprocess.run([tool(), "pack", root, archive], check=True, capture_output=True)

    track = os.path.join(folder, "track.txt")
    with open(track, "w") as source:
        source.write("0 5 9\n")
    lip = os.path.join(folder, "TEST.LIP")
    subprocess.run([tool(), "lipsync", "--make", track, lip], check=True, capture_output=True)

    with open(archive, "rb") as a, open(lip, "rb") as l:
        return {
            "Contents/Resources/pendrovale.bin": a.read(),
            "Contents/Resources/LipSync/TEST.LIP": l.read(),
            "Contents/Resources/notes.txt": NOTES,
        }


class MovieHostTest(unittest.TestCase):
    window_manager = False

    def setUp(self):
        self.session = harness.Session(window_manager=self.window_manager)
        self.session.__enter__()
        self.addCleanup(self.session.close)

    def start(self, movie_name):
        files = course_files(self.session.folder)
        files["Contents/Resources/Pendrovale.swf"] = testmovies.build(movie_name)
        bundle = self.session.bundle_variant(built_bundle(), replace=files)
        self.app = self.session.start_app(bundle, extra_env=AUDIO)
        self.window = self.app.wait_for_window(timeout=START_TIMEOUT)
        return self.app

    def wait_trace(self, text, timeout=STEP_TIMEOUT):
        try:
            return self.app.wait_for_log("trace: " + text, timeout)
        except harness.HarnessError as error:
            raise AssertionError("%s\nlog so far:\n%s" % (error, self.app.output())) from None

    def traces(self):
        return [message[len("trace: "):] for message in self.app.log_messages() if message.startswith("trace: ")]


class PlayingTest(MovieHostTest):
    def test_movie_gets_sub_movie_text_lipsync_and_answers_and_survives_a_missing_name(self):
        self.start("probe")
        self.wait_trace("main: start", START_TIMEOUT)
        # The sub-movie came out of the archive deciphered, and plays.
        self.wait_trace("child: playing")
        # The plain resource arrived as it is on disk.
        self.wait_trace("text: " + NOTES.decode())
        # The lip-sync track, set by the shell while the command ran, is in
        # the movie's variable by the next frame.
        self.wait_trace("lipsync: 059")
        self.assertIn("lipsync: asked", self.traces(), "the FS command did not return to the movie")
        # A function call has its answer at once.
        self.wait_trace("doStartRec: return to AS")
        # A name not in the archive was left unanswered and the movie went on.
        self.wait_trace("main: after missing")
        traces = self.traces()
        self.assertEqual(traces.index("main: start"), 0, traces)
        self.assertLess(traces.index("lipsync: asked"), traces.index("lipsync: 059"), traces)
        self.assertIsNone(self.app.process.poll(), "the application ended:\n" + self.app.output())


class MissingPlayerTest(MovieHostTest):
    def test_without_the_player_runtime_the_view_stays_black_and_the_log_says_so_once(self):
        plugins = ["Contents/PlugIns/Flash Player10.plugin", "Contents/PlugIns/Flash Player11.plugin"]
        bundle = self.session.bundle_variant(built_bundle(), without=plugins,
                                             replace={"Contents/Resources/Pendrovale.swf": testmovies.build("hello")})
        self.app = self.session.start_app(bundle)
        self.app.wait_for_window(timeout=START_TIMEOUT)
        self.app.wait_for_log("Cannot find the Flash player runtime", STEP_TIMEOUT)
        # Give a player that should not be there the time to show itself.
        time.sleep(2)
        messages = self.app.log_messages()
        self.assertEqual(len([m for m in messages if m.startswith("Cannot find the Flash player runtime")]), 1, messages)
        self.assertEqual(self.traces(), [])
        self.assertIsNone(self.app.process.poll(), "the application ended:\n" + self.app.output())


class ExitTest(MovieHostTest):
    def test_exit_command_ends_the_application_with_status_0(self):
        app = self.start("exit-command")
        self.wait_trace("exit: start", START_TIMEOUT)
        self.assertEqual(app.wait_for_exit(STEP_TIMEOUT), 0, app.output())
        self.assertNotIn("exit: still running", self.traces())


class ScreenModesTest(MovieHostTest):
    """Without a window manager the shell emulates full screen: the window
    covers the screen, and "doMinimize" gives it back its own size."""

    def test_do_minimize_and_do_maximize_resize_the_window(self):
        self.start("screen-modes")
        self.wait_trace("modes: start", START_TIMEOUT)
        screen = self.session.screen_size()
        self.session.wait_for_geometry(self.window, (0, 0, screen[0], screen[1]), STEP_TIMEOUT)
        self.wait_trace("doMinimize: return to AS")
        windowed = harness.poll(lambda: (lambda g: g if g[2:] != screen else None)(self.session.geometry(self.window)),
                                STEP_TIMEOUT, "a window smaller than the screen")
        self.assertLess(windowed[2], screen[0])
        self.wait_trace("doMaximize: return to AS")
        self.session.wait_for_geometry(self.window, (0, 0, screen[0], screen[1]), STEP_TIMEOUT)


class WindowManagerTest(MovieHostTest):
    """With openbox the shell uses the native full screen."""

    window_manager = True

    def test_do_minimize_and_do_maximize_switch_native_full_screen(self):
        self.start("screen-modes")
        self.wait_trace("modes: start", START_TIMEOUT)
        self.session.wait_for_state(self.window, FULL_SCREEN, True, STEP_TIMEOUT)
        self.wait_trace("doMinimize: return to AS")
        self.session.wait_for_state(self.window, FULL_SCREEN, False, STEP_TIMEOUT)
        self.wait_trace("doMaximize: return to AS")
        self.session.wait_for_state(self.window, FULL_SCREEN, True, STEP_TIMEOUT)

    def test_exit_call_answers_the_movie_then_ends_the_application(self):
        app = self.start("exit-call")
        self.wait_trace("exit: start", START_TIMEOUT)
        # The quit waits a second, so the movie has its answer first.
        self.wait_trace("doExit: return to AS")
        self.assertEqual(app.wait_for_exit(STEP_TIMEOUT), 0, app.output())
        self.assertNotIn("exit: still running", self.traces())


if __name__ == "__main__":
    unittest.main()
