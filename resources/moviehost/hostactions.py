#!/usr/bin/env python3
"""Writes the host actions: the ActionScript bytecode that the movie view
puts in front of the main movie's first frame when it serves the movie to
the player, so that the main movie plays as the player's own root movie and
still takes the shell's variables.

The actions run before any of the movie's own, inside one anonymous
function, so that they leave no name on the movie's timeline; they set no
constant pool and use no register, so the movie's own actions find those as
they would. They

1. register the ExternalInterface callback "brindlewickSetVariable"
   (name, "=" + value), through which the page sets variables of level 0
   (the player has no such call of its own). It answers true, so that the
   page can tell a variable set from a callback that the player could not
   run yet. A name that starts with "_level" is a full path and is set as
   it is; any other is set on level 0.
2. make each variable that the shell sets while it handles an FS command
   (the lip-sync track m_LipSync) a property of level 0 whose getter asks
   the page for a value that the shell set since (ExternalInterface call
   "brindlewick.takeVariable", answered "=" + value or null) and whose
   setter tells the page that the movie's own value counts from now on
   ("brindlewick.dropVariable"). The player runs no callback while a movie
   runs an FS command, but it does let the movie call out, so the track
   is there as soon as fscommand() returns. The property is hidden from
   `for (k in _root)` until it has a value, as a variable that does not
   exist yet would be.

Values travel with one "=" in front: the player turns a text that is empty
or all blanks into "null" on its way into a movie of SWF version 8 or lower.

The player hides the SWF 8 names (the "flash" package, and
ExternalInterface.addCallback) from movies of SWF version 6 and 7; the
actions show them for the moment they need them and hide them again, so
that the movie finds its globals as the player made them. Movies of SWF
version 5 and lower have no _global and no ExternalInterface; the view does
not put the actions in front of them.

Keep the names in step with resources/moviehost/bridge.js.

Usage: hostactions.py OUTPUT   (the DoAction body, ending in its zero byte)
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

from swf.avm1 import UNDEFINED  # noqa: E402
from swf.script import Script, V, call, function, invoke, mbsubstring, method, typeof  # noqa: E402

CALLBACK = "brindlewickSetVariable"
TAKE = "brindlewick.takeVariable"
DROP = "brindlewick.dropVariable"
# The variables a movie reads right after the FS command that made the
# shell set them.
COMMAND_VARIABLES = ["m_LipSync"]

# ASSetPropFlags bits: hidden from for...in; visible to SWF 8 and later only.
DONT_ENUM = 1
VERSION_8 = 0x1000


def set_variable_function():
    """function (n, v) { v = mbsubstring(v, 2, -1);
    set(mbsubstring(n, 1, 6) == "_level" ? n : "_level0." + n, v); return true; }"""
    body = Script()
    body.set("v", mbsubstring(V("v"), 2, -1))
    body.if_then(mbsubstring(V("n"), 1, 6).eq("_level"),
                 Script().set(V("n"), V("v")),
                 Script().set("_level0." + V("n"), V("v")))
    body.return_value(True)
    return function(["n", "v"], body)


def watch_function():
    """function (name) { var value; root.addProperty(name, getter, setter);
    flags(root, name, DONT_ENUM, 0); } -- one closure, and so one value,
    for each variable."""
    show = Script().do(call("flags", V("root"), V("name"), 0, DONT_ENUM))

    getter = Script()
    getter.local("r", method(V("ei"), "call", TAKE, V("name")))
    getter.if_then(typeof(V("r")).eq("string"),
                   Script().set("value", mbsubstring(V("r"), 2, -1)).extend(show))
    getter.return_value(V("value"))

    setter = Script()
    setter.do(method(V("ei"), "call", DROP, V("name")))
    setter.set("value", V("v"))
    setter.extend(show)

    body = Script()
    body.local("value", UNDEFINED)
    body.do(method(V("root"), "addProperty", V("name"), function([], getter), function(["v"], setter)))
    body.do(call("flags", V("root"), V("name"), DONT_ENUM, 0))
    return function(["name"], body)


def host_actions():
    """(function (root) { ... })(this)"""
    body = Script()
    body.local("flags", V("ASSetPropFlags"))
    body.do(call("flags", V("_global"), "flash", 0, VERSION_8))
    body.local("ei", V("flash").get("external").get("ExternalInterface"))
    body.do(call("flags", V("_global"), "flash", VERSION_8, 0))
    body.do(call("flags", V("ei"), "addCallback", 0, VERSION_8))
    body.do(method(V("ei"), "addCallback", CALLBACK, None, set_variable_function()))
    body.do(call("flags", V("ei"), "addCallback", VERSION_8, 0))
    body.local("watch", watch_function())
    for name in COMMAND_VARIABLES:
        body.do(invoke(V("watch"), name))

    actions = Script()
    actions.do(invoke(function(["root"], body), V("this")))
    return actions.bytes() + b"\0"


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "wb") as out:
        out.write(host_actions())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
