"""End-to-end tests of the course's sound: the real application under Xvfb
plays the sound movies of tests/tools/swf/testmovies.py through a private
PulseAudio or PipeWire session (tests/tools/sound_servers.py), and the
tests listen to the server itself: they record the monitor of its one
sink, which is everything the application plays, with the wall-clock time
of each sample, and compare it with the wall-clock time that each movie
frame traces when it starts a sound.

Nothing clicks into the window: the course must be heard from its first
frame. The sound must be right (pitch, length, no dropout), carry the
application's name and icon on the server while it plays and while the
learner records, and come back by itself when the server restarts.
"""

import json
import os
import sys
import time
import unittest

import harness
import sound_support

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools")
sys.path.insert(0, os.path.join(TOOLS, "swf"))
sys.path.insert(0, TOOLS)

import sound_servers  # noqa: E402
import testmovies  # noqa: E402
from testmovies import steps_movie, timed_call, trace, wait  # noqa: E402

START_TIMEOUT = 60.0
APPLICATION_NAME = "Brindlewick"
APPLICATION_ID = "org.brindlewick.Brindlewick"
# How long after its frame a sound must be heard here: a tenth of a
# second is what the shell aims at, the rest is room for a loaded machine.
HEARD_WITHIN = 0.3
# After the server is back, its sound must be back within this long.
BACK_WITHIN = 5.0
# Quiet inside a tone for longer than this is a dropout.
LONGEST_GAP = 0.002
LOST = "Sound output lost"
BACK = "Sound output is back"


