"""End-to-end tests of the program's command line and of its window's
identity: --help and --version print and end without a window, an unknown
option or an argument is a usage error (status 2), GTK's own options still
work; the window's class and Wayland app id are the application's id, and
its icon is ours.

The bundle comes from BRINDLEWICK_BUNDLE (set by ctest).
"""

import os
import re
import subprocess
import unittest

import harness
import window_identity
from window_identity import APP_ID

START_TIMEOUT = 60.0


class CommandLineTest(unittest.TestCase):
    # arguments, exit status, text on standard output, text on standard error
    CASES = [
        (["--help"], 0, "--version", ""),
        (["-h"], 0, "Usage:", ""),
        (["--help-gtk"], 0, "--display=DISPLAY", ""),
        (["--version"], 0, "Brindlewick ", ""),
        (["--bogus-option"], 2, "", "Unknown option --bogus-option"),
        (["--version", "--bogus-option"], 2, "", "Unknown option --bogus-option"),
        (["lesson.swf"], 2, "", 'takes no arguments, and was given "lesson.swf"'),
        # GTK's own option, read: the display it names cannot be opened.
        (["--display=:65000"], 1, "", "brindlewick: Cannot open the display"),
    ]

    def test_cases(self):
        program = os.path.join(harness.built_bundle(), harness.EXECUTABLE)
        # No display at all: a case that tried to open a window would fail
        # with status 1 instead.
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", "HOME": "/nonexistent"}
        for arguments, status, output, error in self.CASES:
            with self.subTest(arguments=arguments):
                result = subprocess.run([program, *arguments], env=env, capture_output=True, text=True,
                                        stdin=subprocess.DEVNULL, timeout=harness.DEFAULT_TIMEOUT)
                self.assertEqual(result.returncode, status, result)
                self.assertIn(output, result.stdout)
                self.assertIn(error, result.stderr)
                if status == 2:
                    self.assertEqual(result.stdout, "")
                    self.assertIn('Try "brindlewick --help"', result.stderr)

    def test_version_is_the_projects(self):
        program = os.path.join(harness.built_bundle(), harness.EXECUTABLE)
        result = subprocess.run([program, "--version"], capture_output=True, text=True, check=True,
                                timeout=harness.DEFAULT_TIMEOUT)
        self.assertRegex(result.stdout, r"^Brindlewick \d+\.\d+(\.\d+)*\n$")


class WindowIdentityTest(unittest.TestCase):
    def setUp(self):
        self.session = harness.Session()
        self.session.__enter__()
        self.addCleanup(self.session.close)

    def test_x11_window_has_the_application_id_as_class_and_our_icon(self):
        # From the build folder the icon theme has no icon of ours: the
        # window takes the bundle's.
        app = self.session.start_app(harness.built_bundle())
        window = app.wait_for_window(timeout=START_TIMEOUT)
        self.assertEqual(window_identity.window_class(self.session, window), (APP_ID, APP_ID))
        # The default icon is set before the window exists.
        self.assertEqual(window_identity.icon_problems(window_identity.window_icons(self.session, window)), [])

    def test_gtk_name_and_class_options_win(self):
        app = self.session.start_app(harness.built_bundle(), args=["--name=lessons", "--class=School"])
        window = app.wait_for_window(timeout=START_TIMEOUT)
        self.assertEqual(window_identity.window_class(self.session, window), ("lessons", "School"))


class WaylandTest(unittest.TestCase):
    """Under a Wayland compositor (weston, headless), the window's app id is
    the application's id, by which the compositor finds the desktop entry
    and its icon. WAYLAND_DEBUG makes the program print the requests it
    sends; GDK_BACKEND=wayland keeps it from falling back to X11."""

    def test_window_app_id_is_the_application_id(self):
        session = harness.Session()
        session.__enter__()
        self.addCleanup(session.close)
        env = session.app_environment()
        runtime = env["XDG_RUNTIME_DIR"]
        socket = "brindlewick-test-wayland"
        with open(os.path.join(session.folder, "weston.log"), "wb") as log:
            weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--socket=" + socket, "--idle-time=0"],
                                      env={"PATH": env["PATH"], "XDG_RUNTIME_DIR": runtime, "HOME": env["HOME"]},
                                      stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.addCleanup(harness.stop_process, weston)
        harness.poll(lambda: os.path.exists(os.path.join(runtime, socket)), what="weston's socket")

        app = session.start_app(harness.built_bundle(), extra_env={
            "GDK_BACKEND": "wayland", "WAYLAND_DISPLAY": socket, "WAYLAND_DEBUG": "client"})
        self.addCleanup(app.stop)
        request = harness.poll(lambda: re.search(r"xdg_toplevel@\d+\.set_app_id\(\"([^\"]*)\"\)", app.output()),
                               timeout=START_TIMEOUT, what="the window's app id")
        self.assertEqual(request.group(1), APP_ID)


if __name__ == "__main__":
    unittest.main()
