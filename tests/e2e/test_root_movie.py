"""End-to-end tests of what the main movie sees of the player it runs in:
the real application plays a probe movie (tests/tools/swf/testmovies.py,
"root-swf6" and "root-swf8") as Contents/Resources/Pendrovale.swf under
Xvfb, and the tests read its traces in the log.

A movie must not be able to tell that a host stands between it and the
player: its root lists only what the movie made, its prototypes are those
of its own SWF version, its _url is the file URL it was loaded from, and its
first frames run on its own clock (bench/moviehost measures their pace
against a bare player). The lip-sync track that the shell sets
while it handles fscommand("LIPSYNC", ...) is there when the command returns,
texts reach the movie unchanged, and every line of a trace is logged.

The bundle comes from BRINDLEWICK_BUNDLE (set by ctest); the tool lies in
bin/ beside it.
"""

import os
import subprocess
import sys
import unittest
import urllib.parse

import harness

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "swf"))

import testmovies  # noqa: E402

START_TIMEOUT = 60.0
STEP_TIMEOUT = 20.0
built_bundle = harness.built_bundle
tool = harness.built_tool

# What the probe's own frame 1 makes, as `for (k in _root)` lists it: two
# variables, the prototype's extension (inherited names are listed too), and
# the player's $version, which a bare player sets on its root as well.
OWN_KEYS = {"ownText", "ownNumber", "ownExtension", "$version"}


def lipsync_files(folder):
    """{bundle path: bytes} of the probe's lip-sync tracks, made with
    brindlewick-tool from their codes."""
    files = {}
    for name, codes in testmovies.ROOT_PROBE_TRACKS.items():
        source = os.path.join(folder, name + ".txt")
        with open(source, "w") as out:
            out.write(" ".join(str(code) for code in codes) + "\n")
        track = os.path.join(folder, name + ".LIP")
        subprocess.run([tool(), "lipsync", "--make", source, track], check=True, capture_output=True)
        with open(track, "rb") as made:
            files["Contents/Resources/LipSync/%s.LIP" % name] = made.read()
    return files


def file_url(path):
    """The file URL the shell gives the player for `path`, escaped as it
    escapes it."""
    return "file://" + urllib.parse.quote(path, safe="/-._~")


class RootMovieTest(unittest.TestCase):
    def play(self, movie_name):
        """Plays the probe and returns its traces once it says it is done."""
        session = harness.Session()
        session.__enter__()
        self.addCleanup(session.close)
        files = lipsync_files(session.folder)
        files["Contents/Resources/Pendrovale.swf"] = testmovies.build(movie_name)
        self.bundle = session.bundle_variant(built_bundle(), replace=files)
        self.app = session.start_app(self.bundle)
        self.app.wait_for_window(timeout=START_TIMEOUT)
        try:
            self.app.wait_for_log("trace: probe: done", START_TIMEOUT)
        except harness.HarnessError as error:
            raise AssertionError("%s\nlog so far:\n%s" % (error, self.app.output())) from None
        return [message[len("trace: "):] for message in self.app.log_messages() if message.startswith("trace: ")]

    def value(self, traces, label):
        found = [text[len(label):] for text in traces if text.startswith(label)]
        self.assertTrue(found, "no trace %r in %s" % (label, traces))
        return found

    def check_probe(self, traces, version):
        with self.subTest("prototype"):
            # The movie's MovieClip.prototype is the root's.
            self.assertEqual(self.value(traces, "root: prototype "), ["extended"])
        with self.subTest("keys"):
            keys = self.value(traces, "root: keys ")[0].rstrip(",").split(",")
            self.assertEqual(sorted(keys), sorted(OWN_KEYS))
            self.assertEqual(len(keys), len(OWN_KEYS), keys)
            # Once the shell has set the track, it is a variable of the root
            # like any other.
            after = self.value(traces, "root: keys after lipsync ")[0].rstrip(",").split(",")
            self.assertEqual(sorted(after), sorted(OWN_KEYS | {"m_LipSync"}))
        with self.subTest("globals"):
            # As the player made them for the movie's version.
            self.assertEqual(self.value(traces, "root: flash "), ["object" if version >= 8 else "undefined"])
        with self.subTest("url"):
            resources = os.path.join(os.path.realpath(self.bundle), "Contents", "Resources")
            self.assertEqual(self.value(traces, "root: url "), [file_url(os.path.join(resources, "Pendrovale.swf"))])
        with self.subTest("first frames"):
            # Each of the first frames runs once, in order, on the movie's
            # own clock. How evenly they come is the benchmark's business
            # (bench/moviehost): after a stall the player runs the frames
            # it owes back to back, which a busy machine shows in a bare
            # player too.
            for number in range(1, 9):
                self.assertEqual(len(self.value(traces, "frame %d: " % number)), 1, number)
            frames = [text for text in traces if text.startswith("frame ")]
            self.assertEqual([text.split(":")[0] for text in frames], ["frame %d" % number for number in range(1, 9)])
            times = [int(text.split(": ")[1]) for text in frames]
            self.assertEqual(times, sorted(times))
            print("frame times (ms):", times, file=sys.stderr)
        with self.subTest("lip-sync inside the command"):
            expected = {
                "lipsync first: ": ["[059]"],
                "lipsync kept: ": ["[059]"],
                "lipsync declared: ": ["[12]"],
                "lipsync set: ": ["[059]"],
                "lipsync twice: ": ["[12]", "[059]"],
                "lipsync nested: ": ["[12] [12]"],
            }
            for label, values in expected.items():
                self.assertEqual(self.value(traces, label), values, label)
        with self.subTest("texts unchanged"):
            self.assertEqual(self.value(traces, "lipsync empty: "), ["[]"])
            self.assertEqual(self.value(traces, "lipsync empty type: "), ["string"])
            self.assertEqual(self.value(traces, "lipsync blank: "), ["[ ]"])
            self.assertEqual(self.value(traces, "lipsync missing: "), ["[]"])
        with self.subTest("trace lines"):
            start = traces.index("lines: start")
            end = traces.index("lines: end")
            self.assertEqual(traces[start + 1:end], ["Test", "", "", "a", "", "b"])

    def test_swf6_movie_sees_its_own_root(self):
        self.check_probe(self.play("root-swf6"), 6)

    def test_swf8_movie_sees_its_own_root(self):
        self.check_probe(self.play("root-swf8"), 8)


if __name__ == "__main__":
    unittest.main()
