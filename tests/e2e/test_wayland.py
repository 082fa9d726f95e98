"""End-to-end tests on Wayland: the real application from the built bundle
as a client of weston and of mutter (GDK_BACKEND=wayland, no X display),
playing the stage probe movie.

What the user sees is measured twice, independently of the compositor's
own account: the movie traces the size of the player's viewport (its
stage, not scaled) on every change, and a screenshot of the compositor's
output shows where the movie's background colour lies: it must fill the
viewport exactly, with nothing of the window's black around it (a band)
and nothing of the viewport cut off (clipping).

Each test class starts one compositor, nested in a private X server so
that the test can use the keyboard and the mouse there as a user would,
and runs one whole sequence: full screen, windowed, the user resizing the
window, full screen again, and the end of the program. Windowed, the whole
window, title bar included, must lie inside the output's work area where
the compositor placed it.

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
BACKGROUND = testmovies.PROBE_BACKGROUND
SQUARE = testmovies.PROBE_SQUARE
WHITE = testmovies.PROBE_SQUARE_COLOUR
BLACK = (0, 0, 0)
RATIO = 1024 / 768
# GTK's title bar above the movie is light grey, 37 logical pixels high in
# its default theme; one cut off at the output's top edge shows less.
MIN_TITLE_BAR = 30


class WaylandSequence:
    """The sequence, for a compositor that a subclass starts (each subclass
    names its test, so that ctest sees it)."""

    scale = 1

    def start_compositor(self, session):
        raise NotImplementedError

    def setUp(self):
        self.session = harness.Session(screen=self.x_screen)
        self.session.__enter__()
        self.addCleanup(self.session.close)
        self.compositor = self.start_compositor(self.session)
        self.addCleanup(self.compositor.close)
        self.bundle = self.session.bundle_variant(harness.built_bundle(), replace={
            "Contents/Resources/Pendrovale.swf": testmovies.build("stage-probe")})
        self.app = self.compositor.start_app(self.session, self.bundle)
        self.probe = compositors.StageProbe(self.app, self.bundle)
        self.output = self.compositor.x_window()

    # -- what the user sees ------------------------------------------------

    def wait_for_stage(self, condition, what, timeout=STEP_TIMEOUT):
        try:
            return self.probe.wait_for_size(condition, timeout, what)
        except harness.HarnessError as error:
            raise AssertionError("%s\nlog:\n%s" % (error, self.app.output())) from None

    def settled_movie(self):
        """The size of the movie's viewport once the movie and the screen
        agree on it (see StageProbe.agreed_size)."""
        self.session.run(["xdotool", "mousemove", "--window", str(self.output), "0", "0"])

        def shown():
            bounds = self.compositor.screenshot().bounds_of(BACKGROUND)
            return bounds and (bounds[2] / self.scale, bounds[3] / self.scale)
        try:
            return self.probe.agreed_size(shown, STEP_TIMEOUT)
        except harness.HarnessError as error:
            raise AssertionError("%s (scale %d)" % (error, self.scale)) from None

    def movie_on_screen(self, stage):
        """Takes a screenshot and checks that the movie's viewport shows
        whole, at `stage` (logical pixels) times the scale, with no band
        around it; returns where it lies, in the output's pixels."""
        # The pointer goes to a corner, away from what is measured.
        self.session.run(["xdotool", "mousemove", "--window", str(self.output), "0", "0"])
        expected = (stage[0] * self.scale, stage[1] * self.scale)

        left, right = self.square_columns()

        def square_of(picture, bounds):
            x, y = bounds[:2]
            return picture.bounds_of(WHITE, within=(x + left - 4, y + left - 4, right - left + 8, right - left + 8))

        # Until the movie has drawn its frame at that size.
        def shown():
            picture = self.compositor.screenshot()
            bounds = picture.bounds_of(BACKGROUND)
            if bounds and bounds[2:] == expected and square_of(picture, bounds):
                return picture, bounds
            return None
        try:
            picture, bounds = harness.poll(shown, STEP_TIMEOUT, "the movie to show %dx%d pixels" % expected)
        except harness.HarnessError:
            picture = self.compositor.screenshot()
            self.fail("the movie's viewport is %s on the screen; the movie says it is %dx%d (scale %d)"
                      % (picture.bounds_of(BACKGROUND), stage[0], stage[1], self.scale))
        x, y, width, height = bounds
        # Nothing black right beside the viewport: the window's background
        # would show there as a band.
        for point in ((x + width // 2, y - 1), (x + width // 2, y + height), (x - 1, y + height // 2),
                      (x + width, y + height // 2)):
            if 0 <= point[0] < picture.width and 0 <= point[1] < picture.height:
                self.assertNotEqual(picture.pixel(*point), BLACK, "black beside the movie at %s" % (point,))
        # The square lies where the movie put it, measured from the
        # viewport's top-left corner: nothing cut off at the top or the
        # left.
        self.assertEqual(square_of(picture, bounds), (x + left, y + left, right - left, right - left),
                         "the square is not where the movie drew it")
        return picture, bounds

    def square_columns(self):
        """The first column of the square that is white all over, and the
        one after its last, counted from the viewport's left edge. Its
        edges lie on half logical pixels."""
        return math.ceil(SQUARE[0] * self.scale), math.floor((SQUARE[0] + SQUARE[2]) * self.scale)

    def assert_sharp(self, picture, bounds):
        """At scale 2 the square's edges fall on whole screen pixels: the
        pixels just outside are the background, those just inside white.
        A picture drawn at scale 1 and enlarged has mixed colours there."""
        x, y = bounds[:2]
        left, right = self.square_columns()
        row = y + (left + right) // 2
        self.assertEqual([picture.pixel(x + left - 1, row), picture.pixel(x + left, row),
                          picture.pixel(x + right - 1, row), picture.pixel(x + right, row)],
                         [BACKGROUND, WHITE, WHITE, BACKGROUND])

    def assert_window_on_output(self, picture, bounds):
        """The window whose movie viewport lies at `bounds` in `picture`
        lies wholly inside the compositor's work area, title bar included.
        The title bar is the run of light pixels above the viewport, a
        quarter of the way along it (clear of the title and of the pointer
        in the corner)."""
        x, y, width, height = bounds
        column = x + width // 4
        top = y
        while top > 0 and min(picture.pixel(column, top - 1)) >= 150:
            top -= 1
        area_x, area_y, area_width, area_height = self.compositor.work_area
        self.assertGreaterEqual(y - top, MIN_TITLE_BAR * self.scale, "no whole title bar above the movie at %s" % (bounds,))
        self.assertTrue(area_x <= x and area_y <= top and x + width <= area_x + area_width
                        and y + height <= area_y + area_height,
                        "the window (frame from y=%d, movie at %s) is not inside the work area %s"
                        % (top, bounds, self.compositor.work_area))

    def assert_ratio(self, size):
        self.assertLessEqual(abs(size[0] - size[1] * RATIO), 2, "%s is not 1024:768" % (size,))

    # -- what the user does ------------------------------------------------

    def press(self, keys):
        self.compositor.key(keys)

    # -- the sequence ------------------------------------------------------

    def run_sequence(self):
        output = self.compositor.logical_size
        full = self.wait_for_stage(lambda size: size == output, "the movie to fill the output %dx%d" % output,
                                   START_TIMEOUT)
        picture, bounds = self.movie_on_screen(full)
        self.assertEqual(bounds, (0, 0, picture.width, picture.height))
        if self.scale > 1:
            self.assert_sharp(picture, bounds)

        # The course's "Window" button. The window goes straight to its
        # windowed size: a first windowed frame of another size is the one
        # a compositor places the window by, and GDK returns to it whenever
        # the compositor leaves the size to the window.
        traced = len(self.probe.sizes())
        self.probe.command("doMinimize", STEP_TIMEOUT)
        self.wait_for_stage(lambda size: size == self.windowed_size, "the movie to take the window's size")
        windowed = self.settled_movie()
        self.assertEqual(windowed, self.windowed_size)
        self.assertEqual(self.probe.sizes()[traced:], [windowed], "the sizes the movie took on leaving full screen")
        picture, bounds = self.movie_on_screen(windowed)
        self.assert_window_on_output(picture, bounds)
        if self.scale > 1:
            self.assert_sharp(picture, bounds)

        # The user drags the window's lower-right corner up and to the
        # left; the movie follows at 1024:768. (The corner takes the drag
        # once the window's shadow, where GTK has its resize handles, has
        # grown back after full screen: a user who finds it did not take
        # tries again.)
        x, y, width, height = bounds
        corner = (x + width + 2 * self.scale, y + height + 2 * self.scale)
        for attempt in range(3):
            compositors.drag(self.session, corner, (corner[0] - 200 * self.scale, corner[1] - 80 * self.scale),
                             window=self.output)
            try:
                self.probe.wait_for_size(lambda size: size[0] < windowed[0] - 50, 5.0, "the movie to follow the resize")
                break
            except harness.HarnessError:
                if attempt == 2:
                    raise
        resized = self.settled_movie()
        self.assert_ratio(resized)
        self.assert_window_on_output(*self.movie_on_screen(resized))

        # F11, the user's own full-screen key.
        self.press("F11")
        self.wait_for_stage(lambda size: size == output, "the movie to fill the output again")
        full = self.settled_movie()
        self.assertEqual(full, output)
        picture, bounds = self.movie_on_screen(full)
        self.assertEqual(bounds, (0, 0, picture.width, picture.height))

        self.probe.command("doExit", STEP_TIMEOUT)
        self.assertEqual(self.app.wait_for_exit(STEP_TIMEOUT), 0, self.app.output())


class WestonTest(WaylandSequence, unittest.TestCase):
    """weston 10, its desktop shell and the pixman renderer, on a 1280x1024
    output (nested in Xvfb for the keyboard and the mouse)."""

    x_screen = "1280x1024x24"
    windowed_size = (1024, 768)

    def start_compositor(self, session):
        return compositors.Weston(session.folder, size=(1280, 1024), x_session=session).__enter__()

    def test_full_screen_windowed_user_resize_full_screen_and_exit(self):
        self.run_sequence()


class WestonScale2Test(WaylandSequence, unittest.TestCase):
    """weston at output scale 2: 2560x2048 pixels, 1280x1024 logical ones.
    The window's sizes are logical; the movie is drawn in the screen's own
    pixels."""

    x_screen = "2560x2048x24"
    scale = 2
    windowed_size = (1024, 768)

    def start_compositor(self, session):
        return compositors.Weston(session.folder, size=(2560, 2048), scale=2, x_session=session).__enter__()

    def test_full_screen_windowed_user_resize_full_screen_and_exit(self):
        self.run_sequence()


class MutterTest(WaylandSequence, unittest.TestCase):
    """mutter 43, GNOME's compositor, Wayland only, with one 1280x1024
    monitor (nested in Xvfb)."""

    x_screen = "1280x1024x24"
    windowed_size = (1024, 768)

    def start_compositor(self, session):
        return compositors.Mutter(session.folder, session, size=(1280, 1024)).__enter__()

    def test_full_screen_windowed_user_resize_full_screen_and_exit(self):
        self.run_sequence()


class HeadlessWestonTest(unittest.TestCase):
    """weston on its headless backend, as on a machine without any display:
    the course starts full screen over the whole output."""

    def test_full_screen_covers_the_output(self):
        session = harness.Session(screen="640x480x24")
        session.__enter__()
        self.addCleanup(session.close)
        weston = compositors.Weston(session.folder, size=(1280, 1024)).__enter__()
        self.addCleanup(weston.close)
        bundle = session.bundle_variant(harness.built_bundle(), replace={
            "Contents/Resources/Pendrovale.swf": testmovies.build("stage-probe")})
        app = weston.start_app(session, bundle)
        probe = compositors.StageProbe(app, bundle)
        try:
            probe.wait_for_size(lambda size: size == (1280, 1024), START_TIMEOUT, "the movie to fill the output")
        except harness.HarnessError as error:
            raise AssertionError("%s\nlog:\n%s" % (error, app.output())) from None
        picture = harness.poll(lambda: (lambda p: p if p.bounds_of(BACKGROUND) == (0, 0, 1280, 1024) else None)(
            weston.screenshot()), STEP_TIMEOUT, "the movie to cover the output")
        self.assertEqual(picture.bounds_of(BLACK), None)
        probe.command("doMinimize", STEP_TIMEOUT)
        probe.wait_for_size(lambda size: size == (1024, 768), STEP_TIMEOUT, "the movie to leave full screen")
        probe.command("doExit", STEP_TIMEOUT)
        self.assertEqual(app.wait_for_exit(STEP_TIMEOUT), 0, app.output())


if __name__ == "__main__":
    unittest.main()
