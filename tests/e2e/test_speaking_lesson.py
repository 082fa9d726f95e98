"""End-to-end test of the sample course's speaking lessons: the built bundle
under Xvfb with openbox plays its sound through a private PulseAudio
(tests/tools/sound_servers.py), whose sink's monitor the test records with
the wall-clock time of each sample; each lesson button is pressed, and

- the lesson's voice is heard where its lip-sync track has the mouth open
  and not heard where it has it closed, within two frames of the track's
  timeline, the timeline put where the voice's first sample was heard;
- every frame while the voice plays, the mouth shape the movie shows (the
  mouth clip's frame, traced) is the track's code at the voice's position
  (Sound.position: code floor(position / 1000 * fps) of the track);
- that position is the position of the sound that is heard: the voice at
  the traced position is heard a little after the frame (the player mixes
  ahead of the speaker), never before it and not long after.

The voice the movie holds is read from the lesson movie in the archive, the
track from the bundle's LipSync/ folder.
"""

import math
import os
import re
import statistics
import subprocess
import sys
import unittest

import harness
import sample_support
from sample_support import layout

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))

import sound_servers  # noqa: E402

# A monitor sample above this (full scale 1.0) is the voice. The voice's
# pauses are digital silence, as is the monitor while nothing plays.
HEARD = 0.01
# How far (in frames of the track) what is heard may be off the track's
# changes between open and closed.
FRAMES_OFF = 2
# The voice at a traced position must be heard within this window after
# the frame that traced it: a little before (the frame's own time is taken
# after the position), up to a second for a loaded machine.
EARLIEST = -0.05
LATEST = 1.0
SPEAK_TIMEOUT = 30.0
# "lesson1 mouth POSITION SHAPE TIMER WALLCLOCK"
MOUTH_TRACE = re.compile(r"^(\w+) mouth (\S+) (\S+) (-?\d+) (\d+)$")
VOICE_START = re.compile(r"^(\w+) voice start (-?\d+) (\d+)$")


def track_codes(name):
    text = sample_support.lipsync_text(os.path.join(harness.built_bundle(), "Contents", "Resources", "LipSync",
                                                    name + ".LIP"))
    return [ord(character) - 48 for character in text]


def shape_for(code):
    """The mouth shape the sample shows for a code."""
    return code if 0 <= code < layout.MOUTH_SHAPES else 0


def lesson_voice(key):
    """The samples of the lesson's voice, as its movie in the archive holds
    them, and their rate."""
    archive = os.path.join(harness.built_bundle(), "Contents", "Resources", "pendrovale.bin")
    movie = subprocess.run([harness.built_tool(), "cat", archive, layout.LESSONS[key]], capture_output=True,
                           check=True).stdout
    (voice,) = [sound for sound in sample_support.movie_sounds(movie).values() if sound["name"] == "voice"]
    return voice["samples"], voice["rate"]


