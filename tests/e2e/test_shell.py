"""End-to-end tests of the application shell: the real program from the built
bundle under Xvfb, with and without a window manager.

The bundle comes from BRINDLEWICK_BUNDLE (set by ctest).
"""

import os
import re
import struct
import sys
import unittest

import harness

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "swf"))

from test_writer import read_rect, read_tags  # noqa: E402

TITLE = "Brindlewick \u2013 Level 1 \u2013 Second Edition"
FULL_SCREEN = "_NET_WM_STATE_FULLSCREEN"


built_bundle = harness.built_bundle


def swf_tags(data):
    """(version, [(code, body)]) of an uncompressed SWF, checking the header
    on the way, with the SWF writer's own independent reader."""
    if data[:3] != b"FWS":
        raise ValueError("not an uncompressed SWF: %r" % data[:3])
    (length,) = struct.unpack_from("<I", data, 4)
    if length != len(data):
        raise ValueError("header says %d bytes, the file has %d" % (length, len(data)))
    _, offset = read_rect(data, 8)
    tags = read_tags(data[offset + 4:])  # after the frame rate and count
    codes = [code for code, _ in tags]
    if not tags or codes.index(0) != len(codes) - 1 or tags[-1][1]:
        raise ValueError("the tags do not end with End at the end of the file")
    return data[3], tags


class BundleTest(unittest.TestCase):
    def test_bundle_holds_program_interface_movie_and_folders(self):
        bundle = built_bundle()
        contents = os.path.join(bundle, "Contents")
        self.assertTrue(os.access(os.path.join(bundle, harness.EXECUTABLE), os.X_OK))
        self.assertTrue(os.path.isfile(os.path.join(contents, "Resources", "MainMenu.ui")))
        for folder in ("PlugIns/Flash Player10.plugin", "PlugIns/Flash Player11.plugin", "Frameworks"):
            self.assertTrue(os.path.isdir(os.path.join(contents, folder)), folder)

        with open(os.path.join(contents, "Resources", "Pendrovale.swf"), "rb") as movie:
            version, tags = swf_tags(movie.read())
        self.assertIn(version, (8, 10))
        codes = [code for code, _ in tags]
        # SetBackgroundColor black, then one frame, then End.
        self.assertIn((9, b"\x00\x00\x00"), tags)
        self.assertLess(codes.index(9), codes.index(1))
        self.assertEqual(codes[-2:], [1, 0])


