#!/usr/bin/env python3
"""Makes the sample course folder: the main movie, the lesson movies under
DATA/ with their voices, the lip-sync tracks and their sources, and the web
page.

    make_course.py [--tool TOOL] [--espeak PROGRAM] [--voices FOLDER] OUTPUT_FOLDER
                                    writes the course folder
    make_course.py --list           prints the files it writes, one a line,
                                    relative to the course folder

The folder has the layout of every course folder (see docs/course-format.md):
    Pendrovale.swf            the main movie
    DATA/...                  the movies packed into the archive
    LipSync/NAME.LIP          the lessons' lip-sync tracks, made from their voices
    LipSync/NAME.txt          lip-sync track sources (NAME.LIP when built)
    Web/index.html            the page that the "Web page" button opens

Each lesson says its letter and word (layout.SPEECH). Its voice is made
from the text with espeak-ng (PROGRAM, default espeak-ng on PATH), kept as
VOICES/<lesson>.wav (default: a temporary folder), made into the lesson's
lip-sync track with `brindlewick-tool lipsync --from-audio` (TOOL, default
brindlewick-tool on PATH, else build/bin/brindlewick-tool), and stored in the
lesson movie as a sound. Without espeak-ng or the tool it stops with a
message and exit status 1: the lessons are never made silent.

Standard library only; the movies are written with tools/swf.
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile
import wave

# Keep the source tree free of byte-code caches.
sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
sys.path.insert(0, HERE)

import layout  # noqa: E402
from swf.avm1 import UNDEFINED, Movie  # noqa: E402
from swf.script import Script, V, call, external_call, function, get_timer, method, new, typeof  # noqa: E402
from swf.shapes import LinearGradient, Shape  # noqa: E402
from swf import sounds, ui  # noqa: E402

# Files copied unchanged from the sample's sources, relative to both folders.
COPIED_FOLDERS = ("LipSync", "Web")

WHITE = "#ffffff"
INK = "#1b2838"
BACKGROUND = "#17324d"
PANEL = "#22476b"
SKIN = "#f2c29b"


class Timeline:
    """A movie with its character ids and depths handed out in order."""

    def __init__(self, movie):
        self.movie = movie
        self.ids = ui.CharacterIds()
        self._depth = 0

    def define(self, definition):
        return self.ids.add(self.movie, definition)

    def place(self, character_id, x=0, y=0, name=None):
        self._depth += 1
        self.movie.tag(*ui.place(character_id, depth=self._depth, x=x, y=y, name=name))
        return self._depth

    def text(self, font, x, y, width, height, text, size, colour=WHITE, name=None, align="left", **options):
        field = self.define(ui.TextField(width, height, font=font, size=size, colour=colour, text=text,
                                         align=align, **options))
        return self.place(field, x, y, name=name)


# -- the main movie --------------------------------------------------------

def button_shapes(timeline):
    """The up, over and down faces shared by all buttons."""
    w, h = layout.BUTTON_WIDTH, layout.BUTTON_HEIGHT
    faces = []
    for top, bottom, border in (("#4f8cc9", "#2f6299", "#9cc3ea"),
                                ("#63a3e3", "#3b74b0", "#ffffff"),
                                ("#244f7d", "#356fa8", "#ffffff")):
        shape = Shape().rectangle(0, 0, w, h, fill=LinearGradient(top, bottom), line=(border, 2), radius=12)
        faces.append(timeline.define(shape))
    return faces


def button_actions(button):
    """What one button does: say what it sends, send it, show the answer."""
    s = Script()
    s.do(call("press", button.key))
    if button.kind == layout.LESSON:
        url = layout.LESSONS[button.command]
        s.load_movie_num(url, 1)
        s.set_member(V("status"), "text", "Loading %s from the archive..." % url)
    elif button.kind == layout.FSCOMMAND:
        # The shell answers by setting m_LipSync; the frame script sees it
        # arrive (now or on a later frame) and shows it.
        s.set("m_LipSync", UNDEFINED)
        s.set("lipRequested", button.argument)
        s.set("lipWaiting", True)
        s.fscommand(button.command, button.argument)
    elif button.command == "goWeb":
        s.do(call("show", button.key, external_call(button.command, V("webPage"))))
    else:
        s.do(call("show", button.key, external_call(button.command)))
    return s


def mouth_sprite(timeline):
    """A clip with one frame per mouth shape; frame 1 (closed) stops it.
    Shape 0 is the closed mouth; shapes 1 to 5 open it wider and wider, as
    the codes of a track made from a voice rise with its loudness."""
    shapes = []
    lip = "#9c2f3a"
    inside = "#4a1019"
    for code in range(layout.MOUTH_SHAPES):
        shape = Shape()
        if code == 0:
            shape.rectangle(-30, -3, 60, 6, fill=lip, radius=3)
        else:
            width, height = 24 + 3 * code, 4 * code
            shape.ellipse(0, 0, width, height, fill=lip, line=("#6b1c25", 2))
            shape.ellipse(0, 0, width - 6, height - 3, fill=inside)
        shapes.append(timeline.define(shape))
    sprite = ui.Sprite()
    for code, shape in enumerate(shapes):
        sprite.tag(*ui.place(shape, depth=1, move=code > 0))
        sprite.frame(Script().stop() if code == 0 else None)
    return timeline.define(sprite)


def main_script():
    s = Script()
    s.stop()

    # press(key): the button's key in the log and in the status line.
    press = Script()
    press.trace_value("press " + V("key"))
    press.set_member(V("status"), "text", "Sent " + V("key") + " ...")
    s.function("press", ["key"], press)

    # show(key, answer): what the shell answered, on screen and in the log.
    show = Script()
    show.set_member(V("status"), "text", V("key") + " answered: " + V("answer"))
    show.trace_value("answer " + V("key") + ": " + V("answer"))
    s.function("show", ["key", "answer"], show)

    # The web page's file URL, from the folder of this movie's own file URL.
    s.set("u", V("_url"))
    for mark in ("?", "#"):
        cut = Script().set("u", method(V("u"), "substring", 0, method(V("u"), "indexOf", mark)))
        s.if_then(method(V("u"), "indexOf", mark).ge(0), cut)
    s.set("base", method(V("u"), "substring", 0, method(V("u"), "lastIndexOf", "/") + 1))
    s.set("webPage", V("base") + layout.WEB_PAGE)

    # Lip-sync: when the track that the button asked for arrives in
    # m_LipSync, show it and play it on the mouth, one code a frame. One
    # speaker at a time has the mouth: `speaker` names it (this track, or a
    # lesson that speaks); whoever starts last takes it over, and the
    # other stops.
    s.set("lipText", "")
    s.set("lipPosition", -1)
    s.set("lipPlayed", "")
    s.set("lipWaiting", False)
    s.set("speaker", "")
    tick = Script()
    arrived = Script()
    arrived.set("lipText", V("m_LipSync"))
    arrived.set("m_LipSync", UNDEFINED)
    arrived.set("lipWaiting", False)
    arrived.set_member(V("lipField"), "text", "Track " + V("lipRequested") + ": " + V("lipText"))
    arrived.do(call("show", "LIPSYNC", V("lipText")))
    arrived.set("lipPosition", 0)
    arrived.set("lipPlayed", "")
    arrived.set("speaker", V("lipRequested"))
    tick.if_then(V("lipWaiting").and_(typeof(V("m_LipSync")).eq("string")), arrived)
    step = Script()
    step.local("code", method(V("lipText"), "charCodeAt", V("lipPosition")) - 48)
    step.if_then(V("code").lt(0).or_(V("code").gt(layout.MOUTH_SHAPES - 1)), Script().local("code", 0))
    step.go_to_and_stop(V("mouth"), V("code") + 1)
    step.set("lipPlayed", V("lipPlayed") + V("code"))
    step.set("lipPosition", V("lipPosition") + 1)
    finished = Script()
    finished.go_to_and_stop(V("mouth"), 1)
    finished.trace_value("lipsync played: " + V("lipPlayed"))
    finished.set("lipPosition", -1)
    finished.set("speaker", "")
    playing = Script().if_then(V("lipPosition").lt(V("lipText").get("length")), step, finished)
    # A lesson took the mouth over: this track stops where it is.
    taken = Script().set("lipPosition", -1)
    tick.if_then(V("lipPosition").ge(0), Script().if_then(V("speaker").eq(V("lipRequested")), playing, taken))
    s.function("tick", [], tick)
    s.set("onEnterFrame", V("tick"))

    s.trace_value("sample course ready: " + V("_url"))
    s.trace_value("web page: " + V("webPage"))
    return s


def main_movie():
    # The stage itself is black, as the window around it is, so that what
    # lies outside the stage when its aspect differs stays black; the
    # course's colour is a shape over the whole stage.
    movie = Movie(width=layout.STAGE_WIDTH, height=layout.STAGE_HEIGHT, fps=layout.FRAME_RATE,
                  background="#000000")
    t = Timeline(movie)
    sans = t.define(ui.DeviceFont("_sans"))
    bold = t.define(ui.DeviceFont("_sans", bold=True))

    t.place(t.define(Shape().rectangle(0, 0, layout.STAGE_WIDTH, layout.STAGE_HEIGHT, fill=BACKGROUND)))
    panels = Shape()
    for x, y, w, h in (layout.FACE_PANEL, layout.LESSON_PANEL, layout.STATUS_BOX):
        panels.rectangle(x, y, w, h, fill=PANEL, line=("#3c6a96", 2), radius=14)
    t.place(t.define(panels))

    t.text(bold, 40, 22, 944, 48, "Brindlewick sample course", 34)
    t.text(sans, 40, 72, 944, 26, "Each button sends one command to the shell; the answer appears at the bottom.",
           16, colour="#c9dcef")

    up, over, down = button_shapes(t)
    for button in layout.BUTTONS:
        label = t.define(ui.TextField(button.width, 28, font=bold, size=18, colour=WHITE, text=button.label,
                                      align="center"))
        states = [
            ui.ButtonState(up, ("up", "hit")),
            ui.ButtonState(over, ("over",)),
            ui.ButtonState(down, ("down",)),
            ui.ButtonState(label, ("up", "over", "down"), y=(button.height - 28) / 2.0),
        ]
        # The pointer coming over a button is traced too: it tells that the
        # button is where the pointer is, before anyone clicks.
        hovered = Script().trace_value("over " + button.key)
        t.place(t.define(ui.Button(states, on_release=button_actions(button),
                                   conditions=[(ui.BUTTON_ON_ROLL_OVER, hovered)])),
                button.x, button.y, name="button_" + button.key)

    # The face: head, eyes and the mouth clip, each at its own depth.
    cx, cy = layout.FACE_CENTRE
    t.place(t.define(Shape().ellipse(cx, cy, 92, 100, fill=SKIN, line=("#c98f63", 3))))
    eyes = Shape().ellipse(cx - 34, cy - 28, 10, 13, fill=INK).ellipse(cx + 34, cy - 28, 10, 13, fill=INK)
    t.place(t.define(eyes))
    t.place(mouth_sprite(t), *layout.MOUTH_POSITION, name="mouth")
    fx, fy, fw, fh = layout.FACE_PANEL
    t.text(sans, fx + 16, fy + fh - 36, fw - 32, 26, "Track %s: (press Lip-sync)" % layout.LIPSYNC_TRACK, 16,
           name="lipField")

    lx, ly, lw, lh = layout.LESSON_PANEL
    t.text(sans, lx + 24, ly + 24, lw - 48, 60,
           "Press Lesson 1 or Lesson 2: the lesson is a movie of its own, read from the course archive; "
           "it plays here and speaks, and the face's mouth moves with its voice.", 18, colour="#c9dcef",
           multiline=True, word_wrap=True)

    bx, by, bw, bh = layout.STATUS_BOX
    t.text(sans, bx + 14, by + 9, bw - 28, 28, "Press a button: the shell's answer appears here.", 18,
           name="status")

    movie.frame(main_script())
    return movie.bytes()


# -- the lessons -----------------------------------------------------------

# The name a lesson exports its voice by, for Sound.attachSound.
VOICE_EXPORT = "voice"


def clocks():
    """getTimer() + " " + new Date().getTime(): the player's clock and the
    wall clock in milliseconds, for telling when a frame ran."""
    return get_timer() + " " + method(new("Date"), "getTime")


def speaking_script(key, title):
    """The lesson's voice and the mouth that follows it.

    The lesson asks the shell for its track (fscommand "LIPSYNC", which
    sets _level0.m_LipSync), takes the course's mouth (_level0.speaker) and
    starts its voice. Every frame from then on it shows the mouth shape of
    the track's code at the voice's own position (Sound.position, in
    milliseconds, at layout.FRAME_RATE codes a second), so that the mouth
    keeps to the sound the learner hears however the frames come, and it
    traces "KEY mouth POSITION SHAPE TIMER WALLCLOCK" (SHAPE: the frame the
    mouth clip shows, less one). When the voice ends, the mouth closes and
    it traces "KEY spoken"; a speaker that takes the mouth over stops it."""
    track_name = layout.TRACKS[key]
    speech = layout.SPEECH[key]
    mouth = V("_level0").get("mouth")
    s = Script()
    s.set("lesson", V("this"))
    s.set("voice", new("Sound", V("this")))
    s.do(method(V("voice"), "attachSound", VOICE_EXPORT))

    # take(): the track, once the shell has set it (as soon as fscommand
    # returns, or on a later frame); the status line shows it as the shell
    # answered it, the face's panel who speaks.
    take = Script()
    arrived = Script()
    arrived.set("track", V("_level0").get("m_LipSync"))
    arrived.set_member(V("_level0"), "m_LipSync", UNDEFINED)
    arrived.set_member(V("_level0").get("lipField"), "text", "%s: \u201c%s\u201d (track %s)" % (
        title, speech, track_name))
    arrived.set_member(V("_level0").get("status"), "text",
                       "%s says \u201c%s\u201d; LIPSYNC %s answered: " % (title, speech, track_name) + V("track"))
    arrived.trace_value("%s track %s: " % (key, track_name) + V("track"))
    take.if_then(typeof(V("track")).ne("string").and_(typeof(V("_level0").get("m_LipSync")).eq("string")), arrived)
    s.function("take", [], take)

    # done(why): the mouth closes and is free again.
    done = Script()
    done.set_member(V("lesson"), "onEnterFrame", UNDEFINED)
    done.go_to_and_stop(mouth, 1)
    done.if_then(V("_level0").get("speaker").eq(key), Script().set_member(V("_level0"), "speaker", ""))
    done.trace_value(key + " " + V("why"))
    s.function("done", ["why"], done)

    # speak(), every frame while the voice plays.
    speak = Script()
    speak.do(call("take"))
    shows = Script()
    shows.set("position", V("voice").get("position"))
    shows.set("index", method(V("Math"), "floor", V("position") * layout.FRAME_RATE / 1000))
    shows.set("code", 0)
    code = Script()
    code.set("code", method(V("track"), "charCodeAt", V("index")) - 48)
    code.if_then(V("code").lt(0).or_(V("code").gt(layout.MOUTH_SHAPES - 1)), Script().set("code", 0))
    shows.if_then(typeof(V("track")).eq("string").and_(V("index").lt(V("track").get("length"))), code)
    shows.go_to_and_stop(mouth, V("code") + 1)
    shows.trace_value(key + " mouth " + V("position") + " " + (mouth.get("_currentframe") - 1) + " " + clocks())
    # Another speaker took the mouth: this voice stops.
    taken = Script().do(method(V("voice"), "stop")).do(call("done", "stopped"))
    speak.if_then(V("_level0").get("speaker").eq(key), shows, taken)
    s.function("speak", [], speak)

    s.set_member(V("voice"), "onSoundComplete", function([], Script().do(call("done", "spoken"))))
    s.set_member(V("_level0"), "m_LipSync", UNDEFINED)
    s.set("track", UNDEFINED)
    s.fscommand("LIPSYNC", track_name)
    s.do(call("take"))
    s.set_member(V("_level0"), "speaker", key)
    s.set_member(V("lesson"), "onEnterFrame", V("speak"))
    s.do(method(V("voice"), "start"))
    s.trace_value(key + " voice start " + clocks())
    return s


def lesson_movie(key, title, letters, word, picture, voice, extra=None):
    """A lesson: a panel over the main movie's lesson area (it plays at
    level 1), a letter, a word, a picture, and its voice (16-bit samples at
    layout.VOICE_RATE) that says them while the course's face speaks."""
    movie = Movie(width=layout.STAGE_WIDTH, height=layout.STAGE_HEIGHT, fps=layout.FRAME_RATE, background=None)
    t = Timeline(movie)
    sans = t.define(ui.DeviceFont("_sans"))
    bold = t.define(ui.DeviceFont("_sans", bold=True))
    voice_id = t.define(sounds.Sound(voice, layout.VOICE_RATE))
    movie.tag(*sounds.export_assets({voice_id: VOICE_EXPORT}))
    lx, ly, lw, lh = layout.LESSON_PANEL
    t.place(t.define(Shape().rectangle(lx, ly, lw, lh, fill="#fdf6e3", line=("#e0b95a", 3), radius=14)))
    t.text(bold, lx + 30, ly + 20, 300, 150, letters, 110, colour="#2a5d8f")
    t.text(bold, lx + 40, ly + 180, 400, 60, word, 44, colour=INK)
    t.text(sans, lx + 360, ly + 30, 330, 90,
           "%s comes from the course archive: %s. Listen: \u201c%s\u201d" % (
               title, layout.LESSONS[key], layout.SPEECH[key]),
           16, colour="#6b5a2e", multiline=True, word_wrap=True)
    for shape in picture:
        t.place(t.define(shape))
    s = Script()
    if extra:
        extra(t, s)
    s.trace_value(key + ": loaded from " + V("_url"))
    s.set_member(V("_level0").get("status"), "text", "%s is playing: %s, read from the archive." % (
        title, layout.LESSONS[key]))
    s.extend(speaking_script(key, title))
    s.stop()
    movie.frame(s)
    return movie.bytes()


