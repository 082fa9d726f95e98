"""End-to-end tests of what the application says when something is wrong
that the user cannot see: each case is a small fixture (a bundle whose
archive was made with other key material) and one clear log line.

The bundle comes from BRINDLEWICK_BUNDLE (set by ctest); the tool lies in
bin/ beside it.
"""

import os
import subprocess
import unittest

import harness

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
        self.assertIn("point outside the file (%d bytes)" % len(data), lines[0])

    def test_archive_of_this_build_is_not_reported(self):
        app = self.session.start_app(harness.built_bundle())
        app.wait_for_window(timeout=START_TIMEOUT)
        app.wait_for_log("trace: sample course ready", timeout=START_TIMEOUT)
        self.assertFalse([line for line in app.log_messages() if IMPLAUSIBLE_INDEX in line], app.output())


if __name__ == "__main__":
    unittest.main()
