"""Wayland compositors, screenshots and the stage probe for the end-to-end
tests.

A compositor runs in a private runtime folder of its own, listens on a
socket of its own there, and is stopped by its own process id:

    with harness.Session(screen="1280x1024x24") as session:
        with Weston(session.folder, x_session=session) as weston:
            app = weston.start_app(session, bundle)
            picture = weston.screenshot()

- Weston on its headless backend (memory only, pixman renderer) needs no X
  server. Nested in a session's X server (its X11 backend) its output is
  an X window, so a test can type and drag there with xdotool as a user
  would. Started with --debug, it lets its screenshooter take pictures of
  the whole output, in the output's own pixels.
- Mutter nested in a session's X server, with a D-Bus session bus of its
  own (mutter needs one); the size of its one monitor comes from
  MUTTER_DEBUG_DUMMY_MODE_SPECS. Pictures come from the X server.

A nested compositor's output window gets the X keyboard focus once, as it
starts, and keeps it: keys are then typed through XTEST without moving the
focus again. (Moving it makes weston's X11 backend take the keyboard from
its client on the FocusOut; it gives it back on the FocusIn, which it holds
until the KeymapNotify that follows and drops when that has not arrived by
the end of a read. Under load that happened, and the key went nowhere.)

The application runs with GDK_BACKEND=wayland and without DISPLAY, so
nothing in it can fall back to X11 unnoticed.

StageProbe drives the "stage-probe" test movie (tests/tools/swf/
testmovies.py): it reads the viewport sizes the movie traces and hands the
movie commands through the file the movie reads.

Standard library only; pictures are decoded by gdk-pixbuf-pixdata (from
GdkPixbuf, which the application needs anyway) or read as X window dumps
(xwd).
"""

import ctypes
import glob
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time

import harness

SOCKET = "wayland-brindlewick"
# The height of weston's panel at the top of the output, in logical pixels.
WESTON_PANEL_HEIGHT = 32


def _private_folder(path):
    os.makedirs(path, mode=0o700, exist_ok=True)
    os.chmod(path, 0o700)
    return path


