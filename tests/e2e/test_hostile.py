"""End-to-end tests with hostile movies: each plays a test movie written to
attack the shell (a script of its own choosing, files outside the bundle
reached through links, a FIFO, call arguments that explode or hold
themselves, control characters and oversized text in the log) and checks
that nothing reaches the movie or the page, and that the application still
answers afterwards: closing its window ends it with status 0.

The bundles are the movie host tests' (test_moviehost.course_files), with
links and odd files added to Contents/Resources after the bundle is made.
"""

import os
import unittest

import harness
from test_moviehost import MovieHostTest, START_TIMEOUT, STEP_TIMEOUT, course_files, testmovies

# What the attacks would bring in if they worked; none of it may show.
SECRET_TEXT = b"SECRET-TEXT=from outside the bundle"
SECRET_VARIABLES = b"leaked=SECRET-VARIABLES"
# The largest message the bridge takes; a trace over it is cut to fit.
MESSAGE_LIMIT = 4 * 1024 * 1024


def web_process_rss(app):
    """The resident memory in bytes of the application's helper processes
    (WebKit's web and network processes), which run in its session."""
    total = 0
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == app.pid:
            continue
        try:
            with open("/proc/%s/stat" % name) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            if int(fields[3]) != app.pid:  # the session id
                continue
            with open("/proc/%s/status" % name) as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1]) * 1024
        except (OSError, IndexError, ValueError):
            continue
    return total


class HostileMovieTest(MovieHostTest):
    def start_hostile(self, movie_name, prepare=None):
        """Starts the application on a bundle with `movie_name` as its main
        movie; prepare(resources, outside) may add files to the bundle's
        Contents/Resources first, and to a folder beside the bundle."""
        files = course_files(self.session.folder)
        files["Contents/Resources/Pendrovale.swf"] = testmovies.build(movie_name)
        bundle = self.session.bundle_variant(harness.built_bundle(), replace=files)
        outside = os.path.join(self.session.folder, "outside")
        os.makedirs(outside, exist_ok=True)
        if prepare:
            prepare(os.path.join(bundle, "Contents", "Resources"), outside)
        self.app = self.session.start_app(bundle, extra_env=harness.TEST_AUDIO)
        self.window = self.app.wait_for_window(timeout=START_TIMEOUT)
        return self.app

    def assert_still_answers(self):
        """The application is running and closes when its window is closed."""
        self.assertIsNone(self.app.process.poll(), "the application ended:\n" + self.app.output())
        self.session.close_window(self.window)
        self.assertEqual(self.app.wait_for_exit(STEP_TIMEOUT), 0, self.app.output())

    def non_trace_messages(self):
        return [message for message in self.app.log_messages() if not message.startswith("trace: ")]


class FilesTest(HostileMovieTest):
    def test_linked_track_and_fifos_give_nothing_and_control_characters_are_escaped(self):
        def prepare(resources, outside):
            with open(os.path.join(resources, "LipSync", "TEST.LIP"), "rb") as own:
                track = own.read()
            # The same track outside the bundle: were it read, the movie
            # would get "059" again.
            with open(os.path.join(outside, "OUTSIDE.LIP"), "wb") as copy:
                copy.write(track)
            os.symlink(os.path.join(outside, "OUTSIDE.LIP"), os.path.join(resources, "LipSync", "LINKED.LIP"))
            # No one ever writes to these: a plain open() would wait for ever.
            os.mkfifo(os.path.join(resources, "notes.fifo"))
            os.mkfifo(os.path.join(resources, "fifo_http"))

        self.start_hostile("hostile-files", prepare)
        self.wait_trace("files: start", START_TIMEOUT)
        self.wait_trace("own track: 059")
        self.wait_trace("linked track: ")
        self.wait_trace("files: done")
        traces = self.traces()
        # The movie's variable was set, to no track (the player hands the
        # empty text on as null).
        self.assertIn([t for t in traces if t.startswith("linked track: ")], [["linked track: "], ["linked track: null"]], traces)
        # Both FIFO requests failed for the movie, which went on.
        self.assertIn("fifo: undefined", traces)
        self.assertIn("fifo by the view: undefined", traces)
        # Control characters reach the log escaped, never raw.
        self.assertIn("control: bell\\x07 escape\\x1B[31m red\\x1B]0;title\\x07 c1\\xC2\\x9B2J end", traces)
        output = self.app.output()
        for raw in ("\x07", "\x1b", "\u009b"):
            self.assertNotIn(raw, output)
        self.assert_still_answers()


