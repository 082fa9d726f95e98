"""End-to-end tests of the one course on a desktop: the real application
owns its id on the session bus, and a second start on the same bus hands
over to it and ends with status 0, leaving one window, which comes to the
front as it was (full screen or windowed). Starts on two different buses
are two courses; without a usable bus the program runs on its own.

Each session has a private bus of its own (harness.SessionBus), so no start
here can find another test's instance. The bundle comes from
BRINDLEWICK_BUNDLE (set by ctest).
"""

import os
import re
import subprocess
import time
import unittest

import compositors
import harness
from window_identity import APP_ID

START_TIMEOUT = 60.0
# What a hand-over may take: a look-up on the bus and one call to the
# running course. Generous, for a loaded machine.
HANDOVER_TIMEOUT = 20.0
FULL_SCREEN = "_NET_WM_STATE_FULLSCREEN"
HIDDEN = "_NET_WM_STATE_HIDDEN"
HANDED_OVER = "already runs on this desktop"
PRESENTED = "Another launch brings the window to the front"


def active_window(session):
    """The window that the window manager names active, or None."""
    match = re.search(r"window id # (0x[0-9a-f]+)", session.xprop_root("_NET_ACTIVE_WINDOW"))
    return int(match.group(1), 16) if match else None


def course_windows(session):
    """The visible windows of the application's class on the display, of
    any process."""
    result = session.run(["xdotool", "search", "--onlyvisible", "--class", APP_ID], check=False)
    return [int(line) for line in result.stdout.split()]


def settled_geometry(session, window, quiet=0.5):
    """The window's geometry once it has not changed for `quiet` seconds."""
    state = {"geometry": None, "since": 0.0}

    def settled():
        geometry, now = session.geometry(window), time.monotonic()
        if geometry != state["geometry"]:
            state.update(geometry=geometry, since=now)
            return None
        return geometry if now - state["since"] >= quiet else None
    return harness.poll(settled, what="the window to stay where it is")


class OtherApplication:
    """xlogo: the window of another application, which the user works in."""

    def __init__(self, session):
        self.session = session
        log = open(os.path.join(session.folder, "xlogo.log"), "wb")
        try:
            self.process = subprocess.Popen(["xlogo"], env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                                            "DISPLAY": session.display, "LANG": "C.UTF-8"},
                                            stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        finally:
            log.close()

        def shown():
            found = session.run(["xdotool", "search", "--onlyvisible", "--class", "xlogo"], check=False).stdout.split()
            return int(found[0]) if found else None
        self.window = harness.poll(shown, START_TIMEOUT, "xlogo's window")

    def activate(self):
        """Gives the window the focus, as a click on it would, through the
        window manager."""
        self.session.run(["xdotool", "windowactivate", "--sync", str(self.window)])
        harness.poll(lambda: active_window(self.session) == self.window, what="xlogo to be the active window")

    def close(self):
        harness.stop_process(self.process)


