"""What the install tests share: where the build is, what an installed tree
must hold, and readers for desktop entries and PNG headers.

ctest sets BRINDLEWICK_BUILD_DIR, BRINDLEWICK_APP_ID and
BRINDLEWICK_ICON_SIZES (blank-separated). Standard library only; the e2e
harness (tests/e2e) runs the installed program.
"""

import configparser
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import harness  # noqa: E402,F401
import window_identity  # noqa: E402,F401


def setting(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError("%s must be set (ctest sets it)" % name)
    return value


BUILD_DIR = setting("BRINDLEWICK_BUILD_DIR")
APP_ID = setting("BRINDLEWICK_APP_ID")
ICON_SIZES = [int(size) for size in setting("BRINDLEWICK_ICON_SIZES").split()]

BUNDLE = "lib/brindlewick/Brindlewick.app"
PROGRAM = BUNDLE + "/Contents/MacOS/brindlewick"
# The shell's extension of WebKit's web process, relative to the bundle.
WEB_PROCESS_EXTENSION = "Contents/Frameworks/WebProcess/libbrindlewick-webprocess.so"
LAUNCHER = "bin/brindlewick"
DESKTOP_ENTRY = "share/applications/%s.desktop" % APP_ID
METAINFO = "share/metainfo/%s.metainfo.xml" % APP_ID
SCALABLE_ICON = "share/icons/hicolor/scalable/apps/%s.svg" % APP_ID


def png_icon(size):
    return "share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID)


# Every file an installed tree holds besides the bundle's, relative to the
# prefix.
DESKTOP_FILES = [
    LAUNCHER,
    DESKTOP_ENTRY,
    METAINFO,
    SCALABLE_ICON,
    *[png_icon(size) for size in ICON_SIZES],
    "share/man/man1/brindlewick.1.gz",
    "share/doc/brindlewick/copyright",
    "share/doc/brindlewick/changelog.gz",
]


def bundle_files(bundle):
    """The files (and links) in `bundle`, relative to it."""
    found = []
    for folder, _, names in os.walk(bundle):
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), bundle))
    return sorted(found)


def read_desktop_entry(path):
    """The [Desktop Entry] group of a desktop file, as a dict (keys keep
    their case)."""
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    with open(path, encoding="utf-8") as entry:
        parser.read_file(entry)
    return dict(parser["Desktop Entry"])


def png_size(path):
    """(width, height) from a PNG file's header."""
    with open(path, "rb") as image:
        header = image.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise ValueError("%s is not a PNG file" % path)
    return struct.unpack(">II", header[16:24])


def run(command, **kwargs):
    """Runs a command, returns its result with text output; the output is
    in the message when it fails."""
    result = subprocess.run(command, capture_output=True, text=True, encoding="utf-8", errors="replace", **kwargs)
    if result.returncode != 0:
        raise AssertionError("%s exited with status %d:\n%s%s"
                             % (" ".join(command), result.returncode, result.stdout, result.stderr))
    return result


def validate_desktop_files(test, prefix_root):
    """Runs both validators on the desktop entry and the metadata under
    `prefix_root` (the installed /usr), and checks what the entry names:
    the icon, the window class and the program on the PATH."""
    run(["desktop-file-validate", os.path.join(prefix_root, DESKTOP_ENTRY)])
    run(["appstreamcli", "validate", "--no-net", os.path.join(prefix_root, METAINFO)])

    entry = read_desktop_entry(os.path.join(prefix_root, DESKTOP_ENTRY))
    test.assertEqual(entry["Type"], "Application")
    test.assertEqual(entry["Name"], "Brindlewick")
    test.assertTrue(entry.get("Comment"))
    test.assertIn("Education", entry["Categories"].split(";"))
    test.assertEqual(entry["Icon"], APP_ID)
    test.assertEqual(entry["StartupWMClass"], APP_ID)
    # The entry starts the launcher from the PATH, which the package puts
    # in the prefix's bin/.
    test.assertEqual(entry["Exec"].split()[0], os.path.basename(LAUNCHER))
    test.assertTrue(os.path.lexists(os.path.join(prefix_root, LAUNCHER)))

    for size in ICON_SIZES:
        test.assertEqual(png_size(os.path.join(prefix_root, png_icon(size))), (size, size))
    with open(os.path.join(prefix_root, SCALABLE_ICON), encoding="utf-8") as svg:
        test.assertIn("<svg", svg.read())

    with open(os.path.join(prefix_root, METAINFO), encoding="utf-8") as metainfo:
        text = metainfo.read()
    test.assertIn("<id>%s</id>" % APP_ID, text)
    test.assertIn('<launchable type="desktop-id">%s.desktop</launchable>' % APP_ID, text)
    test.assertIn("<screenshot", text)