def lesson1(voices):
    lx, ly, _, _ = layout.LESSON_PANEL
    cx, cy = lx + 560, ly + 170
    apple = [
        Shape().ellipse(cx, cy, 62, 56, fill="#d63b2f", line=("#8f1f17", 3)),
        Shape().rectangle(cx - 4, cy - 86, 8, 30, fill="#6b4423"),
        Shape().ellipse(cx + 26, cy - 72, 22, 10, fill="#4c9a2a"),
    ]
    return lesson_movie("lesson1", "Lesson 1", "Aa", "apple", apple, voices["lesson1"])


def lesson2(voices):
    lx, ly, _, _ = layout.LESSON_PANEL
    cx, cy = lx + 560, ly + 170
    ball = [
        Shape().ellipse(cx, cy, 60, 60, fill="#2f7bd6", line=("#1b4f8f", 3)),
        Shape().rectangle(cx - 60, cy - 8, 120, 16, fill="#f4d03f"),
    ]

    def load_star(t, s):
        # An empty clip that the star movie is loaded into.
        holder = t.define(ui.Sprite().frame())
        t.place(holder, lx + 800, ly + 140, name="holder")
        s.do(method(V("holder"), "loadMovie", layout.STAR_MOVIE))

    return lesson_movie("lesson2", "Lesson 2", "Bb", "ball", ball, voices["lesson2"], extra=load_star)