class SecondStartTest(unittest.TestCase):
    """Under openbox, with the course running on this session's bus."""

    def setUp(self):
        self.session = harness.Session(window_manager=True)
        self.session.__enter__()
        self.addCleanup(self.session.close)

    def start_course(self):
        app = self.session.start_app(harness.built_bundle())
        window = app.wait_for_window(START_TIMEOUT)
        self.session.wait_for_state(window, FULL_SCREEN, timeout=START_TIMEOUT)
        harness.poll(lambda: active_window(self.session) == window, what="the course's window to be active")
        return app, window

    def second_start(self, extra_env=None):
        """Starts the program again and checks that it handed over: status
        0, no window, no helper process, one line that says so."""
        second = self.session.start_app(harness.built_bundle(), extra_env=extra_env)
        self.assertEqual(second.wait_for_exit(HANDOVER_TIMEOUT), 0, second.output())
        self.assertEqual(len(second.log_messages()), 1, second.output())
        self.assertIn(HANDED_OVER, second.log_messages()[0])
        self.assertNotIn("CRITICAL", second.output())
        self.assertEqual(second.processes_left(), [])
        return second

    def test_second_start_brings_the_one_window_to_the_front_as_it_was(self):
        # Each leaves the window as the user may have it before the second
        # start, and returns where it must be after it.
        def behind_another_window(app, window):
            other = OtherApplication(self.session)
            self.addCleanup(other.close)
            other.activate()
            return (0, 0, 1280, 1024)

        def windowed_and_minimised(app, window):
            self.session.key(window, "F11")
            self.session.wait_for_state(window, FULL_SCREEN, present=False)
            self.session.wait_for_geometry(window, (None, None, 1024, 768))
            # Where the window manager placed it, once it has stayed there.
            # (Read before minimising: openbox shows a window going to and
            # coming back from the task bar as a movement.)
            placed = settled_geometry(self.session, window)
            self.session.run(["xdotool", "windowminimize", "--sync", str(window)])
            self.session.wait_for_state(window, HIDDEN)
            return placed

        cases = [
            ("full screen, behind another application's window", behind_another_window, True),
            ("windowed and minimised", windowed_and_minimised, False),
        ]
        for name, prepare, full_screen in cases:
            with self.subTest(name):
                app, window = self.start_course()
                geometry = prepare(app, window)
                self.assertNotEqual(active_window(self.session), window)

                self.second_start()

                harness.poll(lambda: active_window(self.session) == window, what="the course's window to be active")
                self.session.wait_for_state(window, HIDDEN, present=False)
                self.assertEqual(FULL_SCREEN in self.session.window_state(window), full_screen)
                self.session.wait_for_geometry(window, geometry)
                self.assertEqual(course_windows(self.session), [window])
                self.assertIsNone(app.process.poll())
                self.assertIn(PRESENTED, app.wait_for_log(PRESENTED))

                self.session.close_window(window)
                self.assertEqual(app.wait_for_exit(), 0, app.output())

    def test_many_starts_leave_one_course(self):
        app, window = self.start_course()
        # The launches' tokens: none; ones that are no tokens (not UTF-8,
        # far too long), which go nowhere; and an X11 startup id, which the
        # running course takes for its display.
        startup_id = "brindlewick-e2e-startup-%d" % os.getpid()
        launches = [
            {},
            {"DESKTOP_STARTUP_ID": os.fsdecode(b"\xff\xfe"), "XDG_ACTIVATION_TOKEN": os.fsdecode(b"\xc3")},
            {"DESKTOP_STARTUP_ID": "x" * 5000},
            {"DESKTOP_STARTUP_ID": startup_id},
        ]
        for extra_env in launches:
            self.second_start(extra_env)
        self.assertEqual(course_windows(self.session), [window])
        self.assertEqual(len([m for m in app.log_messages() if PRESENTED in m]), len(launches), app.output())
        # GDK names the startup id on the course's client leader window.
        leader = re.search(r"window id # (0x[0-9a-f]+)", self.session.xprop(window, "WM_CLIENT_LEADER"))
        self.assertIn('"%s"' % startup_id, self.session.xprop(int(leader.group(1), 16), "_NET_STARTUP_ID"))
        self.assertNotIn("CRITICAL", app.output())
        # The one course still answers and ends as usual.
        self.session.close_window(window)
        self.assertEqual(app.wait_for_exit(), 0, app.output())
        # Once it has ended, a start is the course again.
        again, window = self.start_course()
        self.assertIsNone(again.process.poll())

    def test_two_starts_at_once_are_one_course(self):
        # A double click: the second start comes before the first has a
        # window, or has even taken the id.
        starts = [self.session.start_app(harness.built_bundle()) for _ in range(2)]
        ended = harness.poll(lambda: [app for app in starts if app.process.poll() is not None], HANDOVER_TIMEOUT,
                             "one of the two starts to hand over")
        self.assertEqual(len(ended), 1, [app.output() for app in starts])
        handed_over = ended[0]
        course = next(app for app in starts if app is not handed_over)
        self.assertEqual(handed_over.process.returncode, 0, handed_over.output())
        self.assertIn(HANDED_OVER, handed_over.output())
        window = course.wait_for_window(START_TIMEOUT)
        self.session.wait_for_state(window, FULL_SCREEN, timeout=START_TIMEOUT)
        self.assertEqual(course_windows(self.session), [window])
        self.session.close_window(window)
        self.assertEqual(course.wait_for_exit(), 0, course.output())

    def test_starts_on_two_buses_are_two_courses(self):
        first, first_window = self.start_course()
        other_bus = self.session.start_bus()
        second = self.session.start_app(harness.built_bundle(),
                                        extra_env={"DBUS_SESSION_BUS_ADDRESS": other_bus.address})
        second_window = second.wait_for_window(START_TIMEOUT)
        self.session.wait_for_state(second_window, FULL_SCREEN, timeout=START_TIMEOUT)
        self.assertEqual(sorted(course_windows(self.session)), sorted([first_window, second_window]))
        self.assertIsNotNone(self.session.bus.owner_of(APP_ID))
        self.assertIsNotNone(other_bus.owner_of(APP_ID))
        for app, window in ((first, first_window), (second, second_window)):
            self.session.close_window(window)
            self.assertEqual(app.wait_for_exit(), 0, app.output())