class SpeakingLessonTest(sample_support.CourseDriver, unittest.TestCase):
    """The sample course on a 1024 x 768 screen, its sound played into a
    private PulseAudio whose monitor the test records."""

    def setUp(self):
        missing = sound_servers.missing_programs(sound_servers.PULSEAUDIO_PROGRAMS + ("parec",))
        if missing:
            self.skipTest("missing programs: " + " ".join(missing))
        self.server = sound_servers.PulseAudio(os.path.join(self.open_session().folder, "sound"))
        try:
            self.server.start()
        except sound_servers.SoundServerError as error:
            self.server.close()
            self.skipTest("PulseAudio cannot run here: %s" % error)
        self.addCleanup(self.server.close)
        self.monitor = self.server.record_monitor().__enter__()
        self.addCleanup(self.monitor.close)
        self.start_course(extra_env=self.server.client_environment())

    # -- what was heard and shown ----------------------------------------

    def heard_frames(self, samples, rate, voice_started, frame_count):
        """Whether the voice was heard in each of `frame_count` frames of
        the track's timeline, that timeline put where the voice's first
        loud sample was heard; and the wall-clock time of the voice's
        sample 0 by that."""
        level = HEARD * 32768
        first_loud = next(index for index, value in enumerate(samples) if abs(value) > level)
        heard_at = None
        for start, recorded in self.monitor.runs():
            first = max(0, int(math.ceil((voice_started - 0.02 - start) * sound_servers.RATE)))
            loud = next((index for index in range(first, len(recorded)) if abs(recorded[index]) > level), None)
            if loud is not None:
                heard_at = start + loud / sound_servers.RATE
                break
        self.assertIsNotNone(heard_at, "the voice was never heard after %.3f" % voice_started)
        zero = heard_at - first_loud / rate

        heard = []
        fps = layout.FRAME_RATE
        for frame in range(frame_count):
            begin, end = zero + frame / fps, zero + (frame + 1) / fps
            loud = False
            for start, recorded in self.monitor.runs():
                first = max(0, int(math.ceil((begin - start) * sound_servers.RATE)))
                last = min(len(recorded), int(math.ceil((end - start) * sound_servers.RATE)))
                if first < last and max(abs(value) for value in recorded[first:last]) > level:
                    loud = True
            heard.append(loud)
        return heard, zero

    def mouth_traces(self, key, after):
        """(position ms, shape, wall-clock s) of each frame the lesson
        traced while it spoke."""
        shown = []
        for trace in self.traces()[after:]:
            found = MOUTH_TRACE.match(trace)
            if found and found.group(1) == key:
                # A shape that is no number: the lesson found no mouth clip.
                self.assertRegex(found.group(3), r"^\d+$", "%r: no mouth shape\n%s" % (trace, self.app.output()))
                self.assertRegex(found.group(2), r"^\d+(\.\d+)?$", "%r: no position" % trace)
                shown.append((float(found.group(2)), int(found.group(3)), int(found.group(5)) / 1000.0))
        return shown

    # -- the test ---------------------------------------------------------

    def check_lesson(self, key):
        codes = track_codes(layout.TRACKS[key])
        samples, rate = lesson_voice(key)
        fps = layout.FRAME_RATE
        self.assertEqual(len(codes), math.ceil(len(samples) * fps / rate), "the track is not this voice's")

        before = len(self.traces())
        self.press(key)
        started = VOICE_START.match(self.wait_trace(key + " voice start ", after=before))
        self.wait_trace(key + " spoken", SPEAK_TIMEOUT, after=before)
        # The monitor hears the end of the voice a little after the player
        # has mixed it.
        end_heard = int(started.group(3)) / 1000.0 + len(samples) / rate + LATEST
        harness.poll(lambda: any(start + len(recorded) / sound_servers.RATE > end_heard
                                 for start, recorded in self.monitor.runs()), SPEAK_TIMEOUT,
                     "the monitor to record past the voice's end")

        # Heard where the mouth is open, not where it is closed: a frame
        # may differ only within FRAMES_OFF frames of a change.
        heard, zero = self.heard_frames(samples, rate, int(started.group(3)) / 1000.0, len(codes))
        opened = [code > 0 for code in codes]
        table = "\n".join("frame %2d: code %d, %s" % (frame, code, "heard" if loud else "-")
                          for frame, (code, loud) in enumerate(zip(codes, heard)))
        for frame, (is_open, loud) in enumerate(zip(opened, heard)):
            near = opened[max(0, frame - FRAMES_OFF):frame + FRAMES_OFF + 1]
            if loud != is_open and len(set(near)) == 1:
                self.fail("%s, frame %d: the track has the mouth %s, and the voice was %s\n%s" % (
                    key, frame, "open" if is_open else "closed", "heard" if loud else "not heard", table))
        self.assertIn(True, heard, table)

        # The mouth shown each frame is the track's code at the voice's
        # position.
        shown = self.mouth_traces(key, before)
        self.assertGreater(len(shown), 0, self.app.output())
        for position, shape, _ in shown:
            index = int(math.floor(position * fps / 1000.0))
            expected = shape_for(codes[index]) if 0 <= index < len(codes) else 0
            self.assertEqual(shape, expected, "%s: at %.0f ms (code %d of the track) the mouth showed %d, not %d\n%s"
                             % (key, position, index, shape, expected, "\n".join(map(str, shown))))
        positions = [position for position, _, _ in shown]
        self.assertEqual(positions, sorted(positions), "the voice's position went back")
        # It opened and closed again with the voice, and followed it to
        # its end.
        shapes = [shape for _, shape, _ in shown]
        self.assertIn(0, shapes[shapes.index(next(shape for shape in shapes if shape > 0)):], shapes)
        last_open = max(index for index, code in enumerate(codes) if code > 0)
        self.assertGreater(positions[-1], (last_open + 1) * 1000.0 / fps, positions)

        # The position is that of the sound heard: the voice at each traced
        # position is heard shortly after its frame.
        delays = [zero + position / 1000.0 - at for position, _, at in shown if position > 0]
        self.assertTrue(delays, shown)
        print("%s: %d frames traced; the voice at the traced position heard %.0f ms (median; %.0f to %.0f) "
              "after its frame" % (key, len(shown), 1000 * statistics.median(delays), 1000 * min(delays),
                                   1000 * max(delays)), file=sys.stderr)
        for delay in delays:
            self.assertGreater(delay, EARLIEST, delays)
            self.assertLess(delay, LATEST, delays)

    def test_each_lesson_speaks_with_the_mouth_on_its_voice(self):
        for key in sorted(layout.LESSONS):
            with self.subTest(key):
                self.check_lesson(key)


if __name__ == "__main__":
    unittest.main()
