#!/usr/bin/env python3
"""Makes the sample course folder: the main movie, the lesson movies under
DATA/, the lip-sync track sources and the web page.

    make_course.py OUTPUT_FOLDER    writes the course folder
    make_course.py --list           prints the files it writes, one a line,
                                    relative to the course folder

The folder has the layout of every course folder (see docs/course-format.md):
    Pendrovale.swf            the main movie
    DATA/...                  the movies packed into the archive
    LipSync/NAME.txt          lip-sync track sources (NAME.LIP when built)
    Web/index.html            the page that the "Web page" button opens

Standard library only; the movies are written with tools/swf.
"""

import math
import os
import shutil
import sys

# Keep the source tree free of byte-code caches.
sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
sys.path.insert(0, HERE)

import layout  # noqa: E402
from swf.avm1 import UNDEFINED, Movie  # noqa: E402
from swf.script import Script, V, call, external_call, method, typeof  # noqa: E402
from swf.shapes import LinearGradient, Shape  # noqa: E402
from swf import ui  # noqa: E402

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
        s.fscommand(button.command, button.argument)
    elif button.command == "goWeb":
        s.do(call("show", button.key, external_call(button.command, V("webPage"))))
    else:
        s.do(call("show", button.key, external_call(button.command)))
    return s


def mouth_sprite(timeline):
    """A clip with one frame per mouth shape; frame 1 (closed) stops it."""
    shapes = []
    lip = "#9c2f3a"
    for code in range(layout.MOUTH_SHAPES):
        shape = Shape()
        if code == 0:
            shape.rectangle(-30, -3, 60, 6, fill=lip, radius=3)
        elif code == 4:
            shape.ellipse(0, 0, 16, 18, fill=lip, line=("#6b1c25", 2))
        elif code == 5:
            shape.ellipse(0, 0, 38, 8, fill=lip, line=("#6b1c25", 2))
        else:
            shape.ellipse(0, 0, 28 + 3 * code, 6 * code, fill=lip, line=("#6b1c25", 2))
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

    # Lip-sync: when m_LipSync arrives, show it and play it on the mouth,
    # one code a frame.
    s.set("lipText", "")
    s.set("lipPosition", -1)
    s.set("lipPlayed", "")
    tick = Script()
    arrived = Script()
    arrived.set("lipText", V("m_LipSync"))
    arrived.set("m_LipSync", UNDEFINED)
    arrived.set_member(V("lipField"), "text", "Track " + V("lipRequested") + ": " + V("lipText"))
    arrived.do(call("show", "LIPSYNC", V("lipText")))
    arrived.set("lipPosition", 0)
    arrived.set("lipPlayed", "")
    tick.if_then(typeof(V("m_LipSync")).eq("string"), arrived)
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
    playing = Script().if_then(V("lipPosition").lt(V("lipText").get("length")), step, finished)
    tick.if_then(V("lipPosition").ge(0), playing)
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
           "Press Lesson 1 or Lesson 2: the lesson is a movie of its own, read from the course archive, "
           "and it plays here.", 18, colour="#c9dcef", multiline=True, word_wrap=True)

    bx, by, bw, bh = layout.STATUS_BOX
    t.text(sans, bx + 14, by + 9, bw - 28, 28, "Press a button: the shell's answer appears here.", 18,
           name="status")

    movie.frame(main_script())
    return movie.bytes()


# -- the lessons -----------------------------------------------------------

def lesson_movie(key, title, letters, word, picture, extra=None):
    """A lesson: a panel over the main movie's lesson area (it plays at
    level 1), a letter, a word and a picture."""
    movie = Movie(width=layout.STAGE_WIDTH, height=layout.STAGE_HEIGHT, fps=layout.FRAME_RATE, background=None)
    t = Timeline(movie)
    sans = t.define(ui.DeviceFont("_sans"))
    bold = t.define(ui.DeviceFont("_sans", bold=True))
    lx, ly, lw, lh = layout.LESSON_PANEL
    t.place(t.define(Shape().rectangle(lx, ly, lw, lh, fill="#fdf6e3", line=("#e0b95a", 3), radius=14)))
    t.text(bold, lx + 30, ly + 20, 300, 150, letters, 110, colour="#2a5d8f")
    t.text(bold, lx + 40, ly + 180, 400, 60, word, 44, colour=INK)
    t.text(sans, lx + 360, ly + 30, 330, 90, "%s comes from the course archive: %s" % (title, layout.LESSONS[key]),
           16, colour="#6b5a2e", multiline=True, word_wrap=True)
    for shape in picture:
        t.place(t.define(shape))
    s = Script()
    if extra:
        extra(t, s)
    s.trace_value(key + ": loaded from " + V("_url"))
    s.set_member(V("_level0").get("status"), "text", "%s is playing: %s, read from the archive." % (
        title, layout.LESSONS[key]))
    s.stop()
    movie.frame(s)
    return movie.bytes()


def lesson1():
    lx, ly, _, _ = layout.LESSON_PANEL
    cx, cy = lx + 560, ly + 170
    apple = [
        Shape().ellipse(cx, cy, 62, 56, fill="#d63b2f", line=("#8f1f17", 3)),
        Shape().rectangle(cx - 4, cy - 86, 8, 30, fill="#6b4423"),
        Shape().ellipse(cx + 26, cy - 72, 22, 10, fill="#4c9a2a"),
    ]
    return lesson_movie("lesson1", "Lesson 1", "Aa", "apple", apple)


def lesson2():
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

    return lesson_movie("lesson2", "Lesson 2", "Bb", "ball", ball, extra=load_star)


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


# -- the folder ------------------------------------------------------------

GENERATED = {
    "Pendrovale.swf": main_movie,
    layout.LESSONS["lesson1"]: lesson1,
    layout.LESSONS["lesson2"]: lesson2,
    layout.STAR_MOVIE: star,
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
    return sorted(GENERATED) + copied_files()


def write_course(folder):
    for relative, make in GENERATED.items():
        path = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = make()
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
    if len(arguments) != 1 or arguments[0].startswith("-"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    write_course(arguments[0])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
