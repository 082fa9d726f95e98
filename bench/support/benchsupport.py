"""What the movie host's benchmarks share: a process's tree of processes,
their CPU time and PSS from /proc, the threads that spend it, the X
server's windows and its screen's pixels through libX11 (by ctypes), and
medians and ratios for the report.

Standard library only.
"""

import ctypes
import os
import statistics
import subprocess
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


# -- Processes -------------------------------------------------------------

def _stat_fields(path):
    with open(path, "r") as stat:
        text = stat.read()
    # The command name is in parentheses and may hold blanks.
    name = text[text.index("(") + 1:text.rindex(")")]
    return name, text[text.rindex(")") + 2:].split()


def process_tree(pid):
    """`pid` and all its descendants, as {pid: name}."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            name, fields = _stat_fields("/proc/%s/stat" % entry)
        except (OSError, ValueError):
            continue
        children.setdefault(int(fields[1]), []).append((int(entry), name))
    tree = {}
    try:
        tree[pid] = _stat_fields("/proc/%d/stat" % pid)[0]
    except (OSError, ValueError):
        return tree
    todo = [pid]
    while todo:
        for child, name in children.get(todo.pop(), []):
            tree[child] = name
            todo.append(child)
    return tree


def cpu_seconds(pid):
    """User and system time of all the process's threads, in seconds."""
    try:
        _, fields = _stat_fields("/proc/%d/stat" % pid)
    except (OSError, ValueError):
        return 0.0
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def thread_cpu_seconds(pid):
    """{thread name: seconds} over the process's threads; threads of one
    name are added up."""
    result = {}
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return result
    for task in tasks:
        try:
            name, fields = _stat_fields("/proc/%d/task/%s/stat" % (pid, task))
        except (OSError, ValueError):
            continue
        result[name] = result.get(name, 0.0) + (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
    return result


def pss_kib(pid):
    """The process's proportional set size in KiB, or 0."""
    try:
        with open("/proc/%d/smaps_rollup" % pid, "r") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def status_kib(pid, field):
    """A /proc/PID/status figure in KiB ("VmRSS", "VmHWM"), or 0."""
    try:
        with open("/proc/%d/status" % pid, "r") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def short_name(name):
    """Process names as the report gives them."""
    if name.startswith("WebKitWebProces"):
        return "web"
    if name.startswith("WebKitNetworkPr"):
        return "network"
    return "app"


# -- The X server ----------------------------------------------------------

class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
        ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
    ]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
        ("root", ctypes.c_ulong), ("class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


IS_VIEWABLE = 2
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class Display:
    """One connection to an X server: its mapped top-level windows and the
    pixels of its screen."""

    def __init__(self, name):
        lib = ctypes.CDLL("libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
        lib.XGetImage.restype = ctypes.POINTER(XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XDestroyImage = None
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        # A window that goes away between the query and the look at it is
        # an error that would otherwise end this process.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._ignore_errors = handler_type(lambda display, event: 0)
        lib.XSetErrorHandler.argtypes = [handler_type]
        lib.XSetErrorHandler(self._ignore_errors)
        self._lib = lib
        self._display = lib.XOpenDisplay(name.encode())
        if not self._display:
            raise RuntimeError("cannot open display %s" % name)
        self._root = lib.XDefaultRootWindow(self._display)

    def close(self):
        if self._display:
            self._lib.XCloseDisplay(self._display)
            self._display = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def mapped_window(self):
        """Whether a top-level window (a child of the root) is viewable."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if not self._lib.XQueryTree(self._display, self._root, ctypes.byref(root), ctypes.byref(parent),
                                    ctypes.byref(children), ctypes.byref(count)):
            return False
        try:
            for index in range(count.value):
                attributes = XWindowAttributes()
                if self._lib.XGetWindowAttributes(self._display, children[index], ctypes.byref(attributes)) \
                        and attributes.map_state == IS_VIEWABLE and attributes.width > 1:
                    return True
            return False
        finally:
            if children:
                self._lib.XFree(children)

    def screen_is_one_colour(self):
        """Whether every pixel of the screen has the colour of the first."""
        attributes = XWindowAttributes()
        self._lib.XGetWindowAttributes(self._display, self._root, ctypes.byref(attributes))
        image = self._lib.XGetImage(self._display, self._root, 0, 0, attributes.width, attributes.height,
                                    ALL_PLANES, Z_PIXMAP)
        if not image:
            return True
        try:
            contents = image.contents
            size = contents.bytes_per_line * contents.height
            pixels = ctypes.string_at(contents.data, size)
            step = contents.bits_per_pixel // 8
            # 24-bit depth in 32-bit pixels: the padding byte is not compared.
            first = pixels[:3]
            return pixels[0:size:step] == first[0:1] * (size // step) and \
                pixels[1:size:step] == first[1:2] * (size // step) and \
                pixels[2:size:step] == first[2:3] * (size // step)
        finally:
            # XDestroyImage is a macro: free the data and the structure.
            self._lib.XFree(ctypes.c_void_p(image.contents.data))
            self._lib.XFree(image)


# -- Figures ---------------------------------------------------------------

def median(values):
    return statistics.median(values) if values else float("nan")


def ratio(ours, theirs):
    return ours / theirs if theirs else float("nan")


def load_average():
    """The machine's load: 1-minute load average and the number of cores."""
    return os.getloadavg()[0], os.cpu_count()


# -- Launching -------------------------------------------------------------

TIMEOUT = 60.0


def wait_for_text(path, text, process, timeout=TIMEOUT):
    """Polls the file at `path` for `text`; returns the time it was seen
    and the file's text."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(path, "r", encoding="utf-8", errors="replace") as output:
            content = output.read()
        if text in content:
            return time.monotonic(), content
        if process.poll() is not None:
            raise RuntimeError("the process ended (%s) before %r:\n%s" % (process.returncode, text, content))
        time.sleep(0.002)
    raise RuntimeError("no %r within %.0f s" % (text, timeout))


def launch(session, command, log_path, extra_env=None):
    """Starts `command` on the session's display with its output in
    `log_path`; returns the time it started and the process."""
    log = open(log_path, "wb")
    started = time.monotonic()
    process = subprocess.Popen(command, env=session.app_environment(extra_env), stdin=subprocess.DEVNULL,
                               stdout=log, stderr=subprocess.STDOUT, cwd=session.folder, start_new_session=True)
    log.close()
    return started, process


def programs(build, source):
    """The application's bundle in `build`, the bare player, and the
    pristine Ruffle (as npm installed it, without the build's rewrites,
    which call into the shell's host page) that the bare player runs."""
    return (os.path.abspath(os.path.join(build, "Brindlewick.app")),
            os.path.abspath(os.path.join(build, "bench", "moviehost-bare-player")),
            os.path.join(source, "node_modules", "@ruffle-rs", "ruffle"))