def star():
    """A star, loaded by lesson 2 into one of its clips."""
    movie = Movie(width=200, height=200, fps=layout.FRAME_RATE, background=None)
    t = Timeline(movie)
    points = []
    for i in range(10):
        radius = 60 if i % 2 == 0 else 25
        angle = -math.pi / 2 + i * math.pi / 5
        points.append((radius * math.cos(angle), radius * math.sin(angle)))
    t.place(t.define(Shape().polygon(points, fill="#f4c20d", line=("#b8860b", 3))))
    s = Script()
    s.trace_value("star: loaded from " + V("_url"))
    s.stop()
    movie.frame(s)
    return movie.bytes()


# -- the voices ------------------------------------------------------------

class CourseError(Exception):
    """A step of making the course failed; the message says which."""


def find_program(given, name, hint):
    """The path of the program `given` (a path or a name on PATH), or of
    `name` on PATH when none is given."""
    found = shutil.which(given or name)
    if not found:
        raise CourseError("%s: %s" % ("%s not found" % (given or name), hint))
    return found


def default_tool():
    """brindlewick-tool on PATH, else the one in the source tree's build/."""
    built = os.path.join(HERE, "..", "build", "bin", "brindlewick-tool")
    return shutil.which("brindlewick-tool") or (built if os.access(built, os.X_OK) else None)


