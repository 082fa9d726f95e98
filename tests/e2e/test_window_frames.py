"""End-to-end tests of where the window lands on X11: the real application
under Xvfb, with and without openbox, on screens of several sizes and at
GDK_SCALE=2, playing the stage probe movie.

Each case runs the course's own sequence: full screen at start, the
"Window" button, and full screen again (with a window manager through
F11). How the movie follows the user's resizing is the Wayland tests'
part (test_wayland.py), where the window draws its own frame; here the
window manager's frame only has to lie on the screen. The window's whole frame, title bar
included, must lie inside the screen's work area every time it is
windowed, and the movie must fill the content area (the viewport size the
movie traces is the content area's, in logical pixels).

The bundle comes from BRINDLEWICK_BUNDLE (set by ctest).
"""

import math
import os
import sys
import unittest

import compositors
import harness

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "swf"))

import testmovies  # noqa: E402

START_TIMEOUT = 60.0
STEP_TIMEOUT = 20.0
FULL_SCREEN = "_NET_WM_STATE_FULLSCREEN"
RATIO = 1024 / 768

# Screen (pixels), scale, height of a panel at the top (pixels), and the
# content size the window gets (logical pixels): the content-size table's
# where the window fits, else the largest 1024:768 size that does (None:
# check the ratio and that it is smaller than the table's).
SCREENS = [
    ((1280, 1024), 1, 0, (1024, 768)),
    ((1920, 1080), 1, 0, (1024, 768)),
    ((1366, 768), 1, 0, (800, 600)),
    ((2560, 1600), 2, 0, (1024, 768)),
]
# A 1280x800 logical screen whose panel takes 32 logical pixels: 1024x768
# and a title bar do not fit.
PANEL_SCREEN = ((2560, 1600), 2, 64, None)


class FrameTest:
    """The cases, for a subclass that says whether a window manager runs
    (each subclass names its test, so that ctest sees it)."""

    window_manager = False

    def run_case(self, screen, scale, panel, windowed_size):
        session = harness.Session(screen="%dx%dx24" % screen, window_manager=self.window_manager)
        session.__enter__()
        self.addCleanup(session.close)
        if panel:
            dock = compositors.Panel(session.display, screen[0], panel)
            self.addCleanup(dock.close)
            work_area = (0, panel, screen[0], screen[1] - panel)
            for attempt in range(3):
                try:
                    harness.poll(lambda: compositors.work_area(session) == work_area, STEP_TIMEOUT / 4,
                                 "the panel's strut in the work area")
                    break
                except harness.HarnessError:
                    if attempt == 2:
                        raise
                    dock.map_again()
        else:
            work_area = (0, 0) + screen
        bundle = session.bundle_variant(harness.built_bundle(), replace={
            "Contents/Resources/Pendrovale.swf": testmovies.build("stage-probe")})
        app = session.start_app(bundle, extra_env={"GDK_SCALE": str(scale)})
        window = app.wait_for_window(START_TIMEOUT)
        probe = compositors.StageProbe(app, bundle)
        logical = (screen[0] // scale, screen[1] // scale)

        def wait_for_stage(condition, what, timeout=STEP_TIMEOUT):
            try:
                return probe.wait_for_size(condition, timeout, what)
            except harness.HarnessError as error:
                raise AssertionError("%s\nlog:\n%s" % (error, app.output())) from None

        def frame():
            x, y, width, height = compositors.content_geometry(session, window)
            left, right, top, bottom = compositors.frame_extents(session, window)
            return x - left, y - top, width + left + right, height + top + bottom

        def assert_on_screen(what):
            x, y, width, height = frame()
            area_x, area_y, area_width, area_height = work_area
            self.assertTrue(area_x <= x and area_y <= y and x + width <= area_x + area_width
                            and y + height <= area_y + area_height,
                            "%s: the frame %s is not inside the work area %s" % (what, frame(), work_area))

        full = wait_for_stage(lambda size: size == logical, "the movie to fill the screen", START_TIMEOUT)
        session.wait_for_geometry(window, (0, 0) + screen)

        probe.command("doMinimize", STEP_TIMEOUT)

        # The movie fills the content area: its viewport is the content
        # area's size, in logical pixels.
        def content_size():
            width, height = session.geometry(window)[2:]
            return width / scale, height / scale
        try:
            windowed = probe.agreed_size(content_size, STEP_TIMEOUT, lambda size: size != full)
        except harness.HarnessError as error:
            raise AssertionError("%s\nlog:\n%s" % (error, app.output())) from None
        if windowed_size:
            self.assertEqual(windowed, windowed_size)
        else:
            self.assertLess(windowed[1], 768)
            self.assertLessEqual(abs(windowed[0] - windowed[1] * RATIO), 2, windowed)
        assert_on_screen("windowed")
        if scale > 1:
            self.assert_sharp(compositors.x_screenshot(session), compositors.content_geometry(session, window))

        # Back to full screen: with a window manager by the user's own key.
        if self.window_manager:
            session.key(window, "F11")
            session.wait_for_state(window, FULL_SCREEN)
        else:
            probe.command("doMaximize", STEP_TIMEOUT)
        wait_for_stage(lambda size: size == logical, "the movie to fill the screen again")
        session.wait_for_geometry(window, (0, 0) + screen)
        # The panel's connection goes before its X server does.
        if panel:
            dock.close()
        app.stop()
        session.close()

    def assert_sharp(self, picture, content):
        """At scale 2 the probe's square has its edges on whole screen
        pixels (half logical ones): background just outside, white just
        inside. Drawn at scale 1 and enlarged, they would be mixed."""
        x, y = content[:2]
        square_x, square_y, width, height = testmovies.PROBE_SQUARE
        # The first white column, and the first after the last.
        left = x + math.ceil(square_x * 2)
        right = x + math.floor((square_x + width) * 2)
        row = y + int((square_y + height / 2) * 2)
        self.assertEqual([picture.pixel(left - 1, row), picture.pixel(left, row),
                          picture.pixel(right - 1, row), picture.pixel(right, row)],
                         [testmovies.PROBE_BACKGROUND, testmovies.PROBE_SQUARE_COLOUR,
                          testmovies.PROBE_SQUARE_COLOUR, testmovies.PROBE_BACKGROUND])

    def run_cases(self):
        for screen, scale, panel, windowed in SCREENS + self.extra_screens:
            with self.subTest(screen=screen, scale=scale, panel=panel):
                self.run_case(screen, scale, panel, windowed)


class WithoutWindowManagerTest(FrameTest, unittest.TestCase):
    """Plain Xvfb: the shell stretches the window over the screen for full
    screen, and "Window" gives it back its frame."""

    extra_screens = []

    def test_windowed_frame_lies_inside_the_screen(self):
        self.run_cases()


class WithWindowManagerTest(FrameTest, unittest.TestCase):
    """openbox: native full screen; windowed, the frame has openbox's title
    bar and borders, and a panel takes part of the screen in one case."""

    window_manager = True
    extra_screens = [PANEL_SCREEN]

    def test_windowed_frame_lies_inside_the_screen(self):
        self.run_cases()


if __name__ == "__main__":
    unittest.main()
