"""The Debian package that `cpack -G DEB` makes from the build: what it
holds, what it depends on (every shared library of the program and every
GStreamer element it builds pipelines from, and no build or test tool),
and what lintian and the desktop validators say of it.

Installing the package into a fresh Debian root and removing it again is
scripts/fresh-root-install.sh (it needs debootstrap, the network and a
few minutes), not part of the tests.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import install_support as support

# The GStreamer elements the program makes (recording into Apple Lossless
# in MP4, playing it back); none of them is linked, so no tool sees them.
ELEMENTS = {
    "autoaudiosrc": "the microphone",
    "audioconvert": "recording",
    "audioresample": "recording",
    "avenc_alac": "recording (Apple Lossless)",
    "mp4mux": "recording",
    "playbin": "playback",
    "qtdemux": "playback",
    "avdec_alac": "playback (Apple Lossless)",
    "autoaudiosink": "the speaker",
}
# The automatic source and sink need one of these behind them.
AUDIO_SYSTEM_ELEMENTS = ("pulsesrc", "alsasrc")

# Packages that only building and testing need.
BUILD_AND_TEST_TOOLS = re.compile(
    r"(-dev|-dbg)$|^(build-essential|cmake|ninja-build|pkg-config|clang.*|googletest|libgtest.*|libgmock.*"
    r"|libbenchmark.*|xvfb|openbox|xdotool|x11-utils|gstreamer1\.0-tools|lintian|appstream|desktop-file-utils"
    r"|librsvg2-bin|nodejs|npm|python3.*|libssl.*)$")


def parse_depends(text):
    """Depends as a list of alternatives, each a set of package names."""
    groups = []
    for group in text.split(","):
        names = {re.sub(r"\s*\(.*\)", "", alternative).strip().split(":")[0] for alternative in group.split("|")}
        groups.append(names)
    return groups


def package_of(path):
    """The Debian package that holds the file at `path` (on a merged /usr,
    dpkg may know it by either name)."""
    candidates = {path, os.path.realpath(path)}
    for candidate in list(candidates):
        if candidate.startswith("/lib"):
            candidates.add("/usr" + candidate)
        elif candidate.startswith("/usr/lib"):
            candidates.add(candidate[len("/usr"):])
    for candidate in sorted(candidates):
        result = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if result.returncode == 0:
            return result.stdout.split(":")[0].split(",")[0].strip()
    raise AssertionError("no package holds %s" % path)


def element_plugin(element):
    """The plug-in file that provides a GStreamer element here."""
    text = support.run(["gst-inspect-1.0", element]).stdout
    match = re.search(r"^\s+Filename\s+(\S+)$", text, re.M)
    if not match:
        raise AssertionError("gst-inspect-1.0 names no file for %s:\n%s" % (element, text))
    return match.group(1)


def shared_libraries(program):
    """The paths of the shared libraries `program` is linked against
    (NEEDED), as the dynamic linker here finds them."""
    needed = re.findall(r"^\s+NEEDED\s+(\S+)$", support.run(["objdump", "-p", program]).stdout, re.M)
    found = dict(re.findall(r"^\s+(\S+) => (/\S+) \(", support.run(["ldd", program]).stdout, re.M))
    missing = [name for name in needed if name not in found]
    if missing:
        raise AssertionError("the dynamic linker does not find %s" % missing)
    return {name: found[name] for name in needed}


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="brindlewick-package-")
        support.run(["cpack", "--config", os.path.join(support.BUILD_DIR, "CPackConfig.cmake"), "-G", "DEB",
                     "-B", cls.folder])
        packages = [name for name in os.listdir(cls.folder) if name.endswith(".deb")]
        if len(packages) != 1:
            raise AssertionError("cpack made %s" % packages)
        cls.package = os.path.join(cls.folder, packages[0])
        cls.root = os.path.join(cls.folder, "root")
        support.run(["dpkg-deb", "-x", cls.package, cls.root])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def field(self, name):
        return support.run(["dpkg-deb", "-f", self.package, name]).stdout.strip()

    def depends(self):
        return parse_depends(self.field("Depends"))

    def assertDepended(self, package, why):
        self.assertTrue(any(package in group for group in self.depends()),
                        "%s (%s) is not in Depends: %s" % (package, why, self.field("Depends")))

    def test_control_fields(self):
        self.assertEqual(os.path.basename(self.package), "brindlewick_%s_%s.deb"
                         % (self.field("Version"), self.field("Architecture")))
        self.assertEqual(self.field("Package"), "brindlewick")
        self.assertEqual(self.field("Section"), "education")
        self.assertTrue(self.field("Maintainer"))
        # The control archive holds no maintainer scripts: installing
        # creates nothing that removing would leave behind.
        control = os.path.join(self.folder, "control")
        support.run(["dpkg-deb", "-e", self.package, control])
        self.assertEqual(sorted(os.listdir(control)), ["control", "md5sums"])

    def test_contents_are_the_installed_tree_under_usr(self):
        listing = support.run(["dpkg-deb", "-c", self.package]).stdout.splitlines()
        files = set()
        for line in listing:
            mode, _, _, _, _, path = line.split(None, 5)
            path = path.split(" -> ")[0]
            self.assertTrue(path.startswith("./usr/"), path)
            if not mode.startswith("d"):
                files.add(path[len("./usr/"):])
        built = os.path.join(support.BUILD_DIR, "Brindlewick.app")
        expected = set(support.DESKTOP_FILES) | {support.BUNDLE + "/" + name for name in support.bundle_files(built)}
        self.assertEqual(files, expected)

        launcher = os.path.join(self.root, "usr", support.LAUNCHER)
        self.assertFalse(os.path.isabs(os.readlink(launcher)))
        self.assertEqual(os.path.realpath(launcher), os.path.realpath(os.path.join(self.root, "usr", support.PROGRAM)))
        # The program is stripped.
        sections = support.run(["objdump", "-h", os.path.join(self.root, "usr", support.PROGRAM)]).stdout
        self.assertNotIn(".debug_info", sections)

    def test_depends_on_every_shared_library_of_the_program(self):
        for name, path in shared_libraries(os.path.join(self.root, "usr", support.PROGRAM)).items():
            self.assertDepended(package_of(path), name)

    def test_depends_on_the_plugins_of_every_gstreamer_element(self):
        for element, why in ELEMENTS.items():
            self.assertDepended(package_of(element_plugin(element)), "%s, for %s" % (element, why))
        # One group offers every audio system the automatic elements can use.
        audio = {package_of(element_plugin(element)) for element in AUDIO_SYSTEM_ELEMENTS
                 if subprocess.run(["gst-inspect-1.0", "--exists", element]).returncode == 0}
        self.assertTrue(audio, "no audio system plug-in is installed here")
        self.assertTrue(any(audio <= group for group in self.depends()), self.field("Depends"))

    def test_depends_on_no_build_or_test_tool(self):
        for group in self.depends():
            for package in group:
                self.assertIsNone(BUILD_AND_TEST_TOOLS.search(package), package)

    def test_lintian_reports_no_error_or_warning(self):
        support.run(["lintian", "--fail-on", "error,warning", self.package])

    def test_validators_accept_the_packaged_desktop_files(self):
        support.validate_desktop_files(self, os.path.join(self.root, "usr"))


if __name__ == "__main__":
    unittest.main()
