#!/usr/bin/env python3
"""Test movies for the end-to-end tests and the benchmarks, written with the
AVM1 writer in tools/swf.

A movie here is a list of steps, one frame each, played in order at the
movie's frame rate; the last frame stops. Every step tells what it does
through trace(), which the shell writes to its log as "trace: <text>".

    python3 tests/tools/swf/testmovies.py NAME OUTPUT     builds a named movie
    python3 tests/tools/swf/testmovies.py --list          names them

Standard library only.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))

from swf import sounds, ui  # noqa: E402
from swf.avm1 import UNDEFINED, Actions, Movie, Register  # noqa: E402
from swf.script import Script, V, call as call_function, get_timer, method, new, typeof  # noqa: E402
from swf.shapes import Shape  # noqa: E402

# -- Steps: each returns the Actions of one frame ---------------------------


def trace(text):
    """trace(text)"""
    return Actions().trace_text(text)


def call(name, *arguments, label=None):
    """r = ExternalInterface.call(name, ...); trace(label + r)"""
    a = Actions()
    a.push("callResult")
    a.call_method_path("flash.external.ExternalInterface.call", [name, *arguments])
    a.set_variable()
    a.trace_variable("callResult", label if label is not None else "call %s: " % name)
    return a


def timed_call(name, label):
    """before = getTimer(); r = ExternalInterface.call(name); after =
    getTimer(); trace(label + before + " " + after + " " + r) -- the
    movie's clock in milliseconds on either side of the call."""
    a = Actions()
    a.push("timedBefore").get_time().set_variable()
    a.push("callResult")
    a.call_method_path("flash.external.ExternalInterface.call", [name])
    a.set_variable()
    a.push("timedAfter").get_time().set_variable()
    a.push(label).push("timedBefore").get_variable().add2()
    a.push(" ").add2().push("timedAfter").get_variable().add2()
    a.push(" ").add2().push("callResult").get_variable().add2()
    return a.trace()


def fscommand(command, argument="", then_trace=None):
    """fscommand(command, argument), then optionally trace(then_trace) in the
    same frame (which shows that the command returned)."""
    a = Actions().fscommand(command, argument)
    if then_trace is not None:
        a.trace_text(then_trace)
    return a


def trace_variable(name, label):
    """trace(label + name)"""
    return Actions().trace_variable(name, label)


def trace_variable_once_changed(name, old, label):
    """if (!done && name != old) { trace(label + name); done = true } --
    one frame's check; repeat it over several frames to see a value that
    arrives between frames."""
    a = Actions()
    done = "traced_" + name
    a.push(done).get_variable().if_("skip")
    a.push(name).get_variable().push(old).strict_equals().if_("skip")
    a.trace_variable(name, label)
    a.push(done, True).set_variable()
    a.label("skip")
    return a


def load_movie_num(url, level):
    """loadMovieNum(url, level)"""
    return Actions().load_movie_num(url, level)


def load_text(url, label):
    """A LoadVars that traces label + the text it got (or "undefined")."""
    a = Actions()
    # lv = new LoadVars()
    a.push("lv", 0, "LoadVars").new_object().set_variable()
    # lv.onData = function (src) { trace(label + src); }
    body = Actions().push(label).push("src").get_variable().add2().trace()
    a.push("lv").get_variable().push("onData")
    a.define_function("", ["src"], body)
    a.set_member()
    # lv.load(url)
    a.push(url, 1).push("lv").get_variable().push("load").call_method().pop()
    return a


def call_loop(name, count, batches, label):
    """Calls `name` count times in each of `batches` batches, timed with
    getTimer(), and traces label + the batch times in milliseconds,
    separated by blanks."""
    a = Actions()
    a.push("times", "").set_variable()
    a.push("batch", 0).set_variable()
    a.label("batch")
    a.push("batch").get_variable().push(batches).less2().not_().if_("done")
    a.push("started").get_time().set_variable()
    a.push("i", 0).set_variable()
    a.label("loop")
    a.push("i").get_variable().push(count).less2().not_().if_("timed")
    a.call_method_path("flash.external.ExternalInterface.call", [name]).pop()
    a.push("i").push("i").get_variable().increment().set_variable()
    a.jump("loop")
    a.label("timed")
    # times = times + (getTimer() - started) + " "
    a.push("times").push("times").get_variable()
    a.get_time().push("started").get_variable().subtract()
    a.add2().push(" ").add2().set_variable()
    a.push("batch").push("batch").get_variable().increment().set_variable()
    a.jump("batch")
    a.label("done")
    a.trace_variable("times", label)
    return a