class WithoutBusTest(unittest.TestCase):
    """No session bus to be had, or one that will not let the program own
    its id: the program runs on its own and ends with status 0."""

    def test_runs_and_closes_with_status_0(self):
        # A session without a bus: no address, and none in the runtime
        # folder; one whose address names a socket nobody listens on; and
        # a bus that refuses the id, which the log tells.
        refused = "Running on its own, without owning %s on the session bus" % APP_ID
        cases = [
            ("no address", False, None, []),
            ("nobody at the address", False, "unix:path=/nonexistent/brindlewick-bus", []),
            ("the bus refuses the id", True, None, [refused]),
        ]
        for name, refusing_bus, address, messages in cases:
            with self.subTest(name):
                session = harness.Session(bus=False)
                session.__enter__()
                self.addCleanup(session.close)
                if refusing_bus:
                    address = session.start_bus(refuse=[APP_ID]).address
                app = session.start_app(harness.built_bundle(), extra_env={"DBUS_SESSION_BUS_ADDRESS": address})
                window = app.wait_for_window(START_TIMEOUT)
                session.wait_for_geometry(window, (0, 0, 1280, 1024), timeout=START_TIMEOUT)
                self.assertEqual(course_windows(session), [window])
                session.close_window(window)
                self.assertEqual(app.wait_for_exit(), 0, app.output())
                self.assertEqual([m for m in app.log_messages() if "Cannot register" not in m], messages,
                                 app.output())
                self.assertNotIn("CRITICAL", app.output())


def environment_of(pid):
    """The environment process `pid` was started with, as a dict."""
    try:
        with open("/proc/%d/environ" % pid, "rb") as environ:
            entries = environ.read().split(b"\0")
    except OSError:
        return {}
    return dict(entry.decode(errors="replace").split("=", 1) for entry in entries if b"=" in entry)


class WaylandSecondStartTest(unittest.TestCase):
    """On Wayland a launch's activation token (XDG_ACTIVATION_TOKEN, which
    the launcher sets) goes to the compositor with the course's request
    for the focus: the first launch's when its window first shows, a later
    launch's when the running course presents its window. weston 10 has no
    activation protocol: there the hand-over alone is tested; mutter 43 has
    it, and WAYLAND_DEBUG shows the requests the course sends."""

    FIRST_TOKEN = "brindlewick-e2e-first-launch"
    SECOND_TOKEN = "brindlewick-e2e-second-launch"

    def hand_over(self, start_compositor):
        session = harness.Session()
        session.__enter__()
        self.addCleanup(session.close)
        compositor = start_compositor(session)
        self.addCleanup(compositor.close)
        first = compositor.start_app(session, harness.built_bundle(),
                                     extra_env={"XDG_ACTIVATION_TOKEN": self.FIRST_TOKEN, "WAYLAND_DEBUG": "client"})
        harness.poll(lambda: re.search(r"xdg_toplevel@\d+\.set_fullscreen\(", first.output()), START_TIMEOUT,
                     "the course to go full screen")
        # Once its web process runs.
        helpers = harness.poll(lambda: [pid for pid in first.processes_left() if pid != first.pid], START_TIMEOUT,
                               "the course's web process")
        second = compositor.start_app(session, harness.built_bundle(),
                                      extra_env={"XDG_ACTIVATION_TOKEN": self.SECOND_TOKEN, "WAYLAND_DEBUG": "client"})
        self.assertEqual(second.wait_for_exit(HANDOVER_TIMEOUT), 0, second.output())
        # The second start made no window (GDK's display has surfaces of
        # its own, for the pointer, but none of them is a window).
        self.assertNotIn("get_xdg_surface", second.output())
        self.assertNotIn("xdg_toplevel", second.output())
        self.assertEqual(second.processes_left(), [])
        first.wait_for_log(PRESENTED)
        self.assertIsNone(first.process.poll())
        # The first launch's token was for the course's window: what the
        # course starts does not inherit it.
        for pid in helpers:
            self.assertNotIn("XDG_ACTIVATION_TOKEN", environment_of(pid), pid)
        return first

    def test_weston(self):
        first = self.hand_over(lambda session: compositors.Weston(session.folder, x_session=session).__enter__())
        self.assertNotIn("xdg_activation", first.output())
        first.stop()

    def test_mutter_gets_each_launch_token(self):
        first = self.hand_over(lambda session: compositors.Mutter(session.folder, session).__enter__())
        for token in (self.FIRST_TOKEN, self.SECOND_TOKEN):
            harness.poll(lambda: re.search(r'xdg_activation_v1@\d+\.activate\("%s", wl_surface@\d+\)' % token,
                                           first.output()), what="the course to ask for the focus with %s" % token)
        first.stop()


if __name__ == "__main__":
    unittest.main()
