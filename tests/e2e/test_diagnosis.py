"""End-to-end tests of what the application says when something is wrong
that the user cannot see: each case is a small fixture (a bundle whose
archive was made with other key material; a desktop with no default
handler of web pages and a TMPDIR that is a file) and one clear log line;
a recording that cannot be made shows the microphone alert as well.

The bundle comes from BRINDLEWICK_BUNDLE (set by ctest); the tool lies in
bin/ beside it.
"""

import os
import subprocess
import unittest

import harness
import test_sample_course

START_TIMEOUT = 60.0
OTHER_KEY = "00112233445566778899aabbccddeeff"
OTHER_IV = "ffeeddccbbaa99887766554433221100"
IMPLAUSIBLE_INDEX = "does not decipher to a plausible index with this build's key material"


class WrongKeyMaterialTest(unittest.TestCase):
    def setUp(self):
        self.session = harness.Session()
        self.session.__enter__()
        self.addCleanup(self.session.close)

    def test_archive_of_other_key_material_is_said_once_at_start_up(self):
        bundle = harness.built_bundle()
        # The sample course's own files, packed under other key material.
        course = os.path.join(os.path.dirname(bundle), "sample-course")
        archive = os.path.join(self.session.folder, "other-key.bin")
        subprocess.run([harness.built_tool(), "pack", "--key", OTHER_KEY, "--iv", OTHER_IV, course, archive],
                       check=True, capture_output=True)
        with open(archive, "rb") as packed:
            data = packed.read()
        variant = self.session.bundle_variant(bundle, replace={"Contents/Resources/pendrovale.bin": data})

        app = self.session.start_app(variant)
        app.wait_for_window(timeout=START_TIMEOUT)
        # The main movie lies outside the archive, so it still starts.
        app.wait_for_log("trace: sample course ready", timeout=START_TIMEOUT)
        lines = [line for line in app.log_messages() if IMPLAUSIBLE_INDEX in line]
        self.assertEqual(len(lines), 1, app.output())
        self.assertIn(os.path.join(variant, "Contents", "Resources", "pendrovale.bin"), lines[0])
        self.assertIn("index bytes belong to no record of an entry inside the file (%d bytes)" % len(data), lines[0])

    def test_archive_of_this_build_is_not_reported(self):
        app = self.session.start_app(harness.built_bundle())
        app.wait_for_window(timeout=START_TIMEOUT)
        app.wait_for_log("trace: sample course ready", timeout=START_TIMEOUT)
        self.assertFalse([line for line in app.log_messages() if IMPLAUSIBLE_INDEX in line], app.output())


class UnhelpfulDesktopTest(test_sample_course.SampleCourseTest):
    """The sample course on a desktop that knows no handler of web pages or
    files (its only data folder holds the MIME database and no
    applications) and whose TMPDIR is a file, so that no recording can be
    made in it. Only the tests below run here; the
    course's own run in test_sample_course."""

    def setUp(self):
        self.session = harness.Session(screen="1024x768x24", window_manager=True)
        self.session.__enter__()
        self.addCleanup(self.session.close)
        self.not_a_folder = os.path.join(self.session.folder, "not-a-folder")
        with open(self.not_a_folder, "w"):
            pass
        data = os.path.join(self.session.folder, "data-without-applications")
        os.makedirs(data)
        os.symlink("/usr/share/mime", os.path.join(data, "mime"))
        extra = dict(harness.TEST_AUDIO, TMPDIR=self.not_a_folder, XDG_DATA_DIRS=data)
        self.environment = self.session.app_environment(extra)
        self.app = self.session.start_app(harness.built_bundle(), extra_env=extra)
        self.window = self.app.wait_for_window(timeout=START_TIMEOUT)
        self.wait_trace("sample course ready", START_TIMEOUT)
        self.session.wait_for_state(self.window, test_sample_course.FULL_SCREEN, timeout=test_sample_course.STEP_TIMEOUT)
        self.session.wait_for_geometry(self.window, (0, 0, 1024, 768), timeout=test_sample_course.STEP_TIMEOUT)

    def lines_with(self, text):
        return [line for line in self.app.log_messages() if text in line]

    def test_web_page_without_a_default_handler_is_said_once(self):
        url = self.wait_trace("web page: ")[len("web page: "):]
        self.press_and_answer("goWeb")
        line = self.app.wait_for_log("with the desktop's default handler")
        self.assertTrue(line.startswith("Cannot open %s with the desktop's default handler: " % url), line)
        self.assertEqual(len(self.lines_with("default handler")), 1, self.app.output())

    def test_recording_that_cannot_make_its_file_says_why(self):
        path = os.path.join(self.not_a_folder, test_sample_course.RECORDING)
        self.press("doStartRec")
        # The folder takes no recording: the start shows the microphone
        # alert, whose OK closes it.
        alert = harness.poll(lambda: next((window for window in self.app.windows() if window != self.window), None),
                             test_sample_course.STEP_TIMEOUT, "the microphone alert")
        self.session.key(alert, "Return")
        self.wait_trace("answer doStartRec: ")
        self.assertEqual(self.lines_with("Failure, recorder = "), ["Failure, recorder = (null)"], self.app.output())
        why = self.lines_with("Error = ")
        self.assertEqual(len(why), 1, self.app.output())
        self.assertIn(path, why[0])
        self.assertIn("Not a directory", why[0])
        self.press("doStopRec")
        self.wait_trace("answer doStopRec: ")
        self.assertEqual(len(self.lines_with(path)), 1, self.app.output())
        self.assertFalse(self.lines_with("window icon"), self.app.output())

if __name__ == "__main__":
    unittest.main()