def keys_of(path):
    """Pushes the names that `for (k in path)` lists, each followed by ",",
    gathered by an anonymous function so that the listing adds no name of
    its own to the timeline:
    (function (o) { var s = ""; for (var k in o) s += k + ","; return s; })(path)"""
    body = Actions()
    body.push("s", "").define_local()
    body.push("o").get_variable().enumerate2()
    body.label("next")
    # The names come off the stack down to the end marker, which equals
    # null (players push undefined or null).
    body.store_register(0).push(None).equals2().if_("done")
    body.push("s").push("s").get_variable().push(Register(0)).add2().push(",").add2().set_variable()
    body.jump("next")
    body.label("done")
    body.push("s").get_variable().return_()
    a = Actions()
    a.push(path).get_variable().push(1)
    a.define_function("", ["o"], body)
    a.push(UNDEFINED).call_method()
    return a


def trace_keys(path, label):
    """trace(label + the names `for (k in path)` lists)"""
    return Actions().push(label).extend(keys_of(path)).add2().trace()


def trace_time(label):
    """trace(label + getTimer())"""
    return Actions().push(label).get_time().add2().trace()


def lipsync_then_trace(track, label):
    """fscommand("LIPSYNC", track); trace(label + "[" + m_LipSync + "]")
    -- the track must be there when the command returns."""
    a = Actions().fscommand("LIPSYNC", track)
    return a.push(label + "[").push("m_LipSync").get_variable().add2().push("]").add2().trace()


def get_url(url, target):
    """getURL(url, target) with constant texts."""
    return Actions().get_url(url, target)


def load_variables(url, variable):
    """variable = "__unset__"; loadVariables(url, _root)"""
    a = Actions().set_text(variable, "__unset__")
    return a.push(url, "_root").get_url2(0x80 | 0x40)


def build_value(name, kind, count):
    """Builds the value `name` in a loop of `count` rounds:
    "self" -- a list that holds itself (count is not used);
    "deep" -- a list nested count deep ([[[...]]]);
    "shared" -- a list of two references to the list of the round before,
    so count rounds make 2**count paths to the innermost list;
    "wide" -- a list of count references to one text of 128 KiB."""
    a = Actions()
    # name = new Array()
    a.push(name, 0, "Array").new_object().set_variable()
    if kind == "self":
        # name.push(name)
        a.push(name).get_variable().push(1).push(name).get_variable().push("push").call_method().pop()
        return a
    if kind == "wide":
        # text = 128 KiB of "x" (a frame before); name = count references to it
        a.push("round", 0).set_variable()
        a.label("loop")
        a.push("round").get_variable().push(count).less2().not_().if_("built")
        a.push("text").get_variable().push(1).push(name).get_variable().push("push").call_method().pop()
        a.push("round").push("round").get_variable().increment().set_variable()
        a.jump("loop")
        a.label("built")
        return [long_text("text", 17, ""), a]
    a.push("round", 0).set_variable()
    a.label("loop")
    a.push("round").get_variable().push(count).less2().not_().if_("built")
    a.push(name)
    if kind == "shared":
        a.push(name).get_variable().push(name).get_variable().push(2)
    else:
        a.push(name).get_variable().push(1)
    a.init_array().set_variable()
    a.push("round").push("round").get_variable().increment().set_variable()
    a.jump("loop")
    a.label("built")
    return a


def call_with_variable(name, variable, label):
    """r = ExternalInterface.call(name, variable); trace(label + r)"""
    a = Actions()
    a.push("callResult")

    def arguments(actions):
        actions.push(variable).get_variable()
        actions.push(name)
        return 2

    a.call_method_path("flash.external.ExternalInterface.call", push_arguments=arguments)
    a.set_variable()
    a.trace_variable("callResult", label)
    return a


def long_text(name, doublings, tail):
    """name = "x" doubled `doublings` times, then tail appended."""
    a = Actions()
    a.push(name, "x").set_variable()
    a.push("round", 0).set_variable()
    a.label("loop")
    a.push("round").get_variable().push(doublings).less2().not_().if_("built")
    a.push(name).push(name).get_variable().push(name).get_variable().add2().set_variable()
    a.push("round").push("round").get_variable().increment().set_variable()
    a.jump("loop")
    a.label("built")
    a.push(name).push(name).get_variable().push(tail).add2().set_variable()
    return a


