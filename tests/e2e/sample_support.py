"""Helpers for the end-to-end test of the sample course: where a point of the
movie's stage lies on the screen, a stand-in for the desktop's default
handler of web pages, and the text the shell makes of a lip-sync file.

Standard library only.
"""

import os
import stat
import struct
import sys

# The sample's own layout table (sample/layout.py), shared with the movie
# generator, says where the buttons are.
SOURCE_DIR = os.environ.get("BRINDLEWICK_SOURCE_DIR") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(SOURCE_DIR, "sample"))

import layout  # noqa: E402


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
