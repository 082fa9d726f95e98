"""`cmake --install` into a DESTDIR: the tree holds the bundle as the build
made it, the launcher, the desktop entry, the icon and the metadata, both
validators accept them, and the installed program, started through the
launcher under Xvfb with openbox, plays the course in a window of the
desktop entry's class with our icon.
"""

import filecmp
import os
import shutil
import subprocess
import tempfile
import unittest

import install_support as support
from install_support import harness, window_identity

START_TIMEOUT = 60.0


class InstalledTreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.destdir = tempfile.mkdtemp(prefix="brindlewick-install-")
        cls.prefix_root = os.path.join(cls.destdir, "usr")
        env = dict(os.environ, DESTDIR=cls.destdir)
        support.run(["cmake", "--install", support.BUILD_DIR, "--prefix", "/usr"], env=env)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.destdir, ignore_errors=True)

    def installed(self, relative):
        return os.path.join(self.prefix_root, relative)

    def test_tree_holds_the_bundle_and_the_desktop_files(self):
        for relative in support.DESKTOP_FILES:
            self.assertTrue(os.path.lexists(self.installed(relative)), relative)
        # Nothing lands outside the prefix.
        self.assertEqual(os.listdir(self.destdir), ["usr"])

        # The launcher is a relative link to the bundle's program, so that
        # the tree works wherever it lies.
        link = os.readlink(self.installed(support.LAUNCHER))
        self.assertFalse(os.path.isabs(link), link)
        self.assertEqual(os.path.realpath(self.installed(support.LAUNCHER)),
                         os.path.realpath(self.installed(support.PROGRAM)))
        self.assertTrue(os.access(self.installed(support.PROGRAM), os.X_OK))

        # The bundle is the one the build made, file for file.
        built = os.path.join(support.BUILD_DIR, "Brindlewick.app")
        installed = self.installed(support.BUNDLE)
        self.assertEqual(support.bundle_files(installed), support.bundle_files(built))
        # The program and the web-process extension are installed as
        # targets, which may strip them.
        binaries = {os.path.relpath(support.PROGRAM, support.BUNDLE), support.WEB_PROCESS_EXTENSION}
        self.assertIn(support.WEB_PROCESS_EXTENSION, support.bundle_files(installed))
        for relative in support.bundle_files(built):
            if relative not in binaries:
                self.assertTrue(filecmp.cmp(os.path.join(built, relative), os.path.join(installed, relative),
                                            shallow=False), relative)

    def test_validators_accept_the_desktop_entry_and_the_metadata(self):
        support.validate_desktop_files(self, self.prefix_root)

    def test_installed_program_plays_the_course(self):
        session = harness.Session(screen="1024x768x24", window_manager=True)
        session.__enter__()
        self.addCleanup(session.close)
        env = session.app_environment(harness.TEST_AUDIO)
        # As on a system where the tree is installed: its share/ is one of
        # the data folders (for the icon theme).
        env["XDG_DATA_DIRS"] = "%s:/usr/local/share:/usr/share" % os.path.join(self.prefix_root, "share")
        log_path = os.path.join(session.folder, "installed-app.log")
        with open(log_path, "wb") as log:
            process = subprocess.Popen([self.installed(support.LAUNCHER)], env=env, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT, cwd=session.folder,
                                       start_new_session=True)
        app = harness.App(session, process, log_path)
        self.addCleanup(app.stop)

        window = app.wait_for_window(timeout=START_TIMEOUT)
        try:
            app.wait_for_log("trace: sample course ready", timeout=START_TIMEOUT)
        except harness.HarnessError as error:
            raise AssertionError("%s\nlog:\n%s" % (error, app.output())) from None
        # The window is the desktop entry's (StartupWMClass) and shows our
        # icon.
        entry = support.read_desktop_entry(self.installed(support.DESKTOP_ENTRY))
        self.assertEqual(window_identity.window_class(session, window), (entry["StartupWMClass"], entry["StartupWMClass"]))
        self.assertEqual(window_identity.icon_problems(window_identity.window_icons(session, window)), [])


if __name__ == "__main__":
    unittest.main()