class Picture:
    """An RGB picture: width, height and the colour of each pixel."""

    def __init__(self, width, height, stride, channels, pixels):
        self.width = width
        self.height = height
        self._stride = stride
        self._channels = channels
        self._pixels = pixels

    @classmethod
    def from_png(cls, path):
        """Decodes a PNG file by way of GdkPixbuf's uncompressed pixdata."""
        raw = path + ".pixdata"
        subprocess.run(["gdk-pixbuf-pixdata", path, raw], check=True, capture_output=True,
                       timeout=harness.DEFAULT_TIMEOUT)
        with open(raw, "rb") as data:
            content = data.read()
        magic, _, kind, stride, width, height = struct.unpack_from(">4sIIIII", content)
        # Colour type RGB (1) or RGBA (2), 8 bits a sample, raw (not
        # run-length encoded).
        if magic != b"GdkP" or kind & 0xFF not in (1, 2) or (kind >> 16) & 0xFF != 1 or (kind >> 24) & 0xF != 1:
            raise harness.HarnessError("%s: not a plain RGB(A) pixdata (type %#x)" % (raw, kind))
        return cls(width, height, stride, 3 if kind & 0xFF == 1 else 4, content[24:])

    @classmethod
    def from_xwd(cls, data):
        """Reads an X window dump of a TrueColor screen with 8 bits for each
        of red, green and blue."""
        header = struct.unpack_from(">25I", data)
        header_size, version, image_format, depth, width, height = header[:6]
        byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
        masks, colour_count = header[14:17], header[19]
        if version != 7 or image_format != 2 or depth < 24 or bits_per_pixel not in (24, 32):
            raise harness.HarnessError("unexpected X window dump: depth %d, %d bits a pixel" % (depth, bits_per_pixel))
        size = bits_per_pixel // 8
        # Where each channel's byte lies inside a pixel.
        places = []
        for mask in masks:
            shift = mask.bit_length() - 8
            if shift < 0 or shift % 8 or mask != 0xFF << shift:
                raise harness.HarnessError("unexpected X window dump: colour mask %#x" % mask)
            places.append(shift // 8 if byte_order == 0 else size - 1 - shift // 8)
        pixels = data[header_size + 12 * colour_count:]
        rgb = bytearray(width * height * 3)
        for y in range(height):
            row = pixels[y * bytes_per_line:y * bytes_per_line + width * size]
            out = y * width * 3
            for channel, place in enumerate(places):
                rgb[out + channel:out + width * 3:3] = row[place::size]
        return cls(width, height, width * 3, 3, bytes(rgb))

    def pixel(self, x, y):
        offset = y * self._stride + x * self._channels
        return tuple(self._pixels[offset:offset + 3])

    def _row(self, y):
        start = y * self._stride
        return self._pixels[start:start + self.width * self._channels]

    def _columns_of(self, y, colour, left, right):
        """The first and last column from `left` to before `right` of row y
        that have `colour`, or None."""
        channels = self._channels
        row = self._row(y)[left * channels:right * channels]
        needle = bytes(colour)
        first = None
        position = row.find(needle)
        while position >= 0:
            if position % channels == 0:
                first = position // channels
                break
            position = row.find(needle, position + 1)
        if first is None:
            return None
        position = row.rfind(needle)
        while position % channels != 0:
            position = row.rfind(needle, 0, position + len(needle) - 1)
        return left + first, left + position // channels

    def bounds_of(self, colour, within=None):
        """(x, y, width, height) of the smallest rectangle that holds every
        pixel of `colour` (an (r, g, b) tuple), in the whole picture or
        `within` a rectangle of it; None when no pixel has that colour."""
        x, y, width, height = within or (0, 0, self.width, self.height)
        rows = [(row, columns) for row in range(y, y + height)
                for columns in [self._columns_of(row, colour, x, x + width)] if columns]
        if not rows:
            return None
        left = min(columns[0] for _, columns in rows)
        right = max(columns[1] for _, columns in rows)
        return left, rows[0][0], right - left + 1, rows[-1][0] - rows[0][0] + 1

    def count(self, colour, rect):
        """How many pixels of `rect` (x, y, width, height) have `colour`."""
        x, y, width, height = rect
        return sum(1 for row in range(y, y + height) for column in range(x, x + width)
                   if self.pixel(column, row) == tuple(colour))


def x_screenshot(session):
    """A picture of the whole screen of an X session (harness.Session)."""
    dump = subprocess.run(["xwd", "-root", "-silent"], env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                                             "DISPLAY": session.display},
                          stdin=subprocess.DEVNULL, capture_output=True, check=True, timeout=harness.DEFAULT_TIMEOUT)
    return Picture.from_xwd(dump.stdout)


def content_geometry(session, window):
    """(x, y, width, height) of an X window's content area on the screen,
    from xwininfo's absolute position (xdotool's getwindowgeometry counts a
    reparented window's frame offset once more)."""
    text = session.run(["xwininfo", "-id", str(window)]).stdout
    values = {key: int(value) for key, value in re.findall(r"^\s*(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)",
                                                            text, re.M)}
    return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"], values["Height"])


def frame_extents(session, window):
    """(left, right, top, bottom): the window manager's decorations around
    the window's content area, from _NET_FRAME_EXTENTS; all 0 without."""
    match = re.search(r"= (\d+), (\d+), (\d+), (\d+)", session.xprop(window, "_NET_FRAME_EXTENTS"))
    return tuple(int(value) for value in match.groups()) if match else (0, 0, 0, 0)


def work_area(session):
    """(x, y, width, height) of the first desktop's work area, as the window
    manager publishes it in _NET_WORKAREA; None without."""
    match = re.search(r"= (\d+), (\d+), (\d+), (\d+)", session.xprop_root("_NET_WORKAREA"))
    return tuple(int(value) for value in match.groups()) if match else None


