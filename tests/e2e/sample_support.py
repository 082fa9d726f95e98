"""Helpers for the end-to-end tests of the sample course: the course started
in the application and its buttons pressed (CourseDriver), where a point of
the movie's stage lies on the screen, a stand-in for the desktop's default
handler of web pages, the text the shell makes of a lip-sync file, and the
sounds inside a movie.

Standard library only, and the tests' harness.
"""

import os
import stat
import struct
import sys
import time

import harness

# The sample's own layout table (sample/layout.py), shared with the movie
# generator, says where the buttons are.
SOURCE_DIR = os.environ.get("BRINDLEWICK_SOURCE_DIR") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(SOURCE_DIR, "sample"))

import layout  # noqa: E402


FULL_SCREEN = "_NET_WM_STATE_FULLSCREEN"
# The player takes over a second to start under Xvfb; allow for a busy
# machine running tests in parallel.
START_TIMEOUT = 60.0
STEP_TIMEOUT = 20.0


class CourseDriver:
    """What a test of the sample course does with the course, for a
    unittest.TestCase: start_course() runs the built bundle on a 1024 x 768
    screen under openbox and waits until it is ready and full screen;
    press() clicks a button where the stage shows it now."""

    def open_session(self):
        """The X session the course runs in (start_course() opens it when
        it is not open yet)."""
        if getattr(self, "session", None) is None:
            self.session = harness.Session(screen="1024x768x24", window_manager=True)
            self.session.__enter__()
            self.addCleanup(self.session.close)
        return self.session

    def start_course(self, extra_env=None, prepare=None):
        """Starts the course; prepare(environment, folder), when given, is
        called before the application starts, with its environment and the
        session's folder."""
        self.open_session()
        self.environment = self.session.app_environment()
        if prepare:
            prepare(self.environment, self.session.folder)
        self.app = self.session.start_app(harness.built_bundle(), extra_env=extra_env)
        self.window = self.app.wait_for_window(timeout=START_TIMEOUT)
        self.wait_trace("sample course ready", START_TIMEOUT)
        # The course starts full screen; wait until it is, so that the
        # buttons are where the clicks go.
        self.session.wait_for_state(self.window, FULL_SCREEN, timeout=STEP_TIMEOUT)
        self.session.wait_for_geometry(self.window, (0, 0, 1024, 768), timeout=STEP_TIMEOUT)

    def traces(self):
        return [message[len("trace: "):] for message in self.app.log_messages() if message.startswith("trace: ")]

    def wait_trace(self, text, timeout=STEP_TIMEOUT, after=0):
        """Waits for a trace that starts with `text`, the first one after
        the first `after` traces; returns its text."""
        def found():
            return next((trace for trace in self.traces()[after:] if trace.startswith(text)), None)
        try:
            return harness.poll(found, timeout, "a trace starting with %r" % text)
        except harness.HarnessError as error:
            raise AssertionError("%s\nlog so far:\n%s" % (error, self.app.output())) from None

    def press(self, key):
        """Clicks the button `key` where the stage shows it now, and waits
        until the movie has traced the press.

        The pointer first comes over the button from outside it, until the
        movie traces that it is over it (after a change of the window's
        size the player may still be laying the stage out anew); only then
        does it click, so that each press is one click."""
        over = "over " + key
        pressed = "press " + key
        clicks = self.traces().count(pressed)
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            hovers = self.traces().count(over)
            x, y = stage_to_screen(self.session.geometry(self.window), layout.BUTTONS_BY_KEY[key].centre)
            self.session.run(["xdotool", "mousemove", "--sync", "0", "0", "mousemove", "--sync", str(x), str(y)])
            try:
                harness.poll(lambda: self.traces().count(over) > hovers, 1.0, "the pointer over " + key)
                break
            except harness.HarnessError:
                if time.monotonic() > deadline:
                    raise AssertionError("the movie never saw the pointer over %s at %d, %d\nlog so far:\n%s"
                                         % (key, x, y, self.app.output())) from None
        self.session.run(["xdotool", "click", "1"])
        try:
            harness.poll(lambda: self.traces().count(pressed) > clicks, STEP_TIMEOUT, "the press of " + key)
        except harness.HarnessError as error:
            raise AssertionError("%s (clicked at %d, %d)\nlog so far:\n%s" % (error, x, y, self.app.output())) from None

    def press_and_answer(self, key, expected="return to AS"):
        """Presses `key` and checks the shell's answer that the movie shows."""
        self.press(key)
        answer = self.wait_trace("answer %s: " % key)
        self.assertEqual(answer, "answer %s: %s" % (key, expected))