class LinksTest(HostileMovieTest):
    def test_links_to_files_outside_the_bundle_are_not_served_whatever_the_address_holds(self):
        def prepare(resources, outside):
            for name, content in (("secret.txt", SECRET_TEXT), ("vars.txt", SECRET_VARIABLES),
                                  ("evil.swf", testmovies.build("evil"))):
                with open(os.path.join(outside, name), "wb") as file:
                    file.write(content)
            os.symlink(os.path.join(outside, "secret.txt"), os.path.join(resources, "link_secret"))
            os.symlink(os.path.join(outside, "secret.txt"), os.path.join(resources, "http_link.txt"))
            os.symlink(os.path.join(outside, "vars.txt"), os.path.join(resources, "http_vars.txt"))
            os.symlink(os.path.join(outside, "evil.swf"), os.path.join(resources, "link_evil.bin"))
            with open(os.path.join(resources, "http_fine.txt"), "wb") as file:
                file.write(b"fine=yes")

        self.start_hostile("hostile-links", prepare)
        self.wait_trace("links: start", START_TIMEOUT)
        self.wait_trace("links: done")
        traces = self.traces()
        self.assertIn("by the view: greeting=hello&from=notes", traces)
        self.assertIn("fine: yes", traces)
        self.assertIn("by LoadVars: undefined", traces)
        self.assertIn("by name: undefined", traces)
        self.assertIn("leaked: __unset__", traces)
        self.assertFalse([t for t in traces if "SECRET" in t or "evil:" in t], traces)
        self.assert_still_answers()


class JavaScriptTest(HostileMovieTest):
    def test_javascript_addresses_run_nothing_and_each_leaves_one_log_line(self):
        self.start_hostile("hostile-javascript")
        self.wait_trace("javascript: start", START_TIMEOUT)
        # The last address would have replaced the page, and with it the
        # player: a trace after it shows that the movie still plays.
        self.wait_trace("javascript: still playing")
        traces = self.traces()
        for index in range(1, len(testmovies.JAVASCRIPT_URLS) + 1):
            self.assertIn("javascript: after %d" % index, traces)
        messages = self.app.log_messages()
        self.assertFalse([m for m in messages if "pwned" in m and " 42" in m], messages)
        # Each javascript: address that reaches the page is refused by its
        # policy with one line. The player itself opens no new window
        # ("_blank") and loads no movie from such an address ("_level7"),
        # which leaves at most that one line.
        for index, (url, target) in enumerate(testmovies.JAVASCRIPT_URLS, 1):
            lines = [m for m in self.non_trace_messages() if "pwned-%d" % index in m]
            if target in ("_self", "", "_top", "_parent"):
                self.assertEqual(len(lines), 1, (url, target, messages))
            else:
                self.assertLessEqual(len(lines), 1, (url, target, messages))
        self.assert_still_answers()


class ArgumentsTest(HostileMovieTest):
    # The shell ends a web process past 2 GiB (kWebProcessMemoryLimit) and
    # looks once a second; a call that expands its arguments grows it by a
    # few hundred MB a second.
    RSS_BOUND = (2048 + 1024) * 1024 * 1024

    def run_argument(self, movie_name, timeout=STEP_TIMEOUT):
        self.start_hostile(movie_name)
        self.wait_trace("argument: built", START_TIMEOUT)

        # The call is answered as a failed call and the movie goes on, or
        # the player fails and its page is started again (the movie's first
        # trace shows a second time).
        def settled():
            self.assertLess(web_process_rss(self.app), self.RSS_BOUND, "the web process grew without bound")
            traces = self.traces()
            return "argument: after the call" in traces or traces.count("argument: start") >= 2

        try:
            harness.poll(settled, timeout, "the call to fail or the player to start again")
        except harness.HarnessError as error:
            raise AssertionError("%s\nlog so far:\n%s" % (error, self.app.output())) from None
        self.assertNotIn("argument: answer return to AS", self.traces())
        self.assert_still_answers()

    def test_arguments_over_the_budget_are_a_failed_call_with_one_log_line(self):
        # 48 references to one text of 128 KiB: 6 MiB as JSON.
        self.run_argument("hostile-wide-list")
        self.assertIn("argument: answer null", self.traces())
        self.assertEqual(len([m for m in self.non_trace_messages() if "are over 4194304 bytes; the call fails" in m]), 1,
                         self.app.output())

    def test_list_that_holds_a_list_many_times_over_stays_within_the_memory_limit(self):
        # The player's own conversion expands it, before the page sees it.
        self.run_argument("hostile-shared-list", timeout=60)

    def test_self_containing_list(self):
        self.run_argument("hostile-self-list")

    def test_list_nested_10000_deep(self):
        self.run_argument("hostile-deep-list")


class LongTraceTest(HostileMovieTest):
    def test_trace_over_the_message_limit_is_cut_and_its_neighbours_stay(self):
        self.start_hostile("hostile-long-trace")
        self.wait_trace("long: start", START_TIMEOUT)
        self.wait_trace("long: done")
        traces = self.traces()
        self.assertIn("long: before", traces)
        self.assertIn("long: after", traces)
        cut = [t for t in traces if t.startswith("xxxxxxxx")]
        self.assertEqual(len(cut), 1, [t[:40] for t in traces])
        self.assertGreater(len(cut[0]), 64 * 1024)
        self.assertLess(len(cut[0]), MESSAGE_LIMIT)
        self.assertTrue(cut[0].endswith(" [cut: %d characters]" % (4 * 1024 * 1024 + len("-end"))), cut[0][-60:])
        self.assert_still_answers()


if __name__ == "__main__":
    unittest.main()