def drag(session, start, end, window=None, steps=12):
    """Drags with the left button held from `start` to `end` (points on the
    screen, or in `window` when given), in small steps as a hand would: the
    pointer comes to rest over the start first, so that what lies under it
    knows it is there, and each step takes a moment."""
    relative = ["--window", str(window)] if window else []
    command = ["xdotool", "mousemove", *relative, str(start[0] - 1), str(start[1] - 1), "sleep", "0.1",
               "mousemove", *relative, str(start[0]), str(start[1]), "sleep", "0.1", "mousedown", "1"]
    for step in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * step // steps
        y = start[1] + (end[1] - start[1]) * step // steps
        command += ["sleep", "0.03", "mousemove", *relative, str(x), str(y)]
    session.run(command + ["sleep", "0.1", "mouseup", "1"])


class Panel:
    """A panel along the top of an X screen, as desktops have: a dock window
    `height` pixels high that reserves its strip with _NET_WM_STRUT_PARTIAL,
    so the window manager takes it out of the work area. It lasts until
    close()."""

    def __init__(self, display_name, width, height):
        lib = ctypes.CDLL("libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XCreateSimpleWindow.restype = ctypes.c_ulong
        lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                            ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                            ctypes.c_ulong]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                        ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        lib.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._lib = lib
        self._display = lib.XOpenDisplay(display_name.encode())
        if not self._display:
            raise harness.HarnessError("cannot open display %s" % display_name)
        window = lib.XCreateSimpleWindow(self._display, lib.XDefaultRootWindow(self._display), 0, 0, width, height,
                                         0, 0, 0x202020)

        def atom(name):
            return lib.XInternAtom(self._display, name.encode(), 0)

        def set_longs(name, kind, values):
            data = (ctypes.c_long * len(values))(*values)
            lib.XChangeProperty(self._display, window, atom(name), atom(kind), 32, 0, data, len(values))

        set_longs("_NET_WM_WINDOW_TYPE", "ATOM", [atom("_NET_WM_WINDOW_TYPE_DOCK")])
        # left, right, top, bottom, then the start and end of each strip.
        set_longs("_NET_WM_STRUT_PARTIAL", "CARDINAL", [0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0])
        set_longs("_NET_WM_STRUT", "CARDINAL", [0, 0, height, 0])
        self._window = window
        lib.XMapWindow(self._display, window)
        lib.XFlush(self._display)

    def map_again(self):
        """Unmaps and maps the panel again, for a window manager that did
        not take it in the first time."""
        self._lib.XUnmapWindow(self._display, self._window)
        self._lib.XMapWindow(self._display, self._window)
        self._lib.XFlush(self._display)

    def close(self):
        """Takes the panel away (with the connection that made it)."""
        if self._display:
            self._lib.XCloseDisplay(self._display)
            self._display = None


