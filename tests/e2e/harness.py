"""End-to-end test harness: runs the real application under Xvfb.

A Session starts a private X server (Xvfb, which picks a free display
itself through -displayfd), optionally the openbox window manager on it, a
private D-Bus session bus (unless told not to), and the application from a
bundle, with its standard output and error in a file. Everything it starts
is stopped by process id when the session ends.

The application owns its id on the session bus, and a second start on the
same bus hands over to the first. Each session's bus is its own, and the
application is told its address, so that an application of one test never
finds another test's instance (nor a desktop's): without a bus (bus=False)
DBUS_SESSION_BUS_ADDRESS is not set, and the private runtime folder has no
bus socket either.

    with harness.Session(window_manager=True) as session:
        app = session.start_app(bundle)
        window = app.wait_for_window()
        session.window_name(window)

Standard library only. The X tools used are xprop and xdotool; closing a
window and asking the window manager for things goes through libX11 by
ctypes, since neither tool can send WM_DELETE_WINDOW.
"""

import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

# Bounds for one wait. Everything here polls, so a wait ends as soon as its
# condition holds; these only bound a failing one.
DEFAULT_TIMEOUT = 15.0
POLL_INTERVAL = 0.02

# What the application writes in front of each log line on standard error.
LOG_PREFIX = "brindlewick: "

EXECUTABLE = os.path.join("Contents", "MacOS", "brindlewick")

# A test tone for the microphone and a fake sink for the speaker, so that
# recording and playback run without sound hardware or a sound server (and
# "doStartRec" does not stop at the modal microphone alert).
TEST_AUDIO = {
    "BRINDLEWICK_AUDIO_SOURCE": "audiotestsrc wave=sine freq=440",
    "BRINDLEWICK_AUDIO_SINK": "fakesink sync=true",
}


def built_bundle():
    """The Brindlewick.app that the build made, named by BRINDLEWICK_BUNDLE
    (ctest sets it)."""
    bundle = os.environ.get("BRINDLEWICK_BUNDLE")
    if not bundle or not os.path.isdir(bundle):
        raise RuntimeError("BRINDLEWICK_BUNDLE must name the built Brindlewick.app (it is %r)" % bundle)
    return bundle


def built_tool():
    """brindlewick-tool, which the build puts in bin/ beside the bundle."""
    path = os.path.join(os.path.dirname(built_bundle()), "bin", "brindlewick-tool")
    if not os.access(path, os.X_OK):
        raise RuntimeError("brindlewick-tool is missing from %s" % os.path.dirname(path))
    return path


class HarnessError(AssertionError):
    """A step of the harness did not come about in time."""