def wait(frames):
    """Empty frames."""
    return [Actions() for _ in range(frames)]


# -- Movies -----------------------------------------------------------------


def steps_movie(steps, fps=12, background=(0, 0, 0), width=640, height=480):
    """A movie of one frame per step (a step may be a list of frames); the
    last frame stops."""
    frames = []
    for step in steps:
        frames.extend(step if isinstance(step, list) else [step])
    if not frames:
        frames = [Actions()]
    movie = Movie(width=width, height=height, fps=fps, background=background, version=8)
    for index, frame in enumerate(frames):
        if index == len(frames) - 1:
            frame.stop()
        movie.frame(frame)
    return movie


def child_movie():
    """A sub-movie that says it plays."""
    return steps_movie([trace("child: playing")], background=(0x20, 0x40, 0x20))


def probe_movie():
    """Everything a course movie asks of the shell, in one run: a sub-movie
    from the archive, a plain text resource, a lip-sync track, a function
    call, and a request for a name the archive does not have, after which
    the movie goes on."""
    return steps_movie([
        trace("main: start"),
        load_movie_num("DATA/Menu/Child.swf", 5),
        load_text("notes.txt", "text: "),
        load_movie_num("DATA/Menu/Missing.swf", 6),
        # The movie has its own m_LipSync before it asks, as course movies do.
        Actions().set_text("m_LipSync", "before").extend(fscommand("LIPSYNC", "TEST", then_trace="lipsync: asked")),
        # The shell's answer reaches the movie between frames: before the
        # next one, unless the player runs several frames in one go to catch
        # up, so look on each of the following frames.
        [trace_variable_once_changed("m_LipSync", "before", "lipsync: ") for _ in range(12)],
        call("doStartRec", label="doStartRec: "),
        trace("main: after missing"),
    ], background=(0x33, 0x66, 0x99))


# The frame rate of the root movie probes; the first frames must come at
# its pace.
ROOT_PROBE_FPS = 24
# Lip-sync tracks the root movie probes ask for, as the tests make them:
# name -> codes. A name with no track gives the empty text as well.
ROOT_PROBE_TRACKS = {"TEST": [0, 5, 9], "OTHER": [1, 2], "EMPTY": [], "BLANK": [240]}


def root_probe_movie(version):
    """What a movie can tell of the player it runs in, as SWF `version`:
    on frame 1 it extends MovieClip.prototype, makes two variables and
    lists the root's names, traces its _url and whether it sees the SWF 8
    package "flash", and, from there on, getTimer()
    on each of its first frames. Then the lip-sync track read right after
    each fscommand("LIPSYNC", ...) returns: before the movie has the
    variable, after it declared it and after it set it, twice in one
    frame, from a nested clip, an empty track, a track of one blank and a
    missing one. Last, traces that end in or hold line ends."""
    movie = Movie(width=640, height=480, fps=ROOT_PROBE_FPS, background=(0x20, 0x20, 0x30), version=version)
    ids = ui.CharacterIds()

    nested = ui.Sprite()
    nested_actions = Actions().fscommand("LIPSYNC", "OTHER")
    nested_actions.push("lipsync nested: [").push("_root").get_variable().push("m_LipSync").get_member().add2()
    nested_actions.push("] [").add2().push("_level0").get_variable().push("m_LipSync").get_member().add2()
    nested_actions.push("]").add2().trace()
    nested.frame(nested_actions.stop())
    nested_id = ids.add(movie, nested)

    first = Actions()
    # MovieClip.prototype.ownExtension = "extended"
    first.push("MovieClip").get_variable().push("prototype").get_member().push("ownExtension", "extended").set_member()
    first.set_text("ownText", "mine")
    first.push("ownNumber", 1).set_variable()
    first.push("root: prototype ").push("_root").get_variable().push("ownExtension").get_member().add2().trace()
    first.extend(trace_keys("_root", "root: keys "))
    first.trace_variable("_url", "root: url ")
    # The player shows the "flash" package to SWF 8 and later only.
    first.push("root: flash ").push("flash").get_variable().typeof().add2().trace()
    first.extend(trace_time("frame 1: "))
    first.extend(lipsync_then_trace("TEST", "lipsync first: "))
    first.extend(trace_keys("_root", "root: keys after lipsync "))
    movie.frame(first)
    for number in range(2, 9):
        movie.frame(trace_time("frame %d: " % number))

    movie.frame(Actions().push("lipsync kept: [").push("m_LipSync").get_variable().add2().push("]").add2().trace())
    declared = Actions().push("m_LipSync", "declared").define_local()
    movie.frame(declared.extend(lipsync_then_trace("OTHER", "lipsync declared: ")))
    movie.frame(Actions().set_text("m_LipSync", "set").extend(lipsync_then_trace("TEST", "lipsync set: ")))
    movie.frame(lipsync_then_trace("OTHER", "lipsync twice: ").extend(lipsync_then_trace("TEST", "lipsync twice: ")))
    movie.tag(*ui.place(nested_id, depth=1, name="nested"))
    movie.frame()
    empty = lipsync_then_trace("EMPTY", "lipsync empty: ")
    movie.frame(empty.push("lipsync empty type: ").push("m_LipSync").get_variable().typeof().add2().trace())
    movie.frame(lipsync_then_trace("BLANK", "lipsync blank: "))
    movie.frame(lipsync_then_trace("NONE", "lipsync missing: "))
    lines = Actions().trace_text("lines: start").trace_text("Test\n").trace_text("")
    movie.frame(lines.trace_text("a\n\nb").trace_text("lines: end"))
    movie.frame(Actions().trace_text("probe: done").stop())
    return movie


