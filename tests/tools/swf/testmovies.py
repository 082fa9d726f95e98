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

from swf import ui  # noqa: E402
from swf.avm1 import Actions, Movie  # noqa: E402
from swf.script import Script, V, call as call_function, method, typeof  # noqa: E402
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


def bench_calls_movie():
    """The round trip of ExternalInterface.call: 20 batches of 10 calls."""
    return steps_movie([
        trace("bench: start"),
        call_loop("benchPing", 10, 20, "bench: batches of 10 calls (ms): "),
    ], fps=30)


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


MOVIES = {
    "hello": hello_movie,
    "child": child_movie,
    "probe": probe_movie,
    "screen-modes": screen_modes_movie,
    "exit-call": exit_call_movie,
    "exit-command": exit_command_movie,
    "bench-calls": bench_calls_movie,
    "stage-probe": stage_probe_movie,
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