class Compositor(harness.Started):
    """What every compositor here has: a private runtime folder with the
    socket, a log, a process, and the environment of its clients."""

    name = "compositor"
    # The X session a nested compositor shows its output in.
    x_session = None

    def __init__(self, folder):
        self.folder = _private_folder(os.path.join(folder, self.name))
        self.runtime = _private_folder(os.path.join(self.folder, "runtime"))
        self.log_path = os.path.join(self.folder, "%s.log" % self.name)
        self.process = None

    def open(self):
        self.start()
        if self.x_session:
            output = harness.poll(self._find_x_window, harness.DEFAULT_TIMEOUT, "%s to show its output" % self.name)
            self.x_session.run(["xdotool", "windowfocus", "--sync", str(output)])

    def start(self):
        raise NotImplementedError

    def close(self):
        if self.process:
            harness.stop_process_group(self.process)
            self.process = None

    def log(self):
        with open(self.log_path, "r", encoding="utf-8", errors="replace") as log:
            return log.read()

    def _launch(self, command, env):
        with open(self.log_path, "wb") as log:
            # A group of its own: weston starts its shell's helper clients,
            # dbus-run-session starts mutter and a bus; they end together.
            self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                            cwd=self.folder, start_new_session=True)
        socket = os.path.join(self.runtime, SOCKET)

        def listening():
            if self.process.poll() is not None:
                raise harness.HarnessError("%s ended with status %s:\n%s" % (self.name, self.process.returncode,
                                                                             self.log()))
            return os.path.exists(socket)
        harness.poll(listening, harness.DEFAULT_TIMEOUT, "%s to listen on %s" % (self.name, socket))

    def _find_x_window(self):
        tree = self.x_session.run(["xwininfo", "-root", "-children"]).stdout
        windows = [int(match.group(1), 16) for match in re.finditer(r'^\s+(0x[0-9a-f]+) "%s' % self.x_window_title,
                                                                      tree, re.M)]
        return windows[0] if windows else None

    def x_window(self):
        """The X window that shows the nested output."""
        window = self._find_x_window()
        if not window:
            raise harness.HarnessError("%s shows no window" % self.name)
        return window

    def key(self, keys):
        """Types keys (xdotool key names) on the nested output, which has
        the X keyboard focus, through XTEST as a keyboard would."""
        self.x_session.run(["xdotool", "key", keys])

    def client_environment(self):
        """What a Wayland client of this compositor needs in its
        environment."""
        return {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": SOCKET}

    def start_app(self, session, bundle, args=(), extra_env=None):
        """Starts the application of `bundle` in `session` (for its
        folders and its bookkeeping) as a client of this compositor."""
        env = {"GDK_BACKEND": "wayland", "DISPLAY": None}
        env.update(self.client_environment())
        env.update(extra_env or {})
        return session.start_app(bundle, args, env)


class Weston(Compositor):
    """weston with the desktop shell and the pixman renderer: headless, or
    nested in `x_session`'s X server. `size` is the output in its own
    pixels; `scale` its scale factor."""

    name = "weston"
    x_window_title = "Weston Compositor"

    def __init__(self, folder, size=(1280, 1024), scale=1, x_session=None):
        super().__init__(folder)
        self.size = size
        self.scale = scale
        self.x_session = x_session

    @property
    def logical_size(self):
        return self.size[0] // self.scale, self.size[1] // self.scale

    @property
    def work_area(self):
        """(x, y, width, height) of the output less weston's panel, in the
        output's own pixels."""
        panel = WESTON_PANEL_HEIGHT * self.scale
        return 0, panel, self.size[0], self.size[1] - panel

    def start(self):
        backend = "x11-backend.so" if self.x_session else "headless-backend.so"
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.folder, "XDG_RUNTIME_DIR": self.runtime,
               "LANG": "C.UTF-8"}
        if self.x_session:
            env["DISPLAY"] = self.x_session.display
        # --width and --height are in the output's logical pixels.
        width, height = self.logical_size
        self._launch(["weston", "--backend=" + backend, "--use-pixman", "--socket=" + SOCKET, "--no-config",
                      "--debug", "--idle-time=0", "--width=%d" % width, "--height=%d" % height,
                      "--scale=%d" % self.scale], env)
        if self.x_session:
            # weston keeps new windows off its panel only once the panel is
            # there, and its shell draws it a moment after weston listens;
            # a user's desktop has it long before any application starts.
            panel = (self.size[0] // 2, WESTON_PANEL_HEIGHT * self.scale // 2)
            harness.poll(lambda: self.screenshot().pixel(*panel) != (0, 0, 0), harness.DEFAULT_TIMEOUT,
                         "weston to show its panel")

    def screenshot(self):
        """A picture of the whole output, taken by weston's screenshooter."""
        folder = tempfile.mkdtemp(dir=self.folder, prefix="shot-")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.folder}
        env.update(self.client_environment())
        try:
            subprocess.run(["weston-screenshooter"], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, check=True, timeout=harness.DEFAULT_TIMEOUT)
            pictures = glob.glob(os.path.join(folder, "*.png"))
            if len(pictures) != 1:
                raise harness.HarnessError("weston-screenshooter made %d pictures" % len(pictures))
            return Picture.from_png(pictures[0])
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class Mutter(Compositor):
    """mutter as a Wayland-only compositor nested in `x_session`'s X
    server, with one monitor of `size`, on a D-Bus session bus of its own."""

    name = "mutter"
    x_window_title = "mutter"

    def __init__(self, folder, x_session, size=(1280, 1024)):
        super().__init__(folder)
        self.x_session = x_session
        self.size = size

    @property
    def logical_size(self):
        return self.size

    @property
    def work_area(self):
        """The whole monitor: nested mutter has no panel."""
        return (0, 0) + self.size

    def start(self):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.folder, "XDG_RUNTIME_DIR": self.runtime,
               "DISPLAY": self.x_session.display, "LANG": "C.UTF-8", "GSETTINGS_BACKEND": "memory",
               "NO_AT_BRIDGE": "1", "MUTTER_DEBUG_DUMMY_MODE_SPECS": "%dx%d" % self.size}
        self._launch(["dbus-run-session", "--", "mutter", "--nested", "--wayland", "--no-x11",
                      "--wayland-display=" + SOCKET], env)

    def screenshot(self):
        return x_screenshot(self.x_session)