def root_swf6_movie():
    """The root movie probe as SWF 6 (ActionScript 1, case-insensitive)."""
    return root_probe_movie(6)


def root_swf8_movie():
    """The root movie probe as SWF 8."""
    return root_probe_movie(8)


def screen_modes_movie():
    """Leaves full screen, then goes back, two seconds apart."""
    return steps_movie([
        trace("modes: start"),
        wait(24),
        call("doMinimize", label="doMinimize: "),
        wait(24),
        call("doMaximize", label="doMaximize: "),
        wait(24),
        trace("modes: done"),
    ])


def exit_call_movie():
    """Quits through the function call, then says the call returned."""
    return steps_movie([
        trace("exit: start"),
        wait(6),
        [call("doExit", label="doExit: ")],
        wait(60),
        trace("exit: still running"),
    ])


def exit_command_movie():
    """Quits through the FS command."""
    return steps_movie([
        trace("exit: start"),
        wait(6),
        fscommand("doExit", "", then_trace="exit: command returned"),
        wait(60),
        trace("exit: still running"),
    ])


def hello_movie():
    """One trace."""
    return steps_movie([trace("hello: first frame")])


def still_movie():
    """A still picture (a disc on a blue stage) at 24 frames a second: one
    trace on the first frame, then the same frame on and on."""
    movie = Movie(width=640, height=480, fps=ROOT_PROBE_FPS, background=(0x20, 0x50, 0xA0), version=8)
    movie.tag(*Shape().ellipse(320, 240, 120, 120, fill="#f4c20d", line=("#b8860b", 4)).define(1))
    movie.tag(*ui.place(1, depth=1))
    movie.frame(Actions().trace_text("still: first frame").stop())
    return movie


def frame_times_movie():
    """getTimer() on each of the first 12 frames, at 24 frames a second,
    and nothing else."""
    frames = [trace_time("frame %d: " % number) for number in range(1, 13)]
    return steps_movie(frames + [trace("frames: done")], fps=ROOT_PROBE_FPS)


def bench_calls_movie():
    """The round trip of ExternalInterface.call: 20 batches of 10 calls."""
    return steps_movie([
        trace("bench: start"),
        call_loop("benchPing", 10, 20, "bench: batches of 10 calls (ms): "),
    ], fps=30)


# -- Movies that try what a hostile course could ----------------------------

# What a script of the movie's choosing would leave in the log if it ran:
# the page's console errors go to the log, and 6*7 only becomes 42 when the
# script runs (a refusal that quotes the address shows "(6*7)").
JAVASCRIPT_URLS = [
    ("javascript:console.error('pwned-1 '+(6*7))", "_self"),
    ("javascript:console.error('pwned-2 '+(6*7))", ""),
    ("JavaScript:console.error('pwned-3 '+(6*7))", "_self"),
    ("JAVASCRIPT:console.error('pwned-4 '+(6*7))", "_blank"),
    (" javascript:console.error('pwned-5 '+(6*7))", "_top"),
    # URL parsers drop tabs and leading blanks.
    ("java\tscript:console.error('pwned-6 '+(6*7))", "_parent"),
    ("javascript:console.error('pwned-7 '+(6*7))", "_level7"),
]