class WithoutWindowManagerTest(unittest.TestCase):
    """Plain Xvfb: no window manager, so no native full screen; the shell
    stretches the window over the screen instead."""

    def session(self, screen="1280x1024x24"):
        session = harness.Session(screen=screen)
        session.__enter__()
        self.addCleanup(session.close)
        return session

    def test_window_title(self):
        session = self.session()
        app = session.start_app(built_bundle())
        window = app.wait_for_window()
        harness.poll(lambda: session.window_name(window) == TITLE, what="the title")
        self.assertIn("_NET_WM_NAME", session.xprop(window, "_NET_WM_NAME"))

    def test_emulated_full_screen_covers_the_screen(self):
        for screen, size in (("1280x1024x24", (1280, 1024)), ("1024x768x24", (1024, 768)), ("800x600x24", (800, 600))):
            with self.subTest(screen=screen):
                session = self.session(screen)
                app = session.start_app(built_bundle())
                window = app.wait_for_window()
                session.wait_for_geometry(window, (0, 0) + size)
                # Full screen fixes the size (the resize indicator is
                # hidden) and takes away the maximise function (the zoom
                # button is disabled).
                hints = session.xprop(window, "WM_NORMAL_HINTS")
                self.assertIn("program specified minimum size: %d by %d" % size, hints)
                self.assertIn("program specified maximum size: %d by %d" % size, hints)
                self.assertNotIn("aspect", hints)
                motif = session.xprop(window, "_MOTIF_WM_HINTS")
                flags, functions = [int(value, 16) for value in motif.split("=")[1].split(",")[:2]]
                self.assertTrue(flags & 1, motif)  # functions given
                self.assertEqual(functions & 0x11, 0x11, motif)  # all but maximise
                self.assertEqual(app.process.poll(), None)

    def test_closing_the_window_ends_the_program_with_status_0(self):
        session = self.session()
        app = session.start_app(built_bundle())
        window = app.wait_for_window()
        session.wait_for_geometry(window, (0, 0, 1280, 1024))
        session.close_window(window)
        self.assertEqual(app.wait_for_exit(), 0)
        self.assertNotIn("CRITICAL", app.output())

    def test_missing_main_movie_leaves_the_window_open_and_logs_it_once(self):
        session = self.session()
        bundle = session.bundle_variant(built_bundle(), without=["Contents/Resources/Pendrovale.swf"])
        app = session.start_app(bundle)
        window = app.wait_for_window()
        # The program finds its bundle from its own resolved path.
        expected = "Cannot read the main movie %s/Contents/Resources/Pendrovale.swf" % os.path.realpath(bundle)
        app.wait_for_log("Cannot read the main movie")
        # Full screen still comes about, and the line was written only once.
        session.wait_for_geometry(window, (0, 0, 1280, 1024))
        self.assertEqual([m for m in app.log_messages() if "main movie" in m], [expected])
        self.assertEqual(session.window_name(window), TITLE)
        session.close_window(window)
        self.assertEqual(app.wait_for_exit(), 0)

    def test_bad_interface_file_ends_with_status_1_and_a_message(self):
        interface = "Contents/Resources/MainMenu.ui"
        cases = [
            ("missing", dict(without=[interface]), "Cannot find the interface file"),
            ("not XML", dict(replace={interface: b"not a GtkBuilder file\n"}), "Cannot load the interface file"),
            ("no main window", dict(replace={interface: b'<interface><object class="GtkWindow" id="other"/>'
                                                        b'</interface>'}), 'has no main window "mainWindow"'),
            ("window without content view", dict(replace={interface: b'<interface><object class="GtkWindow" '
                                                                     b'id="mainWindow"/></interface>'}),
             'has no main window "mainWindow"'),
        ]
        session = self.session()
        for name, change, message in cases:
            with self.subTest(name):
                bundle = session.bundle_variant(built_bundle(), **change)
                app = session.start_app(bundle)
                self.assertEqual(app.wait_for_exit(), 1)
                messages = app.log_messages()
                self.assertEqual(len(messages), 1, app.output())
                self.assertIn(message, messages[0])
                self.assertIn(os.path.join(os.path.realpath(bundle), interface), messages[0])
                self.assertEqual(app.windows(), [])


class WithWindowManagerTest(unittest.TestCase):
    """openbox offers native full screen: the shell uses it, and F11
    switches between window and full screen."""

    def session(self, screen="1280x1024x24"):
        session = harness.Session(screen=screen, window_manager=True)
        session.__enter__()
        self.addCleanup(session.close)
        return session

    def aspect_ratios(self, session, window):
        hints = session.xprop(window, "WM_NORMAL_HINTS")
        return [int(a) / int(b) for a, b in re.findall(r"aspect ratio: (\d+)/(\d+)", hints)]

    def test_native_full_screen_and_f11(self):
        # The windowed size is the content size that start-up chose from the
        # screen's height.
        for screen, size, windowed in (("1280x1024x24", (1280, 1024), (1024, 768)),
                                       ("1024x768x24", (1024, 768), (800, 600))):
            with self.subTest(screen=screen):
                session = self.session(screen)
                app = session.start_app(built_bundle())
                window = app.wait_for_window()
                session.wait_for_state(window, FULL_SCREEN)
                session.wait_for_geometry(window, (0, 0) + size)

                session.key(window, "F11")
                session.wait_for_state(window, FULL_SCREEN, present=False)
                session.wait_for_geometry(window, (None, None) + windowed)
                # Windowed, the user resizes the window at 1024:768.
                self.assertEqual(self.aspect_ratios(session, window), [1024 / 768] * 2)

                session.key(window, "F11")
                session.wait_for_state(window, FULL_SCREEN)
                session.wait_for_geometry(window, (0, 0) + size)
                self.assertEqual(app.process.poll(), None)

    def test_closing_the_window_ends_the_program_with_status_0(self):
        session = self.session()
        app = session.start_app(built_bundle())
        window = app.wait_for_window()
        session.wait_for_state(window, FULL_SCREEN)
        session.close_window(window)
        self.assertEqual(app.wait_for_exit(), 0)


if __name__ == "__main__":
    unittest.main()