def stage_to_screen(geometry, point, stage=(layout.STAGE_WIDTH, layout.STAGE_HEIGHT)):
    """The screen position of `point` (x, y on the stage) when the stage is
    shown in the content area `geometry` (x, y, width, height): the player
    scales the stage to fit whole, keeping its aspect, and centres it
    ("showAll", letterboxed)."""
    x, y, width, height = geometry
    scale = min(width / stage[0], height / stage[1])
    left = (width - stage[0] * scale) / 2.0
    top = (height - stage[1] * scale) / 2.0
    return int(round(x + left + point[0] * scale)), int(round(y + top + point[1] * scale))


def lipsync_text(path):
    """The text the shell hands a movie for the lip-sync file at `path`:
    one character (code + 48) per code, up to the first zero character."""
    with open(path, "rb") as track:
        data = track.read()
    if len(data) < 18:
        return ""
    (count,) = struct.unpack_from("<h", data, 16)
    codes = data[20:20 + max(count, 0)].ljust(max(count, 0), b"\0")
    text = bytes((code + 48) & 0xFF for code in codes)
    return text.split(b"\0", 1)[0].decode("latin-1")


def mouth_frames(text):
    """The mouth shapes the sample plays for a lip-sync text: each code,
    or 0 for a code that has no shape of its own."""
    shapes = []
    for character in text:
        code = ord(character) - 48
        shapes.append(str(code if 0 <= code < layout.MOUTH_SHAPES else 0))
    return "".join(shapes)


def movie_sounds(movie):
    """The event sounds of a SWF movie (uncompressed, FWS), read as the
    format describes them: {character id: {"format", "rate", "bits",
    "stereo", "count", "samples", "name"}}; "samples" (16-bit values, one
    list, a stereo sound's channels interleaved) only for 16-bit PCM, and
    "name" the name ExportAssets gives the sound, if any."""
    if movie[:3] != b"FWS":
        raise ValueError("not an uncompressed SWF movie")
    bits = movie[8] >> 3
    offset = 8 + (5 + 4 * bits + 7) // 8 + 4
    found = {}
    names = {}
    while offset + 2 <= len(movie):
        (head,) = struct.unpack_from("<H", movie, offset)
        offset += 2
        code, size = head >> 6, head & 0x3F
        if size == 0x3F:
            (size,) = struct.unpack_from("<I", movie, offset)
            offset += 4
        body = movie[offset:offset + size]
        offset += size
        if code == 14:  # DefineSound
            sound_id, format_byte, count = struct.unpack_from("<HBI", body)
            sound = {"format": format_byte >> 4, "rate": (5512, 11025, 22050, 44100)[(format_byte >> 2) & 3],
                     "bits": 16 if format_byte & 2 else 8, "stereo": bool(format_byte & 1), "count": count}
            if sound["format"] == 3 and sound["bits"] == 16:
                data = body[7:]
                sound["samples"] = list(struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2]))
            found[sound_id] = sound
        elif code == 56:  # ExportAssets
            (number,) = struct.unpack_from("<H", body)
            position = 2
            for _ in range(number):
                (character,) = struct.unpack_from("<H", body, position)
                end = body.index(b"\0", position + 2)
                names[character] = body[position + 2:end].decode("utf-8")
                position = end + 1
        elif code == 0:
            break
    for sound_id, sound in found.items():
        sound["name"] = names.get(sound_id)
    return found


class DefaultHandler:
    """Makes a small script the desktop's default handler of web pages and
    file URLs, in the private home of the application under test, and
    reads back what it was asked to open.

    GIO opens a URI with the default handler of its scheme
    (x-scheme-handler/<scheme>) and, failing that, with the one of the
    content type of the file it names (text/html for a .html file); both
    point at the script."""

    DESKTOP_FILE = "brindlewick-test-opener.desktop"

    def __init__(self, environment, folder):
        self.opened_path = os.path.join(folder, "opened-uris.txt")
        script = os.path.join(folder, "opener.sh")
        with open(script, "w") as out:
            out.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % self.opened_path.replace("'", "'\\''"))
        os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR)

        applications = os.path.join(environment["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, self.DESKTOP_FILE), "w") as out:
            out.write("[Desktop Entry]\nType=Application\nName=Test page opener\nNoDisplay=true\n"
                      "Exec=%s %%u\nMimeType=text/html;x-scheme-handler/file;\n" % script)
        os.makedirs(environment["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(environment["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as out:
            out.write("[Default Applications]\ntext/html=%s\nx-scheme-handler/file=%s\n"
                      % (self.DESKTOP_FILE, self.DESKTOP_FILE))

    def opened(self):
        """The URIs opened so far, in order."""
        try:
            with open(self.opened_path) as opened:
                return [line.strip() for line in opened if line.strip()]
        except FileNotFoundError:
            return []