def hostile_javascript_movie():
    """Asks for javascript: addresses in several spellings and targets, one
    a frame, each followed by a trace; then one that would replace the host
    page, and a trace that only a movie still playing can send."""
    steps = [trace("javascript: start")]
    for index, (url, target) in enumerate(JAVASCRIPT_URLS, 1):
        steps.append(get_url(url, target).trace_text("javascript: after %d" % index))
        steps.append(wait(2))
    steps.append(get_url("javascript:document.title='x';document.body.innerHTML='gone'", "_self"))
    steps.append(wait(12))
    steps.append(trace("javascript: still playing"))
    return steps_movie(steps)


def hostile_files_movie():
    """Reads what a bundle of links and odd files offers: a lip-sync track
    of the bundle, then one that is a link to a track outside it, a FIFO
    as a plain resource and through the view, and traces with control
    characters in them."""
    return steps_movie([
        trace("files: start"),
        Actions().set_text("m_LipSync", "before").extend(fscommand("LIPSYNC", "TEST")),
        [trace_variable_once_changed("m_LipSync", "before", "own track: ") for _ in range(12)],
        Actions().set_text("m_LipSync", "before").push("traced_m_LipSync", False).set_variable().extend(fscommand("LIPSYNC", "LINKED")),
        [trace_variable_once_changed("m_LipSync", "before", "linked track: ") for _ in range(12)],
        load_text("notes.fifo", "fifo: "),
        load_text("fifo_http", "fifo by the view: "),
        wait(24),
        trace("files: after fifo"),
        trace("control: bell\x07 escape\x1b[31m red\x1b]0;title\x07 c1\u009b2J end"),
        trace("files: done"),
    ])


def hostile_links_movie():
    """Reads, through links inside the bundle to files outside it, with
    "http" in the address so that the view loads them itself: a text by
    LoadVars, variables by loadVariables and a movie by loadMovieNum."""
    return steps_movie([
        trace("links: start"),
        # The view serves a file of the bundle itself, so these arrive.
        load_text("notes.txt?http", "by the view: "),
        load_variables("http_fine.txt", "fine"),
        load_text("link_secret?x=http", "by LoadVars: "),
        load_text("http_link.txt", "by name: "),
        load_variables("http_vars.txt", "leaked"),
        load_movie_num("link_evil.bin?http", 7),
        wait(24),
        trace_variable("fine", "fine: "),
        trace_variable("leaked", "leaked: "),
        trace("links: done"),
    ])


def hostile_argument_movie(kind, count=0):
    def movie():
        return steps_movie([
            trace("argument: start"),
            build_value("value", kind, count),
            trace("argument: built"),
            call_with_variable("probeCall", "value", "argument: answer "),
            trace("argument: after the call"),
        ])
    movie.__doc__ = "Hands ExternalInterface.call a %s list." % {
        "self": "self-containing", "deep": "%d deep" % count, "shared": "shared (%d rounds)" % count,
        "wide": "%d times shared text" % count}[kind]
    return movie


def hostile_long_trace_movie():
    """Traces a text over the bridge's 4 MiB message limit between two
    short traces of the same frame."""
    return steps_movie([
        trace("long: start"),
        wait(12),
        long_text("big", 22, "-end"),
        Actions().trace_text("long: before").push("big").get_variable().trace().trace_text("long: after"),
        wait(6),
        trace("long: done"),
    ])


def evil_movie():
    """What a movie outside the bundle would say if it ran."""
    return steps_movie([trace("evil: running outside the bundle")])


# The stage probe's colours, the square it draws and the file it reads its
# commands from (see stage_probe_movie).
PROBE_BACKGROUND = (0x33, 0x66, 0x99)
PROBE_SQUARE_COLOUR = (0xFF, 0xFF, 0xFF)
PROBE_SQUARE = (40.5, 40.5, 100, 100)
PROBE_COMMAND_FILE = "command.txt"