class SoundTest(sound_support.PrivateSoundServers, unittest.TestCase):
    # The monitor is recorded with parec.
    ALSO_NEEDED = ("parec",)

    def setUp(self):
        self.session = harness.Session()
        self.session.__enter__()
        self.addCleanup(self.session.close)

    # -- servers and movies --

    def listen(self, server):
        monitor = server.record_monitor().__enter__()
        self.addCleanup(monitor.close)
        return monitor

    def start_movie(self, movie_bytes, server_environment):
        bundle = self.session.bundle_variant(harness.built_bundle(),
                                             replace={"Contents/Resources/Pendrovale.swf": movie_bytes})
        return self.session.start_app(bundle, extra_env=server_environment)

    def close(self, app):
        """Closes the application's window; returns its exit status."""
        self.session.close_window(app.wait_for_window())
        return app.wait_for_exit()

    def wait_log(self, app, text, timeout):
        try:
            return app.wait_for_log(text, timeout)
        except harness.HarnessError as error:
            lines = [line for line in app.output().splitlines() if "trace: tone" not in line]
            raise AssertionError("%s\nlog, the loop's traces left out:\n%s" % (error, "\n".join(lines))) from None

    def wait_trace(self, app, text, timeout=START_TIMEOUT):
        return self.wait_log(app, "trace: " + text, timeout)

    def streams(self, server, kind):
        """The properties of each stream of `kind` ("sink-inputs": what
        plays, "source-outputs": what records) but the test's own."""
        streams = json.loads(server.pactl("--format=json", "list", kind) or "[]")
        own = (sound_servers.TONE_CLIENT, "brindlewick-test-monitor")
        return [stream.get("properties", {}) for stream in streams
                if stream.get("properties", {}).get("application.name") not in own]

    def assert_named(self, server, kind):
        """Waits for a stream of `kind` and checks that every one carries the
        application's name and icon."""
        streams = harness.poll(lambda: self.streams(server, kind), 15.0, "a stream among the %s" % kind)
        for properties in streams:
            self.assertEqual(properties.get("application.name"), APPLICATION_NAME, properties)
            self.assertEqual(properties.get("application.icon_name"), APPLICATION_ID, properties)

    def assert_tone(self, span, frequency, seconds, what):
        self.assertAlmostEqual(span.frequency, frequency, delta=0.01 * frequency, msg="%s: %r" % (what, span))
        self.assertAlmostEqual(span.seconds, seconds, delta=0.01, msg="%s: %r" % (what, span))
        self.assertLess(span.longest_gap, LONGEST_GAP, "%s has a dropout: %r" % (what, span))

    def heard_tones(self, app, monitor, pattern, frequency):
        """{K: span} of the sounds heard after the frames of `pattern`."""
        times = sound_support.frame_times(app.log_messages(), pattern)
        spans = monitor.sound_spans()
        return times, {number: sound_support.heard_after(spans, at, frequency) for number, at in times.items()}

    # -- what is checked, on either server --

    def check_sounds_from_the_first_frame(self, server):
        monitor = self.listen(server)
        app = self.start_movie(testmovies.build("sound-onset"), server.client_environment())
        self.wait_trace(app, "sound done")
        times, heard = self.heard_tones(app, monitor, sound_support.ONSET_TRACE, testmovies.ONSET_TONE_HZ)
        self.assertEqual(sorted(times), list(range(1, testmovies.ONSET_TONES + 1)), app.output())
        for number, span in heard.items():
            what = "tone %d (frame at %.3f)" % (number, times[number])
            self.assertIsNotNone(span, "%s was not heard: %r" % (what, monitor.sound_spans()))
            self.assertLess(span.start - times[number], HEARD_WITHIN, "%s came late: %r" % (what, span))
            self.assert_tone(span, testmovies.ONSET_TONE_HZ, testmovies.ONSET_TONE_MS / 1000.0, what)
        self.assertEqual(self.close(app), 0)

    def check_stream_sound(self, server):
        monitor = self.listen(server)
        app = self.start_movie(testmovies.build("sound-stream-adpcm"), server.client_environment())
        self.wait_trace(app, "stream done")
        times, heard = self.heard_tones(app, monitor, sound_support.STREAM_TRACE, testmovies.STREAM_BURST_HZ)
        self.assertEqual(sorted(times), list(range(1, testmovies.STREAM_SECONDS)), app.output())
        for number, span in heard.items():
            what = "burst %d (frame at %.3f)" % (number, times[number])
            self.assertIsNotNone(span, "%s was not heard: %r" % (what, monitor.sound_spans()))
            self.assertLess(span.start - times[number], HEARD_WITHIN, "%s came late: %r" % (what, span))
            self.assert_tone(span, testmovies.STREAM_BURST_HZ, testmovies.STREAM_BURST_MS / 1000.0, what)
        # The stream's own clock: a burst each second of sound, none lost
        # or doubled on the way.
        starts = [heard[number].start for number in sorted(heard)]
        for earlier, later in zip(starts, starts[1:]):
            self.assertAlmostEqual(later - earlier, 1.0, delta=0.01, msg="bursts at %r" % starts)
        self.assertEqual(self.close(app), 0)

    def check_names(self, server):
        movie = steps_movie([
            trace("names: ready"),
            wait(24),
            timed_call("doStartRec", "start: "),
            trace("names: recording"),
            wait(48),
            timed_call("doStopRec", "stop: "),
            trace("names: end"),
        ], fps=24)
        # One start plays, the next records.
        app = self.start_movie(testmovies.build("sound-loop"), server.client_environment())
        self.wait_trace(app, "tone 1 ")
        self.assert_named(server, "sink-inputs")
        self.assertEqual(self.close(app), 0)
        recorder = self.start_movie(movie.bytes(), server.client_environment())
        self.wait_trace(recorder, "names: recording")
        self.assert_named(server, "source-outputs")
        self.wait_trace(recorder, "names: end")
        self.assertEqual(self.close(recorder), 0)

    def check_restart(self, server):
        monitor = self.listen(server)
        app = self.start_movie(testmovies.build("sound-loop"), server.client_environment())
        self.wait_trace(app, "tone 3 ")
        _, heard = self.heard_tones(app, monitor, sound_support.LOOP_TRACE, testmovies.ONSET_TONE_HZ)
        self.assertTrue(any(heard.values()), "no tone before the restart: %r" % monitor.sound_spans())

        server.restart()
        back = time.time()
        monitor.wait_until_recording()
        self.wait_log(app, LOST, 15.0)

        # The first tone back may be the end of one that was playing when
        # the output came back; the one after it must be whole.
        length = testmovies.LOOP_TONE_MS / 1000.0

        def heard_again():
            times, heard = self.heard_tones(app, monitor, sound_support.LOOP_TRACE, testmovies.ONSET_TONE_HZ)
            return [span for number, span in sorted(heard.items())
                    if span and times[number] > back and abs(span.seconds - length) < 0.01]
        spans = harness.poll(heard_again, BACK_WITHIN + 10.0, "a whole tone after the restart")
        self.assertLess(spans[0].start - back, BACK_WITHIN, "the sound came back late: %r" % spans)
        self.assert_tone(spans[0], testmovies.ONSET_TONE_HZ, length, "the first whole tone back")
        self.wait_log(app, BACK, 15.0)
        messages = app.log_messages()
        self.assertEqual(len([m for m in messages if LOST in m]), 1, messages)
        self.assertEqual(len([m for m in messages if BACK in m]), 1, messages)
        self.assertEqual(self.close(app), 0)

    # -- the tests --

    def test_sounds_from_the_first_frame_through_pulseaudio(self):
        self.check_sounds_from_the_first_frame(self.pulseaudio())

    def test_sounds_from_the_first_frame_through_pipewire(self):
        self.check_sounds_from_the_first_frame(self.pipewire())

    def test_stream_sound_through_pulseaudio(self):
        self.check_stream_sound(self.pulseaudio())

    def test_stream_sound_through_pipewire(self):
        self.check_stream_sound(self.pipewire())

    def test_names_through_pulseaudio(self):
        self.check_names(self.pulseaudio())

    def test_names_through_pipewire(self):
        self.check_names(self.pipewire())

    def test_sound_back_after_a_restart_of_pulseaudio(self):
        self.check_restart(self.pulseaudio())

    def test_sound_back_after_a_restart_of_pipewire(self):
        self.check_restart(self.pipewire())

    def test_no_sound_server_plays_on_silently(self):
        folder = os.path.join(self.session.folder, "nothing")
        os.makedirs(folder)
        app = self.start_movie(testmovies.build("sound-loop"), {
            "XDG_RUNTIME_DIR": folder, "PULSE_SERVER": "unix:" + os.path.join(folder, "pulse", "native")})
        self.wait_trace(app, "tone 4 ")
        messages = app.log_messages()
        self.assertFalse([m for m in messages if LOST in m], messages)
        self.assertEqual(self.close(app), 0)


if __name__ == "__main__":
    unittest.main()