def run(command, what):
    try:
        finished = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    except OSError as error:
        raise CourseError("%s: %s" % (what, error)) from None
    if finished.returncode != 0:
        raise CourseError("%s failed (exit status %d): %s" % (
            what, finished.returncode, (finished.stderr or finished.stdout).strip()))
    return finished.stdout


def read_voice(path):
    """The samples of espeak-ng's WAV file at `path`: 16-bit mono at
    layout.VOICE_RATE, with at least one that is not silent."""
    try:
        with wave.open(path, "rb") as voice:
            shape = (voice.getnchannels(), voice.getsampwidth(), voice.getframerate())
            data = voice.readframes(voice.getnframes())
    except (OSError, EOFError, wave.Error) as error:
        raise CourseError("%s: not a WAV file that espeak-ng wrote (%s)" % (path, error)) from None
    if shape != (1, 2, layout.VOICE_RATE):
        raise CourseError("%s: %d channel(s) of %d bytes at %d a second, not 16-bit mono at %d" % (
            path, shape[0], shape[1], shape[2], layout.VOICE_RATE))
    samples = sounds.array.array("h")
    samples.frombytes(data[:len(data) - len(data) % 2])
    if sys.byteorder != "little":
        samples.byteswap()
    if not any(samples):
        raise CourseError("%s: espeak-ng made no sound" % path)
    return samples


