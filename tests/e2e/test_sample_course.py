"""End-to-end tests of the sample course: the built bundle as it ships, run
under Xvfb with openbox, its buttons pressed with xdotool where the movie
draws them, and each command's effect checked in the log (the movies trace
every press and every answer), on the window, in the temporary folder and
at the desktop's default handler.

Also: the bundle holds what the course build made of the sample (archive,
lip-sync track, web page), and the course build itself, run on small course
folders of other shapes, makes a bundle from them or fails.

The bundle comes from BRINDLEWICK_BUNDLE (set by ctest); the tool lies in
bin/ beside it; the sources in BRINDLEWICK_SOURCE_DIR.
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

import harness
import sample_support
from sample_support import layout

FULL_SCREEN = sample_support.FULL_SCREEN
RECORDING = "ORBA-1-2ND-2019"
STEP_TIMEOUT = sample_support.STEP_TIMEOUT
AUDIO = harness.TEST_AUDIO
built_bundle = harness.built_bundle
tool = harness.built_tool


def resources():
    return os.path.join(built_bundle(), "Contents", "Resources")


def track_text(name):
    """The text the shell hands a movie for the bundle's track `name`."""
    return sample_support.lipsync_text(os.path.join(resources(), "LipSync", name + ".LIP"))


class SampleCourseTest(sample_support.CourseDriver, unittest.TestCase):
    """The sample course in the application, on a 1024 x 768 screen: full
    screen, the stage fills the screen; windowed, it is scaled into the
    window's content area. No sound server runs: the lessons' voices play
    to nobody, and the course goes on all the same."""

    def setUp(self):
        def prepare(environment, folder):
            self.handler = sample_support.DefaultHandler(environment, folder)
        self.start_course(extra_env=AUDIO, prepare=prepare)

    # -- helpers ---------------------------------------------------------

    def recording_path(self):
        return os.path.join(self.environment["TMPDIR"], RECORDING)

    # -- tests -----------------------------------------------------------

    def test_lessons_come_from_the_archive_and_lipsync_text_drives_the_mouth(self):
        # The lessons are not plain files of the bundle: they can only come
        # out of the archive.
        self.assertFalse(os.path.exists(os.path.join(resources(), "DATA")))

        self.press("lesson1")
        loaded = self.wait_trace("lesson1: loaded from ")
        self.assertTrue(loaded.endswith("/Resources/DATA/Lessons/lesson1.swf"), loaded)
        # The lesson asks the shell for its track and speaks with the mouth
        # to its end, also where no sound server hears it.
        self.assertEqual(self.wait_trace("lesson1 track "), "lesson1 track %s: %s" % (
            layout.TRACKS["lesson1"], track_text(layout.TRACKS["lesson1"])))
        self.wait_trace("lesson1 spoken")

        self.press("lesson2")
        loaded = self.wait_trace("lesson2: loaded from ")
        self.assertTrue(loaded.endswith("/Resources/DATA/Lessons/lesson2.swf"), loaded)
        # Lesson 2 loads a movie of its own into one of its clips.
        star = self.wait_trace("star: loaded from ")
        self.assertTrue(star.endswith("/Resources/DATA/Common/star.swf"), star)
        self.assertEqual(self.wait_trace("lesson2 track "), "lesson2 track %s: %s" % (
            layout.TRACKS["lesson2"], track_text(layout.TRACKS["lesson2"])))

        # The button's track takes the mouth over from the lesson, if it
        # still speaks: one speaker at a time.
        expected = track_text(layout.LIPSYNC_TRACK)
        self.assertGreater(len(expected), 10, "the sample's track should have codes")
        self.press_and_answer("LIPSYNC", expected)
        # The mouth then shows one shape per code, a frame each.
        self.assertEqual(self.wait_trace("lipsync played: "), "lipsync played: " + sample_support.mouth_frames(expected))
        traces = self.traces()
        answered = traces.index("answer LIPSYNC: " + expected)
        played = traces.index("lipsync played: " + sample_support.mouth_frames(expected))
        ended = [number for number, trace in enumerate(traces) if trace in ("lesson2 spoken", "lesson2 stopped")]
        self.assertEqual(len(ended), 1, traces)
        self.assertLess(ended[0], played, traces)
        # Lesson 2 may have shown a shape in the frame the track came in,
        # before it saw that the mouth was taken, but none after.
        late = [trace for trace in traces[answered:] if trace.startswith("lesson2 mouth ")]
        self.assertLessEqual(len(late), 1, traces)

    def test_recording_is_made_played_and_deleted(self):
        path = self.recording_path()
        self.assertFalse(os.path.exists(path))
        self.press_and_answer("doStartRec")
        # Let the test source run for a while into the recording.
        time.sleep(1.0)
        self.press_and_answer("doStopRec")
        harness.poll(lambda: os.path.isfile(path) and os.path.getsize(path) > 0, STEP_TIMEOUT,
                     "a recording in %s" % path)

        self.press_and_answer("doPlayRec")
        self.press_and_answer("doStopPlayRec")
        self.assertTrue(os.path.isfile(path), "playing must not remove the recording")

        self.press_and_answer("resetRec")
        harness.poll(lambda: not os.path.exists(path), STEP_TIMEOUT, "the recording to be removed")
        self.assertNotIn("Failure, recorder", self.app.output())

    def test_window_modes_web_page_and_exit(self):
        self.press_and_answer("doMinimize")
        self.session.wait_for_state(self.window, FULL_SCREEN, present=False)
        # Windowed on a 768-high screen: the content is 800 x 600.
        self.session.wait_for_geometry(self.window, (None, None, 800, 600))

        # The buttons now lie where the scaled stage puts them.
        self.press_and_answer("doMaximize")
        self.session.wait_for_state(self.window, FULL_SCREEN)
        self.session.wait_for_geometry(self.window, (0, 0, 1024, 768))

        # The movie asks to open the page by its file URL ...
        url = self.wait_trace("web page: ")[len("web page: "):]
        self.assertTrue(url.startswith("file:///"), url)
        self.press_and_answer("goWeb")
        opened = harness.poll(self.handler.opened, STEP_TIMEOUT, "the default handler to be asked to open the page")
        self.assertEqual(len(opened), 1, opened)
        # ... and the handler gets it: GIO hands a handler the path of a
        # local file (or its URI, when it has no path).
        target = opened[0]
        page = urllib.parse.unquote(urllib.parse.urlparse(target).path) if target.startswith("file:") else target
        self.assertTrue(os.path.isfile(page), page)
        expected = os.path.realpath(os.path.join(resources(), layout.WEB_PAGE))
        self.assertEqual(os.path.realpath(page), expected)
        self.assertEqual(os.path.realpath(urllib.parse.unquote(urllib.parse.urlparse(url).path)), expected)

        self.press_and_answer("doExit")
        self.assertEqual(self.app.wait_for_exit(timeout=STEP_TIMEOUT), 0)