def poll(condition, timeout=DEFAULT_TIMEOUT, what="the condition"):
    """Calls condition() until it returns something true, and returns that.
    Raises HarnessError when `timeout` seconds pass first."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise HarnessError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(POLL_INTERVAL)


def read_reported_line(read_end, what, timeout=DEFAULT_TIMEOUT):
    """The line that a child process writes on the pipe `read_end` once it
    is ready (Xvfb its display, dbus-daemon its address), without the line
    end. Raises HarnessError when it ends or `timeout` passes first."""
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([read_end], [], [], left)[0]:
            raise HarnessError("%s did not report it" % what)
        chunk = os.read(read_end, 4096)
        if not chunk:
            raise HarnessError("%s: the process ended before it reported it" % what)
        line += chunk
    return line.decode().strip()


def start_reporting(command, log_path, what, env=None):
    """Starts `command(fd)` (the command line, given the number of the
    descriptor it reports on) with its output in `log_path`, and waits for
    the line it writes on that descriptor once it is ready. Returns the
    process and the line; when no line comes, stops the process and raises
    HarnessError."""
    read_end, write_end = os.pipe()
    try:
        with open(log_path, "wb") as log:
            process = subprocess.Popen(command(write_end), env=env, stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=log, pass_fds=(write_end,))
        os.close(write_end)
        write_end = None
        try:
            return process, read_reported_line(read_end, what)
        except HarnessError:
            stop_process(process)
            raise
    finally:
        os.close(read_end)
        if write_end is not None:
            os.close(write_end)


def stop_process(process, timeout=DEFAULT_TIMEOUT):
    """Ends `process` (a Popen) by its own id: SIGTERM, then SIGKILL when it
    does not go. Returns its exit status."""
    if process.poll() is None:
        try:
            process.send_signal(signal.SIGTERM)
            return process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
    return process.wait(timeout)


def _group_alive(group):
    try:
        os.killpg(group, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def stop_process_group(process, timeout=DEFAULT_TIMEOUT):
    """Ends `process`, which leads its own process group, and every process
    it started in that group (the application's helper processes, which
    would otherwise go on writing into the session's folder): SIGTERM to
    the group, then SIGKILL to what is left. Returns the leader's exit
    status."""
    group = process.pid

    def signal_group(number):
        try:
            os.killpg(group, number)
        except ProcessLookupError:
            pass

    if process.poll() is None:
        signal_group(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            signal_group(signal.SIGKILL)
    status = process.wait(timeout)
    for number in (signal.SIGTERM, signal.SIGKILL):
        if not _group_alive(group):
            break
        signal_group(number)
        deadline = time.monotonic() + timeout / 2
        while _group_alive(group) and time.monotonic() < deadline:
            time.sleep(POLL_INTERVAL)
    return status


class _X11:
    """The few libX11 calls the tools on the command line do not offer."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [
            ("type", ctypes.c_int),
            ("serial", ctypes.c_ulong),
            ("send_event", ctypes.c_int),
            ("display", ctypes.c_void_p),
            ("window", ctypes.c_ulong),
            ("message_type", ctypes.c_ulong),
            ("format", ctypes.c_int),
            ("data", ctypes.c_long * 5),
        ]

    class Event(ctypes.Union):
        # XEvent is a union padded to 24 longs.
        _fields_ = [("pad", ctypes.c_long * 24)]

    CLIENT_MESSAGE = 33
    NO_EVENT_MASK = 0
    SUBSTRUCTURE_REDIRECT_AND_NOTIFY = (1 << 20) | (1 << 19)
    CURRENT_TIME = 0

    def __init__(self):
        self.lib = ctypes.CDLL("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.lib.XCreateSimpleWindow.restype = ctypes.c_ulong
        self.lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                                 ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        for name in ("XMapWindow", "XUnmapWindow", "XDestroyWindow"):
            getattr(self.lib, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

    def wait_until_framed(self, display_name, framed, timeout):
        """Maps a small window of its own until the window manager frames
        it (framed(window) says so), asking again every tenth of a second:
        openbox names itself on the root window before it has read its
        settings, and a window mapped in that time can stay unframed for
        good. Raises HarnessError when `timeout` seconds pass first."""
        display = self.lib.XOpenDisplay(display_name.encode())
        if not display:
            raise HarnessError("cannot open display %s" % display_name)
        try:
            root = self.lib.XDefaultRootWindow(display)
            probe = self.lib.XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0)
            deadline = time.monotonic() + timeout
            try:
                while True:
                    self.lib.XUnmapWindow(display, probe)
                    self.lib.XMapWindow(display, probe)
                    self.lib.XFlush(display)
                    asked = time.monotonic()
                    while time.monotonic() - asked < 0.1:
                        if framed(probe):
                            return
                        time.sleep(POLL_INTERVAL)
                    if time.monotonic() >= deadline:
                        raise HarnessError("timed out after %.1f s waiting for the window manager to frame a window"
                                           % timeout)
            finally:
                self.lib.XDestroyWindow(display, probe)
                self.lib.XSync(display, 0)
        finally:
            self.lib.XCloseDisplay(display)

    def send_client_message(self, display_name, window, message_type, values, to_root=False):
        """Sends a 32-bit ClientMessage about `window`: to the window itself,
        or to the root window for the window manager (to_root)."""
        display = self.lib.XOpenDisplay(display_name.encode())
        if not display:
            raise HarnessError("cannot open display %s" % display_name)
        try:
            message = self.ClientMessage()
            message.type = self.CLIENT_MESSAGE
            message.send_event = 1
            message.window = window
            message.message_type = self.lib.XInternAtom(display, message_type.encode(), 0)
            message.format = 32
            for index, value in enumerate(values):
                if isinstance(value, str):
                    value = self.lib.XInternAtom(display, value.encode(), 0)
                message.data[index] = value
            event = self.Event()
            ctypes.memmove(ctypes.byref(event), ctypes.byref(message), ctypes.sizeof(message))
            if to_root:
                target = self.lib.XDefaultRootWindow(display)
                mask = self.SUBSTRUCTURE_REDIRECT_AND_NOTIFY
            else:
                target = window
                mask = self.NO_EVENT_MASK
            if not self.lib.XSendEvent(display, target, 0, mask, ctypes.byref(event)):
                raise HarnessError("XSendEvent failed")
            self.lib.XFlush(display)
        finally:
            self.lib.XCloseDisplay(display)


def make_bundle_variant(bundle, destination, without=(), replace=None):
    """Makes a bundle at `destination` that is `bundle` less the files in
    `without` and with the files in `replace` ({relative path: bytes}) holding
    other content; paths are relative to the bundle, e.g.
    "Contents/Resources/MainMenu.ui". The program is copied (it finds its
    bundle from its own path); everything else is linked to the original.
    Returns `destination`."""
    replace = {os.path.normpath(path): content for path, content in (replace or {}).items()}
    removed = {os.path.normpath(path) for path in without}
    program_folder = os.path.dirname(EXECUTABLE)
    # Folders that cannot be linked: a change lies inside, or the program.
    special = removed | set(replace) | {program_folder}

    def inside(path, folder):
        return not folder or path.startswith(folder + os.sep)

    def mirror(relative):
        source = os.path.join(bundle, relative)
        target = os.path.join(destination, relative)
        if relative in replace:
            with open(target, "wb") as output:
                output.write(replace[relative])
        elif relative in removed:
            pass
        elif relative == program_folder:
            shutil.copytree(source, target, symlinks=True)
        elif relative and not any(path == relative or inside(path, relative) for path in special):
            os.symlink(os.path.abspath(source), target)
        else:
            os.makedirs(target, exist_ok=True)
            names = set(os.listdir(source)) if os.path.isdir(source) else set()
            start = len(relative) + 1 if relative else 0
            names.update(path[start:].split(os.sep)[0] for path in replace if inside(path, relative))
            for name in sorted(names):
                mirror(os.path.join(relative, name))

    mirror("")
    return destination

# The configuration of a private session bus: any client may own any name
# but those refused, and the bus starts no services (a desktop's service
# files are not read), so that nothing but what a test starts itself is on
# it.
SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
%s  </policy>
</busconfig>
"""


class SessionBus:
    """A private D-Bus session bus: dbus-daemon listening on a socket in
    `folder`, stopped by its process id. Nobody may own the names in
    `refuse`."""

    def __init__(self, folder, refuse=()):
        self.folder = folder
        self.refuse = refuse
        self.address = None
        self.process = None

    def start(self):
        os.makedirs(self.folder, mode=0o700, exist_ok=True)
        config = os.path.join(self.folder, "session.conf")
        refused = "".join('    <deny own="%s"/>\n' % name for name in self.refuse)
        with open(config, "w") as out:
            out.write(SESSION_BUS_CONFIG % (os.path.join(self.folder, "socket"), refused))
        # The daemon writes its address, then a newline, once it listens.
        self.process, self.address = start_reporting(
            lambda fd: ["dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config, "--print-address=%d" % fd],
            os.path.join(self.folder, "dbus-daemon.log"), "dbus-daemon's address",
            env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"})
        return self

    def stop(self):
        if self.process:
            stop_process(self.process)
            self.process = None

    def owner_of(self, name):
        """The unique name that owns `name` on this bus, or None."""
        result = subprocess.run(["dbus-send", "--bus=" + self.address, "--print-reply=literal",
                                 "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus.GetNameOwner", "string:" + name],
                                env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")}, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=DEFAULT_TIMEOUT)
        return result.stdout.strip() if result.returncode == 0 else None


def processes_in_session(session_id):
    """The ids of the processes in the session `session_id` (the process
    that started it with setsid(), and everything it started that did not
    leave it), from /proc."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name, "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        # After the command's ")": state, parent, group, session.
        if int(fields[3]) == session_id and fields[0] != b"Z":
            found.append(int(name))
    return found


class App:
    """The application, started by a Session."""

    def __init__(self, session, process, log_path):
        self.session = session
        self.process = process
        self.log_path = log_path

    @property
    def pid(self):
        return self.process.pid

    def output(self):
        """Everything the application wrote to standard output and error."""
        with open(self.log_path, "r", encoding="utf-8", errors="replace") as log:
            return log.read()

    def log_messages(self):
        """The texts of the application's log lines, in order."""
        return [line[len(LOG_PREFIX):] for line in self.output().splitlines() if line.startswith(LOG_PREFIX)]

    def wait_for_log(self, text, timeout=DEFAULT_TIMEOUT):
        """Waits for a log line containing `text` and returns it."""
        def found():
            return next((message for message in self.log_messages() if text in message), None)
        return poll(found, timeout, "a log line with %r" % text)

    def windows(self):
        """The ids of the application's visible windows."""
        result = self.session.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)], check=False)
        return [int(line) for line in result.stdout.split()]

    def wait_for_window(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the application shows a window and returns its id."""
        def shown():
            if self.process.poll() is not None:
                raise HarnessError("the application ended with status %s before it showed a window:\n%s"
                                   % (self.process.returncode, self.output()))
            windows = self.windows()
            return windows[0] if windows else None
        return poll(shown, timeout, "the application's window")

    def wait_for_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the application to end and returns its exit status.
        (Its helper processes may still be ending; the session stops them.)"""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError("the application was still running after %.1f s" % timeout) from None

    def processes_left(self):
        """The ids of the processes that the application started and that
        still run (its web and network processes, say), with its own while
        it runs. Each application runs in a session of its own."""
        return processes_in_session(self.pid)

    def stop(self):
        """Ends the application and its helper processes."""
        return stop_process_group(self.process)


class Started:
    """A context manager for what open() starts and close() stops: open()
    runs on entering, and close() on leaving, and also when open() fails
    part way, so that nothing it started is left running."""

    def open(self):
        raise NotImplementedError

    def close(self):
        raise NotImplementedError

    def __enter__(self):
        try:
            self.open()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False


class Session(Started):
    """A private X server, optionally a window manager, a private session
    bus (bus=False: none), and the applications started on them, in a
    private temporary folder."""

    def __init__(self, screen="1280x1024x24", window_manager=False, bus=True):
        self.screen = screen
        self.window_manager = window_manager
        self.with_bus = bus
        self.folder = None
        self.display = None
        self.bus = None
        self._xvfb = None
        self._openbox = None
        self._apps = []
        self._buses = []
        self._x11 = None

    # Setting up and tearing down.

    def open(self):
        self.folder = tempfile.mkdtemp(prefix="brindlewick-e2e-")
        self._start_xvfb()
        if self.window_manager:
            self._start_openbox()
        if self.with_bus:
            self.bus = self.start_bus()

    def close(self):
        for app in self._apps:
            app.stop()
        self._apps = []
        for bus in self._buses:
            bus.stop()
        self._buses = []
        self.bus = None
        if self._openbox:
            stop_process(self._openbox)
            self._openbox = None
        if self._xvfb:
            stop_process(self._xvfb)
            self._xvfb = None
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None

    def _start_xvfb(self):
        # Xvfb writes the display number it took, then a newline.
        self._xvfb, number = start_reporting(
            lambda fd: ["Xvfb", "-displayfd", str(fd), "-noreset", "-screen", "0", self.screen, "-nolisten", "tcp"],
            os.path.join(self.folder, "xvfb.log"), "Xvfb's display")
        self.display = ":" + number

    def _start_openbox(self):
        home = self._private_folder("openbox-home")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "DISPLAY": self.display,
               "LANG": "C.UTF-8"}
        with open(os.path.join(self.folder, "openbox.log"), "wb") as log:
            self._openbox = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdin=subprocess.DEVNULL,
                                             stdout=log, stderr=log)
        # Up when the root window names the window manager's check window
        # and _NET_SUPPORTED lists full screen.
        def up():
            if self._openbox.poll() is not None:
                raise HarnessError("openbox ended with status %s" % self._openbox.returncode)
            check = self.xprop_root("_NET_SUPPORTING_WM_CHECK")
            return "window id #" in check and "_NET_WM_STATE_FULLSCREEN" in self.xprop_root("_NET_SUPPORTED")
        poll(up, DEFAULT_TIMEOUT, "openbox to manage the screen")
        self._libx11().wait_until_framed(self.display, lambda window: "=" in self.xprop(window, "_NET_FRAME_EXTENTS"),
                                    DEFAULT_TIMEOUT)

    def start_bus(self, refuse=()):
        """Starts a private session bus of this session's (on which nobody
        may own the names in `refuse`), which the session stops when it
        ends, and returns it (a SessionBus)."""
        bus = SessionBus(self._private_folder("bus%d" % len(self._buses)), refuse)
        self._buses.append(bus)
        return bus.start()

    def _libx11(self):
        """The libX11 calls, loaded on first use."""
        if self._x11 is None:
            self._x11 = _X11()
        return self._x11

    def _private_folder(self, name):
        path = os.path.join(self.folder, name)
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    # The application.

    def app_environment(self, extra_env=None):
        """The environment of the application under test: private home,
        runtime and temporary folders, this session's display, X11, this
        session's bus, a UTF-8 C locale and no accessibility bus;
        `extra_env` adds to it (a value of None removes the variable)."""
        home = self._private_folder("home")
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_RUNTIME_DIR": self._private_folder("runtime"),
            "TMPDIR": self._private_folder("tmp"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "DISPLAY": self.display,
            "GDK_BACKEND": "x11",
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
            "GSETTINGS_BACKEND": "memory",
            "DBUS_SESSION_BUS_ADDRESS": self.bus.address if self.bus else None,
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        env.update(extra_env or {})
        # A value of None takes the variable out.
        return {name: value for name, value in env.items() if value is not None}

    def start_app(self, bundle, args=(), extra_env=None):
        """Starts the program of `bundle` with its output captured."""
        log_path = os.path.join(self.folder, "app-%d.log" % len(self._apps))
        with open(log_path, "wb") as log:
            process = subprocess.Popen([os.path.join(bundle, EXECUTABLE), *args], env=self.app_environment(extra_env),
                                       stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                       cwd=self.folder, start_new_session=True)
        app = App(self, process, log_path)
        self._apps.append(app)
        return app

    def bundle_variant(self, bundle, without=(), replace=None):
        """A copy of `bundle` in this session's folder, changed as
        make_bundle_variant says."""
        count = len([name for name in os.listdir(self.folder) if name.startswith("variant")])
        destination = os.path.join(self.folder, "variant%d" % count, "Brindlewick.app")
        os.makedirs(os.path.dirname(destination))
        return make_bundle_variant(bundle, destination, without, replace)

    # The X tools.

    def run(self, command, check=True, timeout=DEFAULT_TIMEOUT):
        """Runs an X client on this session's display and returns its result
        (text output)."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.display, "LANG": "C.UTF-8"}
        return subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              encoding="utf-8", errors="replace", timeout=timeout, check=check)

    def xprop_root(self, name):
        return self.run(["xprop", "-root", "-notype", name], check=False).stdout

    def xprop(self, window, name):
        """xprop's text for property `name` of `window`."""
        return self.run(["xprop", "-id", str(window), "-notype", name], check=False).stdout

    def window_name(self, window):
        """The window's title: _NET_WM_NAME (UTF-8), else WM_NAME; None when
        it has neither."""
        for name in ("_NET_WM_NAME", "WM_NAME"):
            match = re.match(r'^%s = "(.*)"$' % name, self.xprop(window, name).strip(), re.S)
            if match:
                return re.sub(r'\\(.)', r'\1', match.group(1))
        return None

    def window_state(self, window):
        """The atoms in the window's _NET_WM_STATE."""
        text = self.xprop(window, "_NET_WM_STATE").strip()
        if " = " not in text:
            return set()
        return {atom.strip() for atom in text.split(" = ", 1)[1].split(",") if atom.strip()}

    def wait_for_state(self, window, atom, present=True, timeout=DEFAULT_TIMEOUT):
        """Waits until `atom` is in (or, present=False, out of) the window's
        _NET_WM_STATE."""
        poll(lambda: (atom in self.window_state(window)) == present, timeout,
             "%s %s _NET_WM_STATE" % (atom, "in" if present else "out of"))

    def geometry(self, window):
        """(x, y, width, height) of the window's content area on the screen,
        x and y from the screen's top-left corner."""
        text = self.run(["xdotool", "getwindowgeometry", "--shell", str(window)]).stdout
        values = dict(line.split("=", 1) for line in text.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def wait_for_geometry(self, window, expected, timeout=DEFAULT_TIMEOUT):
        """Waits until geometry(window) equals `expected` (a tuple; None in
        it matches anything) and returns the geometry."""
        def matches():
            actual = self.geometry(window)
            return actual if all(e is None or e == a for e, a in zip(expected, actual)) else None
        try:
            return poll(matches, timeout, "geometry %s" % (expected,))
        except HarnessError as error:
            raise HarnessError("%s; it is %s" % (error, self.geometry(window))) from None

    def screen_size(self):
        text = self.run(["xdotool", "getdisplaygeometry"]).stdout.split()
        return int(text[0]), int(text[1])

    def key(self, window, keys):
        """Types keys (xdotool key names, e.g. "F11") into `window`: gives it
        the keyboard focus, then presses them through XTEST, as a keyboard
        would. (Events sent to the window with XSendEvent would not do: GTK
        reads the keyboard through XInput 2, which they do not reach.)"""
        self.run(["xdotool", "windowfocus", "--sync", str(window), "key", keys])

    def close_window(self, window):
        """Closes the window as its close button would: through the window
        manager's _NET_CLOSE_WINDOW when one runs, else by sending the window
        WM_DELETE_WINDOW itself."""
        if self.window_manager:
            self._libx11().send_client_message(self.display, window, "_NET_CLOSE_WINDOW", [_X11.CURRENT_TIME, 2],
                                          to_root=True)
        else:
            self._libx11().send_client_message(self.display, window, "WM_PROTOCOLS",
                                          ["WM_DELETE_WINDOW", _X11.CURRENT_TIME])