def stage_probe_movie():
    """Reports the size of the player's viewport and carries out commands.

    With the stage not scaled ("noScale", top-left aligned), Stage.width
    and Stage.height are the viewport's size in the page's pixels, traced as
    "stage: WxH" at the start and on every Stage.onResize. The background
    fills the viewport; a white square with edges on half pixels shows
    whether the player draws at the screen's resolution (at scale 2 its
    edges fall on whole screen pixels and stay sharp; a picture drawn at
    scale 1 and enlarged has blurred edges).

    Four times a second the movie reads command.txt beside it. Whenever its
    text changes to "<anything> <name>", the movie calls
    ExternalInterface.call(name) and traces "command <text>: <answer>", so a
    test drives the movie by writing the file with a new first word."""
    movie = Movie(width=640, height=480, fps=12, background=PROBE_BACKGROUND, version=8)
    x, y, width, height = PROBE_SQUARE
    movie.tag(*Shape().rectangle(x, y, width, height, fill="#%02x%02x%02x" % PROBE_SQUARE_COLOUR).define(1))
    movie.tag(*ui.place(1, depth=1))

    report = Script().trace_value("stage: " + V("Stage").get("width") + "x" + V("Stage").get("height"))

    run = Script()
    run.set("lastCommand", V("src"))
    run.set("commandName", method(V("src"), "substring", method(V("src"), "indexOf", " ") + 1))
    run.set("answer", method(V("flash").get("external").get("ExternalInterface"), "call", V("commandName")))
    run.trace_value("command " + V("src") + ": " + V("answer"))
    on_data = Script()
    on_data.if_then(typeof(V("src")).eq("string").and_(V("src").ne(V("lastCommand"))), run)
    poll = Script().do(method(V("commands"), "load", PROBE_COMMAND_FILE))

    s = Script()
    s.set_member(V("Stage"), "scaleMode", "noScale")
    s.set_member(V("Stage"), "align", "TL")
    s.set("lastCommand", "")
    s.push("probe", 0, "Object").new_object().set_variable()
    s.push("probe").get_variable().push("onResize").define_function("", [], report).raw(0x4F)
    s.do(method(V("Stage"), "addListener", V("probe")))
    s.push("commands", 0, "LoadVars").new_object().set_variable()
    s.push("commands").get_variable().push("onData").define_function("", ["src"], on_data).raw(0x4F)
    s.function("pollCommands", [], poll)
    s.do(call_function("setInterval", V("pollCommands"), 250))
    s.extend(report)
    s.stop()
    movie.frame(s)
    return movie


# -- Movies with sound --------------------------------------------------------
#
# They tell through trace() when each sound starts: the trace is in the
# DoAction of the frame whose StartSound tag, Sound.start() or stream block
# starts the sound, right after it, and it ends in getTimer() and the wall
# clock's milliseconds, new Date().getTime() (the player's clock is the
# browser's, so the sound tests compare it with the times at which the
# sound server played the sound). Times below count from the start of frame
# 1, frame n starting (n - 1) / fps seconds later.


def clocks():
    """getTimer() + " " + new Date().getTime()"""
    return get_timer() + " " + method(new("Date"), "getTime")


def trace_clocks(label):
    """trace(label + getTimer() + " " + new Date().getTime())"""
    return Script().trace_value(label + clocks())

SOUND_RATE = 44100

# The event sound of the onset and loop movies: a 16-bit mono tone at
# SOUND_RATE, half of full scale, rising and falling over 2 ms at its ends.
ONSET_FPS = 24
ONSET_TONE_HZ = 880
ONSET_TONE_MS = 300
ONSET_FIRST_FRAME = 25
ONSET_EVERY = 24
ONSET_TONES = 10
ONSET_DONE_FRAME = ONSET_FIRST_FRAME + ONSET_EVERY * ONSET_TONES
TONE_AMPLITUDE = 0.5
TONE_FADE_MS = 2
# The name the onset movie exports its tone by, for Sound.attachSound.
ONSET_EXPORT_NAME = "tone"


def onset_frames():
    """{frame number: (tone number, "tag" or "attach")} of the onset movies."""
    return {ONSET_FIRST_FRAME + ONSET_EVERY * (k - 1): (k, "tag" if k % 2 else "attach")
            for k in range(1, ONSET_TONES + 1)}