class StageProbe:
    """The "stage-probe" movie in a running application: the viewport sizes
    it traced, and commands for it."""

    def __init__(self, app, bundle):
        self.app = app
        self.command_path = os.path.join(bundle, "Contents", "Resources", "command.txt")
        self._commands = 0

    def sizes(self):
        """The viewport sizes the movie traced, in order, as (width, height)."""
        return [(int(match.group(1)), int(match.group(2))) for message in self.app.log_messages()
                for match in [re.match(r"trace: stage: (\d+)x(\d+)$", message)] if match]

    def wait_for_size(self, condition, timeout, what):
        """Waits until the latest traced size satisfies condition(size) and
        returns it."""
        def latest():
            sizes = self.sizes()
            return sizes[-1] if sizes and condition(sizes[-1]) else None
        try:
            return harness.poll(latest, timeout, what)
        except harness.HarnessError as error:
            raise harness.HarnessError("%s; the movie traced %s" % (error, self.sizes())) from None

    def agreed_size(self, shown, timeout, condition=lambda size: True, quiet=0.5):
        """The size the movie traced last, once it satisfies condition(size)
        and equals shown() (the viewport's size as something outside the
        movie sees it, in logical pixels), and both have stayed so for
        `quiet` seconds. Under load the movie traces a change well after
        the window has taken it, and a window can pass through other sizes
        on its way (a window manager's frame, a user's drag)."""
        state = {"seen": None, "since": 0.0, "shown": None}

        def agreed():
            sizes = self.sizes()
            state["shown"] = current = shown()
            seen = (len(sizes), current) if sizes and current == sizes[-1] and condition(current) else None
            now = time.monotonic()
            if seen != state["seen"]:
                state.update(seen=seen, since=now)
                return None
            return sizes[-1] if seen and now - state["since"] >= quiet else None
        try:
            return harness.poll(agreed, timeout, "the movie and the window to agree on the movie's size")
        except harness.HarnessError as error:
            raise harness.HarnessError("%s: the movie traced %s, the window shows %s"
                                       % (error, self.sizes(), state["shown"])) from None

    def command(self, name, timeout):
        """Has the movie call ExternalInterface.call(name) and waits for its
        answer."""
        self._commands += 1
        text = "%d %s" % (self._commands, name)
        # Written whole, then put in place, so the movie never reads half.
        with open(self.command_path + ".new", "w") as out:
            out.write(text)
        os.replace(self.command_path + ".new", self.command_path)
        return self.app.wait_for_log("trace: command %s: " % text, timeout)