class SampleBundleTest(unittest.TestCase):
    """What the course build put into the bundle for the sample course."""

    def run_tool(self, *arguments):
        return subprocess.run([tool(), *arguments], capture_output=True, check=True).stdout

    def test_archive_holds_the_lessons_with_the_build_key_material(self):
        archive = os.path.join(resources(), "pendrovale.bin")
        listing = self.run_tool("list", archive).decode()
        self.assertEqual(len([line for line in listing.splitlines() if not line.startswith("index")]), 3, listing)
        for name in ("DATA/Lessons/lesson1.swf", "DATA/Lessons/lesson2.swf", layout.STAR_MOVIE):
            movie = self.run_tool("cat", archive, name)
            self.assertEqual(movie[:3], b"FWS", name)
            self.assertEqual(int.from_bytes(movie[4:8], "little"), len(movie), name)

    def test_lessons_hold_their_voices_and_the_tracks_made_from_them(self):
        archive = os.path.join(resources(), "pendrovale.bin")
        for key, movie_name in sorted(layout.LESSONS.items()):
            with self.subTest(key):
                sounds = sample_support.movie_sounds(self.run_tool("cat", archive, movie_name))
                self.assertEqual(len(sounds), 1, sounds.keys())
                voice = next(iter(sounds.values()))
                # 16-bit mono PCM at espeak-ng's rate, exported by the name
                # the lesson attaches it by.
                self.assertEqual((voice["format"], voice["bits"], voice["stereo"], voice["rate"], voice["name"]),
                                 (3, 16, False, layout.VOICE_RATE, "voice"))
                samples = voice["samples"]
                self.assertEqual(len(samples), voice["count"])
                lead_in = layout.VOICE_LEAD_IN_MS * layout.VOICE_RATE // 1000
                self.assertFalse(any(samples[:lead_in]), "the voice starts with silence")
                self.assertGreater(max(abs(value) for value in samples), 8000, "the voice is loud enough to hear")

                # The track is the voice's: one code a frame for its whole
                # length, closed over the silence in front and at the end,
                # open where it speaks.
                track = track_text(layout.TRACKS[key])
                self.assertEqual(len(track), math.ceil(len(samples) * layout.FRAME_RATE / layout.VOICE_RATE), track)
                self.assertTrue(track.startswith("0" * (layout.VOICE_LEAD_IN_MS * layout.FRAME_RATE // 1000)), track)
                # The letter and the word, with the mouth closed between them.
                self.assertRegex(track, r"^0+[1-5]+0+[1-5]+0+$")

    def test_lipsync_track_web_page_and_main_movie_are_in_place(self):
        text = self.run_tool("lipsync", os.path.join(resources(), "LipSync", layout.LIPSYNC_TRACK + ".LIP")).decode()
        self.assertEqual(text.strip(), sample_support.lipsync_text(
            os.path.join(resources(), "LipSync", layout.LIPSYNC_TRACK + ".LIP")))
        self.assertRegex(text.strip(), r"^[0-5]{20,}$")
        with open(os.path.join(resources(), layout.WEB_PAGE)) as page:
            self.assertIn("<title>Brindlewick sample course</title>", page.read())
        with open(os.path.join(resources(), "Pendrovale.swf"), "rb") as movie:
            data = movie.read()
        self.assertEqual(data[:3], b"FWS")
        # Every button's label is in the movie.
        for button in layout.BUTTONS:
            self.assertIn(button.label.encode() + b"\0", data, button.label)


class CourseFolderBuildTest(unittest.TestCase):
    """The course build step (cmake/SampleCourse.cmake) on course folders
    of other shapes, in a small CMake project of its own that uses the
    built tool and key material of its own."""

    KEY = "00112233445566778899aabbccddeeff"
    IV = "0f0e0d0c0b0a09080706050403020100"

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="brindlewick-course-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.course = os.path.join(self.folder, "course")
        self.project = os.path.join(self.folder, "project")
        self.build = os.path.join(self.folder, "build")
        os.makedirs(self.project)
        module = os.path.join(sample_support.SOURCE_DIR, "cmake", "SampleCourse.cmake")
        with open(os.path.join(self.project, "CMakeLists.txt"), "w") as out:
            out.write(
                "cmake_minimum_required(VERSION 3.25)\n"
                "project(CourseCheck NONE)\n"
                "set(BRINDLEWICK_ARCHIVE_KEY %s)\n"
                "set(BRINDLEWICK_ARCHIVE_IV %s)\n"
                "add_executable(brindlewick-tool IMPORTED)\n"
                "set_target_properties(brindlewick-tool PROPERTIES IMPORTED_LOCATION \"%s\")\n"
                "include(\"%s\")\n"
                "brindlewick_add_course(${CMAKE_BINARY_DIR}/Resources)\n"
                "get_property(files GLOBAL PROPERTY BRINDLEWICK_BUNDLE_FILES)\n"
                "add_custom_target(course ALL DEPENDS ${files})\n" % (self.KEY, self.IV, tool(), module))

    def write(self, relative, data):
        path = os.path.join(self.course, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)

    def configure(self, course=None, espeak=None):
        """Configures the course project for the course folder `course`
        (default: the test's; "": the sample course), with `espeak` as the
        sample's espeak-ng when given."""
        command = ["cmake", "-S", self.project, "-B", self.build,
                   "-DBRINDLEWICK_COURSE_DIR=" + (self.course if course is None else course)]
        if espeak is not None:
            command.append("-DBRINDLEWICK_ESPEAK_NG=" + espeak)
        return subprocess.run(command, capture_output=True, text=True)

    def configure_and_build(self, **options):
        """Configures the course project, which must succeed, and builds it."""
        configured = self.configure(**options)
        self.assertEqual(configured.returncode, 0, configured.stderr)
        return subprocess.run(["cmake", "--build", self.build], capture_output=True, text=True)

    def script(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w") as out:
            out.write(text)
        os.chmod(path, 0o755)
        return path

    def output(self, relative):
        with open(os.path.join(self.build, "Resources", relative), "rb") as data:
            return data.read()

    def test_course_folder_becomes_main_movie_archive_tracks_and_pages(self):
        self.write("Pendrovale.swf", b"FWS main movie stand-in")
        self.write("DATA/Menu/start.swf", b"FWS start")
        self.write("DATA/Menu/words/cat.swf", b"FWS cat" * 1000)
        self.write("LipSync/READY.LIP", b"BRINDLEWICK LIP\0\x02\0\0\0\x01\x02")
        self.write("LipSync/SPOKEN.txt", b"# a source\n0 5 9\n")
        self.write("Web/help/index.html", b"<p>help</p>")
        self.write(".DS_Store", b"junk")
        built = self.configure_and_build()
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)

        self.assertEqual(self.output("Pendrovale.swf"), b"FWS main movie stand-in")
        self.assertEqual(self.output("LipSync/READY.LIP"), b"BRINDLEWICK LIP\0\x02\0\0\0\x01\x02")
        self.assertEqual(sample_support.lipsync_text(os.path.join(self.build, "Resources", "LipSync", "SPOKEN.LIP")), "059")
        self.assertEqual(self.output("Web/help/index.html"), b"<p>help</p>")
        self.assertFalse(os.path.exists(os.path.join(self.build, "Resources", ".DS_Store")))
        self.assertFalse(os.path.exists(os.path.join(self.build, "Resources", "DATA")))

        # The archive is enciphered with the project's key material, and
        # serves each file under its DATA/ name.
        archive = os.path.join(self.build, "Resources", "pendrovale.bin")
        for name, data in (("DATA/Menu/start.swf", b"FWS start"), ("data/menu/words/CAT.SWF", b"FWS cat" * 1000)):
            served = subprocess.run([tool(), "cat", "--key", self.KEY, "--iv", self.IV, archive, name], capture_output=True)
            self.assertEqual((served.returncode, served.stdout), (0, data), name)
        default_key = subprocess.run([tool(), "cat", archive, "DATA/Menu/start.swf"], capture_output=True)
        self.assertNotEqual((default_key.returncode, default_key.stdout), (0, b"FWS start"),
                            "the archive opened with the default key material")

    def test_build_fails_when_the_archive_cannot_be_packed(self):
        self.write("Pendrovale.swf", b"FWS")
        # Two names that are one entry name: the archive's names are upper-cased.
        self.write("DATA/Menu/a.swf", b"FWS a")
        self.write("DATA/Menu/A.swf", b"FWS A")
        built = self.configure_and_build()
        self.assertNotEqual(built.returncode, 0, built.stdout)
        self.assertIn("clash", built.stdout + built.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.build, "Resources", "pendrovale.bin")))

    def test_sample_course_is_never_built_silent(self):
        # Without espeak-ng the sample is refused when CMake runs; another
        # course does not need it.
        missing = os.path.join(self.folder, "no-such-espeak-ng")
        configured = self.configure(course="", espeak=missing)
        self.assertNotEqual(configured.returncode, 0, configured.stdout)
        # CMake wraps its messages' lines.
        message = " ".join(configured.stderr.split())
        self.assertIn("The sample course needs espeak-ng", message)
        self.assertIn("Install the Debian package espeak-ng", message)
        shutil.rmtree(self.build)
        self.write("Pendrovale.swf", b"FWS")
        self.assertEqual(self.configure(espeak=missing).returncode, 0)
        shutil.rmtree(self.build)

        # An espeak-ng that fails or says nothing stops the build, with
        # what went wrong, and no lesson or track is made.
        voices = {
            "fails": ("#!/bin/sh\necho 'no such voice' >&2\nexit 3\n", "failed (exit status 3): no such voice"),
            "says nothing": ("#!%s\nimport sys, wave\nw = wave.open(sys.argv[sys.argv.index('-w') + 1], 'wb')\n"
                             "w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050)\n"
                             "w.writeframes(bytes(4410)); w.close()\n" % sys.executable, "espeak-ng made no sound"),
            "writes no WAV": ("#!/bin/sh\nexit 0\n", "not a WAV file that espeak-ng wrote"),
        }
        for case, (program, message) in voices.items():
            with self.subTest(case):
                shutil.rmtree(self.build, ignore_errors=True)
                built = self.configure_and_build(course="", espeak=self.script("espeak-ng", program))
                self.assertNotEqual(built.returncode, 0, case)
                self.assertIn(message, built.stdout + built.stderr, case)
                for made in ("LipSync/LESSON1.LIP", "LipSync/LESSON2.LIP", "pendrovale.bin"):
                    self.assertFalse(os.path.exists(os.path.join(self.build, "Resources", made)), made)

    def test_configuring_refuses_folders_that_are_no_course(self):
        cases = {
            "no main movie": {"DATA/Menu/start.swf": b"FWS"},
            "archive twice": {"Pendrovale.swf": b"FWS", "DATA/x.swf": b"FWS", "pendrovale.bin": b"\0" * 400},
            "track twice": {"Pendrovale.swf": b"FWS", "LipSync/T.LIP": b"\0" * 20, "LipSync/T.txt": b"1 2"},
            "interface file": {"Pendrovale.swf": b"FWS", "MainMenu.ui": b"<interface/>"},
        }
        for case, files in cases.items():
            with self.subTest(case):
                shutil.rmtree(self.course, ignore_errors=True)
                shutil.rmtree(self.build, ignore_errors=True)
                for relative, data in files.items():
                    self.write(relative, data)
                configured = self.configure()
                self.assertNotEqual(configured.returncode, 0, case)
                self.assertIn("CMake Error", configured.stderr, case)


if __name__ == "__main__":
    unittest.main()