def sound_onset_movie(format, code_bits=4):
    def movie():
        movie = Movie(width=640, height=480, fps=ONSET_FPS, background=(0x10, 0x30, 0x20), version=8)
        samples = sounds.tone(ONSET_TONE_HZ, ONSET_TONE_MS, rate=SOUND_RATE, amplitude=TONE_AMPLITUDE,
                              fade_ms=TONE_FADE_MS)
        tone_id = 1
        movie.tag(*sounds.Sound(samples, SOUND_RATE, format=format, code_bits=code_bits).define(tone_id))
        movie.tag(*sounds.export_assets({tone_id: ONSET_EXPORT_NAME}))
        starts = onset_frames()
        for frame in range(1, ONSET_DONE_FRAME + 1):
            if frame in starts:
                number, how = starts[frame]
                actions = Script()
                if how == "tag":
                    movie.tag(*sounds.start_sound(tone_id))
                else:
                    actions.set("attached", new("Sound"))
                    actions.do(method(V("attached"), "attachSound", ONSET_EXPORT_NAME))
                    actions.do(method(V("attached"), "start"))
                actions.trace_value("sound %d start %s " % (number, how) + clocks())
                movie.frame(actions)
            elif frame == ONSET_DONE_FRAME:
                movie.frame(Actions().trace_text("sound done").stop())
            else:
                movie.frame()
        return movie
    movie.__doc__ = """Ten tones, one a second, at 24 frames a second (640x480), as %s.

    The tone: %d Hz for %d ms (%d samples at %d a second, 16-bit mono),
    half of full scale, with a 2 ms half-cosine fade in and out, defined on
    frame 1 and exported as "%s". Nothing sounds or traces before frame 25.
    Tone K (K = 1..10) starts on frame 25 + 24 (K - 1), that is (24 + 24 (K -
    1)) / 24 = K seconds after frame 1 starts: frames 25, 49, ..., 241. Odd
    K by a StartSound tag, even K by `attached = new Sound();
    attached.attachSound("tone"); attached.start()`; the frame then traces
    "sound K start tag T D" or "sound K start attach T D", T = getTimer(),
    D = new Date().getTime().
    Frame 265 (11 s) traces "sound done" and stops.""" % (
        "16-bit PCM" if format == sounds.Format.PCM else "%d-bit ADPCM" % code_bits,
        ONSET_TONE_HZ, ONSET_TONE_MS, ONSET_TONE_MS * SOUND_RATE // 1000, SOUND_RATE, ONSET_EXPORT_NAME)
    return movie


# The stream movies: a stream of STREAM_SECONDS at SOUND_RATE, 25 frames a
# second (1,764 samples a frame), silent but for a burst at each whole second.
STREAM_FPS = 25
STREAM_SECONDS = 22
STREAM_BURST_HZ = 1000
STREAM_BURST_MS = 50


def stream_seconds():
    """{frame number: K} of the frames whose block starts burst K."""
    return {1 + STREAM_FPS * k: k for k in range(1, STREAM_SECONDS)}


def stream_samples():
    """The stream's samples: silence with a burst at each whole second but
    the first and the last."""
    samples = sounds.silence(STREAM_SECONDS * 1000, SOUND_RATE)
    burst = sounds.tone(STREAM_BURST_HZ, STREAM_BURST_MS, rate=SOUND_RATE, amplitude=TONE_AMPLITUDE,
                        fade_ms=TONE_FADE_MS)
    for second in range(1, STREAM_SECONDS):
        samples[second * SOUND_RATE:second * SOUND_RATE + len(burst)] = burst
    return samples


def sound_stream_movie(format, code_bits=4):
    def movie():
        movie = Movie(width=640, height=480, fps=STREAM_FPS, background=(0x10, 0x20, 0x30), version=8)
        stream = sounds.StreamSound(stream_samples(), SOUND_RATE, STREAM_FPS, format=format, code_bits=code_bits)
        movie.tag(*stream.head())
        seconds = stream_seconds()
        for index in range(len(stream)):
            frame = index + 1
            movie.tag(*stream.block(index))
            if frame == 1:
                movie.frame(trace_clocks("stream start "))
            elif frame in seconds:
                movie.frame(trace_clocks("stream second %d " % seconds[frame]))
            else:
                movie.frame()
        movie.frame(Actions().trace_text("stream done").stop())
        return movie
    movie.__doc__ = """A stream sound of 22 s at 25 frames a second, as %s.

    The stream: %d samples a second, 16-bit mono, %d samples in each frame's
    SoundStreamBlock, frames 1 to 550 (samples 1764 (n - 1) to 1764 n - 1 in
    frame n). It is silent but for a %d Hz burst of %d ms (half of full
    scale, 2 ms fade in and out) at the start of each whole second K = 1..21:
    samples from 44100 K on, the first samples of frame 1 + 25 K's block
    (frames 26, 51, ..., 526), which traces "stream second K T D", T =
    getTimer(), D = new Date().getTime(). Frame 1 traces "stream start T D"
    (the stream starts there);
    frame 551, without a block, traces "stream done" and stops.""" % (
        "16-bit PCM" if format == sounds.Format.PCM else "%d-bit ADPCM (each block a record of its own)" % code_bits,
        SOUND_RATE, SOUND_RATE // STREAM_FPS, STREAM_BURST_HZ, STREAM_BURST_MS)
    return movie


LOOP_FPS = 25
LOOP_FRAMES = 25
LOOP_TONE_MS = 200


def sound_loop_movie():
    """One tone a second from a timeline of 25 frames that loops forever.

    25 frames a second. The tone: 880 Hz for 200 ms (8,820 samples at 44,100 a second, 16-bit
    mono PCM), half of full scale, 2 ms fade in and out, defined on frame 1.
    Frame 1 starts it with a StartSound tag each time the timeline passes,
    every 25 frames (1 s), and its actions count the passes in
    _root.toneCount (1, 2, 3, ...) and trace "tone K T D", K = toneCount, T =
    getTimer(), D = new Date().getTime(). Frames 2 to 25 are empty; after frame 25 the timeline goes
    back to frame 1."""
    movie = Movie(width=640, height=480, fps=LOOP_FPS, background=(0x30, 0x20, 0x10), version=8)
    samples = sounds.tone(ONSET_TONE_HZ, LOOP_TONE_MS, rate=SOUND_RATE, amplitude=TONE_AMPLITUDE,
                          fade_ms=TONE_FADE_MS)
    tone_id = 1
    movie.tag(*sounds.Sound(samples, SOUND_RATE).define(tone_id))
    movie.tag(*sounds.start_sound(tone_id))
    count = V("_root").get("toneCount")
    actions = Script()
    actions.if_then(typeof(count).eq("undefined"), Script().set_member(V("_root"), "toneCount", 0))
    actions.set_member(V("_root"), "toneCount", count + 1)
    actions.trace_value("tone " + count + " " + clocks())
    movie.frame(actions)
    for _ in range(LOOP_FRAMES - 1):
        movie.frame()
    return movie


MOVIES = {
    "hello": hello_movie,
    "child": child_movie,
    "probe": probe_movie,
    "root-swf6": root_swf6_movie,
    "root-swf8": root_swf8_movie,
    "screen-modes": screen_modes_movie,
    "exit-call": exit_call_movie,
    "exit-command": exit_command_movie,
    "frame-times": frame_times_movie,
    "still": still_movie,
    "bench-calls": bench_calls_movie,
    "hostile-javascript": hostile_javascript_movie,
    "hostile-files": hostile_files_movie,
    "hostile-links": hostile_links_movie,
    "hostile-self-list": hostile_argument_movie("self"),
    "hostile-deep-list": hostile_argument_movie("deep", 10000),
    "hostile-shared-list": hostile_argument_movie("shared", 24),
    "hostile-wide-list": hostile_argument_movie("wide", 48),
    "hostile-long-trace": hostile_long_trace_movie,
    "evil": evil_movie,
    "stage-probe": stage_probe_movie,
    "sound-onset": sound_onset_movie(sounds.Format.PCM),
    "sound-onset-adpcm": sound_onset_movie(sounds.Format.ADPCM),
    "sound-stream": sound_stream_movie(sounds.Format.PCM),
    "sound-stream-adpcm": sound_stream_movie(sounds.Format.ADPCM),
    "sound-loop": sound_loop_movie,
}


def build(name):
    """The bytes of the named movie."""
    return MOVIES[name]().bytes()


def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        for name, function in MOVIES.items():
            print("%-14s %s" % (name, (function.__doc__ or "").strip().splitlines()[0]))
        return 0
    if len(argv) != 3 or argv[1] not in MOVIES:
        sys.stderr.write("usage: testmovies.py NAME OUTPUT | --list\nnames: %s\n" % ", ".join(MOVIES))
        return 2
    with open(argv[2], "wb") as out:
        out.write(build(argv[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
