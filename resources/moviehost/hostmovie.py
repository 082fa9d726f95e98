#!/usr/bin/env python3
"""Writes the host movie, which the movie host page plays first.

It registers the ExternalInterface callback "hostSetVariable", through which
the page sets variables of the movie (the player has no such call of its
own), and then replaces itself with the main movie by loadMovieNum(url, 0);
the page passes the main movie's URL as the parameter "brindlewickMovie".
The callback outlives the replacement and sets the variables of the new
level 0. It answers true, so that the page can tell a variable set from a
callback that the player could not run yet.

The callback names level 0 in the path it sets: a plain set(n, v) would
resolve the name through the scope the function was defined in, the host
movie's, and a main movie that has a variable of that name already would
never see the new value. A name that starts with "_level" is already a full
path and is set as it is.

Usage: hostmovie.py OUTPUT
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

from swf.avm1 import Actions, Movie  # noqa: E402


def host_movie():
    movie = Movie(width=1024, height=768, fps=60, background=(0, 0, 0), version=8)
    a = Actions()

    # function (n, v) {
    #     if (n.indexOf("_level") === 0) set(n, v); else set("_level0." + n, v);
    #     return true;
    # }
    setter = Actions()
    setter.push("_level", 1).push("n").get_variable().push("indexOf").call_method()
    setter.push(0).strict_equals()
    setter.if_("full path")
    setter.push("_level0.").push("n").get_variable().add2()
    setter.push("v").get_variable()
    setter.set_variable()
    setter.push(True).return_()
    setter.label("full path")
    setter.push("n").get_variable()
    setter.push("v").get_variable()
    setter.set_variable()
    setter.push(True).return_()

    # flash.external.ExternalInterface.addCallback("hostSetVariable", null, setter)
    a.define_function("", ["n", "v"], setter)
    a.push(None, "hostSetVariable", 3)
    a.get_path("flash.external.ExternalInterface")
    a.push("addCallback")
    a.call_method()
    a.pop()

    # if (brindlewickMovie != undefined) loadMovieNum(brindlewickMovie, 0)
    a.push("brindlewickMovie").get_variable()
    a.typeof()
    a.push("string")
    a.strict_equals()
    a.not_()
    a.if_("done")
    a.push("brindlewickMovie").get_variable()
    a.push("_level0")
    a.get_url2(0)
    a.label("done")
    a.stop()

    movie.frame(a)
    return movie


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    data = host_movie().bytes()
    with open(argv[1], "wb") as out:
        out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