def write_voice(path, samples):
    """A 16-bit mono WAV file at layout.VOICE_RATE."""
    data = sounds.array.array("h", samples)
    if sys.byteorder != "little":
        data.byteswap()
    with wave.open(path + ".part", "wb") as voice:
        voice.setnchannels(1)
        voice.setsampwidth(2)
        voice.setframerate(layout.VOICE_RATE)
        voice.writeframes(data.tobytes())
    os.replace(path + ".part", path)


def make_voices(folder, voices_folder, espeak, tool):
    """{lesson key: samples} of each lesson's voice, made with espeak-ng
    from layout.SPEECH and written to VOICES/<key>.wav, with a short
    silence in front; and each lesson's track, LipSync/<track>.LIP in the
    course folder, made from that file by the tool."""
    os.makedirs(voices_folder, exist_ok=True)
    os.makedirs(os.path.join(folder, "LipSync"), exist_ok=True)
    voices = {}
    for key, speech in sorted(layout.SPEECH.items()):
        spoken = os.path.join(voices_folder, key + ".espeak.wav")
        run([espeak, *layout.VOICE_OPTIONS, "-w", spoken, speech], "espeak-ng saying %r" % speech)
        lead_in = [0] * (layout.VOICE_LEAD_IN_MS * layout.VOICE_RATE // 1000)
        samples = sounds.array.array("h", lead_in) + read_voice(spoken)
        os.remove(spoken)
        voice = os.path.join(voices_folder, key + ".wav")
        write_voice(voice, samples)
        track = os.path.join(folder, track_file(key))
        run([tool, "lipsync", "--from-audio", voice, track, "--fps", str(layout.FRAME_RATE)],
            "brindlewick-tool lipsync --from-audio %s" % voice)
        voices[key] = samples
    return voices


def track_file(key):
    return "LipSync/%s.LIP" % layout.TRACKS[key]


# -- the folder ------------------------------------------------------------

GENERATED = {
    "Pendrovale.swf": lambda voices: main_movie(),
    layout.LESSONS["lesson1"]: lesson1,
    layout.LESSONS["lesson2"]: lesson2,
    layout.STAR_MOVIE: lambda voices: star(),
}


def copied_files():
    """(relative path) of every source file copied into the course."""
    files = []
    for folder in COPIED_FOLDERS:
        for root, _, names in os.walk(os.path.join(HERE, folder)):
            for name in sorted(names):
                path = os.path.join(root, name)
                files.append(os.path.relpath(path, HERE).replace(os.sep, "/"))
    return sorted(files)


def outputs():
    return sorted(list(GENERATED) + [track_file(key) for key in layout.SPEECH]) + copied_files()


def write_course(folder, voices_folder, espeak, tool):
    voices = make_voices(folder, voices_folder, espeak, tool)
    for relative, make in GENERATED.items():
        path = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = make(voices)
        with open(path + ".part", "wb") as out:
            out.write(data)
        os.replace(path + ".part", path)
    for relative in copied_files():
        path = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copyfile(os.path.join(HERE, relative), path)


def main(arguments):
    if arguments == ["--list"]:
        print("\n".join(outputs()))
        return 0
    options = {"--tool": None, "--espeak": None, "--voices": None}
    folder = None
    remaining = list(arguments)
    while remaining:
        argument = remaining.pop(0)
        if argument in options and remaining:
            options[argument] = remaining.pop(0)
        elif not argument.startswith("-") and folder is None:
            folder = argument
        else:
            folder = None
            break
    if folder is None:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        espeak = find_program(options["--espeak"], "espeak-ng",
                              "the sample's lessons speak in a voice that espeak-ng makes "
                              "(Debian package espeak-ng; scripts/setup.sh installs it)")
        tool = find_program(options["--tool"] or default_tool(), "brindlewick-tool",
                            "it makes the lessons' lip-sync tracks (build it first, or give --tool)")
        if options["--voices"]:
            write_course(folder, options["--voices"], espeak, tool)
        else:
            with tempfile.TemporaryDirectory(prefix="brindlewick-voices-") as voices_folder:
                write_course(folder, voices_folder, espeak, tool)
    except CourseError as error:
        print("make_course.py: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
