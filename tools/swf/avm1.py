"""A small writer of SWF files with AVM1 (ActionScript 1/2) bytecode.

It writes uncompressed ("FWS") movies: a header, tags, and DoAction bytecode
assembled from an `Actions` list. Only what our own movies need is here, but
the shape leaves room for more: `Movie.tag()` takes any tag code and body, so
shapes, buttons and text fields can be added as helpers that build tag bodies.

    from swf.avm1 import Movie, Actions

    movie = Movie(width=1024, height=768, fps=24, background=(0, 0, 0))
    a = Actions()
    a.trace_text("hello")
    movie.frame(a)
    open("hello.swf", "wb").write(movie.bytes())

Standard library only.
"""

import struct

from .records import tag_bytes

__all__ = [
    "Actions",
    "Movie",
    "Register",
    "UNDEFINED",
    "rgb",
]


class _Undefined:
    """The ActionScript value `undefined`, for Actions.push()."""

    def __repr__(self):
        return "UNDEFINED"


UNDEFINED = _Undefined()


class Register:
    """A register reference for Actions.push(): pushes the register's value."""

    def __init__(self, number):
        if not 0 <= number <= 255:
            raise ValueError("register number out of range: %r" % number)
        self.number = number


def rgb(text_or_tuple):
    """(r, g, b) from a tuple or from "#rrggbb"."""
    if isinstance(text_or_tuple, str):
        text = text_or_tuple.lstrip("#")
        if len(text) != 6:
            raise ValueError("colour must be #rrggbb: %r" % text_or_tuple)
        return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))
    r, g, b = text_or_tuple
    return (int(r), int(g), int(b))


# Tag codes.
TAG_END = 0
TAG_SHOW_FRAME = 1
TAG_SET_BACKGROUND_COLOR = 9
TAG_DO_ACTION = 12
TAG_FILE_ATTRIBUTES = 69

# Action codes without a body (below 0x80).
_SIMPLE_ACTIONS = {
    "next_frame": 0x04,
    "previous_frame": 0x05,
    "play": 0x06,
    "stop": 0x07,
    "subtract": 0x0B,
    "multiply": 0x0C,
    "divide": 0x0D,
    "not_": 0x12,
    "string_extract": 0x15,
    "pop": 0x17,
    "to_integer": 0x18,
    "get_variable": 0x1C,
    "set_variable": 0x1D,
    "string_add": 0x21,
    "trace": 0x26,
    "mb_string_length": 0x31,
    "get_time": 0x34,
    "mb_string_extract": 0x35,
    "delete": 0x3A,
    "define_local": 0x3C,
    "call_function": 0x3D,
    "return_": 0x3E,
    "modulo": 0x3F,
    "new_object": 0x40,
    "init_array": 0x42,
    "init_object": 0x43,
    "typeof": 0x44,
    "add2": 0x47,
    "less2": 0x48,
    "equals2": 0x49,
    "to_number": 0x4A,
    "to_string": 0x4B,
    "push_duplicate": 0x4C,
    "get_member": 0x4E,
    "set_member": 0x4F,
    "increment": 0x50,
    "decrement": 0x51,
    "call_method": 0x52,
    "new_method": 0x53,
    "enumerate2": 0x55,
    "strict_equals": 0x66,
    "greater": 0x67,
}

ACTION_GOTO_FRAME = 0x81
ACTION_GET_URL = 0x83
ACTION_STORE_REGISTER = 0x87
ACTION_CONSTANT_POOL = 0x88
ACTION_PUSH = 0x96
ACTION_JUMP = 0x99
ACTION_GET_URL2 = 0x9A
ACTION_DEFINE_FUNCTION = 0x9B
ACTION_IF = 0x9D

# GetURL2 flags, as players read them: the send method in the two low bits,
# "target is a sprite" in bit 6, "load variables" in bit 7.
GET_URL2_SEND_NONE = 0
GET_URL2_SEND_GET = 1
GET_URL2_SEND_POST = 2
GET_URL2_TARGET_SPRITE = 0x40
GET_URL2_LOAD_VARIABLES = 0x80


def _string(text):
    data = text.encode("utf-8")
    if b"\0" in data:
        raise ValueError("SWF strings cannot hold a zero byte: %r" % text)
    return data + b"\0"


def _action(code, body=b""):
    if code < 0x80:
        if body:
            raise ValueError("action 0x%02x takes no body" % code)
        return bytes([code])
    if len(body) > 0xFFFF:
        raise ValueError("action body too long")
    return bytes([code]) + struct.pack("<H", len(body)) + body


def _push_value(value):
    """One value of an ActionPush body."""
    if isinstance(value, Register):
        return bytes([4, value.number])
    if value is None:
        return bytes([2])
    if value is UNDEFINED:
        return bytes([3])
    if isinstance(value, bool):
        return bytes([5, 1 if value else 0])
    if isinstance(value, int):
        if -0x80000000 <= value <= 0x7FFFFFFF:
            return bytes([7]) + struct.pack("<i", value)
        value = float(value)
    if isinstance(value, float):
        # A push double keeps its two 32-bit halves high word first, each
        # half little-endian.
        raw = struct.pack("<d", value)
        return bytes([6]) + raw[4:] + raw[:4]
    if isinstance(value, str):
        return bytes([0]) + _string(value)
    raise TypeError("cannot push %r" % (value,))


class Actions:
    """An AVM1 action list, built call by call and assembled by bytes().

    Branches name labels: `a.if_("done")` ... `a.label("done")`. Labels are
    local to one Actions object (a function body is an Actions of its own).
    Every method returns self, so calls may be chained.
    """

    def __init__(self):
        # Items: ("bytes", b"...") | ("branch", code, label) | ("label", name)
        self._items = []

    # -- raw building blocks ---------------------------------------------

    def raw(self, code, body=b""):
        """Any action by its code and body."""
        self._items.append(("bytes", _action(code, body)))
        return self

    def extend(self, other):
        """Appends another action list (its labels join this one's)."""
        self._items.extend(other._items)
        return self

    def label(self, name):
        self._items.append(("label", name))
        return self

    def jump(self, label):
        self._items.append(("branch", ACTION_JUMP, label))
        return self

    def if_(self, label):
        """Pops a value; branches to `label` when it is true."""
        self._items.append(("branch", ACTION_IF, label))
        return self

    def __getattr__(self, name):
        # The actions without a body: a.trace(), a.get_variable(), ...
        code = _SIMPLE_ACTIONS.get(name)
        if code is None:
            raise AttributeError(name)

        def simple():
            return self.raw(code)

        return simple

    # -- actions with a body ---------------------------------------------

    def push(self, *values):
        """Pushes values: str, int, float, bool, None (null), UNDEFINED,
        Register(n). The first value ends up lowest on the stack."""
        body = b"".join(_push_value(v) for v in values)
        # One ActionPush holds at most 65535 bytes; split long pushes.
        if len(body) <= 0xFFFF:
            return self.raw(ACTION_PUSH, body)
        for value in values:
            self.raw(ACTION_PUSH, _push_value(value))
        return self

    def store_register(self, number):
        """Copies the top of the stack into a register (leaves it there)."""
        return self.raw(ACTION_STORE_REGISTER, bytes([number]))

    def constant_pool(self, *strings):
        body = struct.pack("<H", len(strings)) + b"".join(_string(s) for s in strings)
        return self.raw(ACTION_CONSTANT_POOL, body)

    def goto_frame(self, frame_index):
        return self.raw(ACTION_GOTO_FRAME, struct.pack("<H", frame_index))

    def get_url(self, url, target=""):
        """getURL with constant texts: `fscommand` (url "FSCommand:NAME",
        target the argument) and loadMovieNum (target "_levelN")."""
        return self.raw(ACTION_GET_URL, _string(url) + _string(target))

    def get_url2(self, flags=0):
        """getURL with url and target from the stack (url pushed first)."""
        return self.raw(ACTION_GET_URL2, bytes([flags]))

    def define_function(self, name, params, body):
        """Defines a function (ActionDefineFunction). With an empty name the
        function object is pushed on the stack; otherwise it is stored as a
        variable of that name."""
        code = body.bytes() if isinstance(body, Actions) else bytes(body)
        if len(code) > 0xFFFF:
            raise ValueError("function body too long")
        head = _string(name) + struct.pack("<H", len(params))
        head += b"".join(_string(p) for p in params)
        head += struct.pack("<H", len(code))
        self._items.append(("bytes", _action(ACTION_DEFINE_FUNCTION, head) + code))
        return self

    # -- helpers for common statements -----------------------------------

    def trace_text(self, text):
        """trace("text")"""
        return self.push(text).trace()

    def trace_variable(self, name, prefix=""):
        """trace(prefix + name), with name read as a variable."""
        if prefix:
            self.push(prefix)
        self.push(name).get_variable()
        if prefix:
            self.add2()
        return self.trace()

    def set_text(self, name, value):
        """name = value (constant)"""
        return self.push(name, value).set_variable()

    def get_path(self, path):
        """Pushes the value of a dotted path such as "flash.external.ExternalInterface"."""
        parts = path.split(".")
        self.push(parts[0]).get_variable()
        for part in parts[1:]:
            self.push(part).get_member()
        return self

    def call_method_path(self, path, arguments=(), push_arguments=None):
        """Calls `path` (object path + "." + method) with constant arguments,
        or with arguments that `push_arguments(actions)` pushes (last first),
        leaving the result on the stack."""
        object_path, _, method = path.rpartition(".")
        if push_arguments is not None:
            count = push_arguments(self)
        else:
            for argument in reversed(list(arguments)):
                self.push(argument)
            count = len(arguments)
        self.push(count)
        self.get_path(object_path)
        self.push(method)
        return self.call_method()

    def call_function_named(self, name, arguments=()):
        """Calls the global function `name` with constant arguments, leaving
        the result on the stack."""
        for argument in reversed(list(arguments)):
            self.push(argument)
        self.push(len(arguments), name)
        return self.call_function()

    def fscommand(self, command, argument=""):
        """fscommand(command, argument)"""
        return self.get_url("FSCommand:" + command, argument)

    def load_movie_num(self, url, level):
        """loadMovieNum(url, level) with a constant url."""
        return self.get_url(url, "_level%d" % level)

    # -- assembly --------------------------------------------------------

    def bytes(self):
        """The action list without its end marker."""
        positions = {}
        offset = 0
        for item in self._items:
            if item[0] == "label":
                if item[1] in positions:
                    raise ValueError("label defined twice: %r" % item[1])
                positions[item[1]] = offset
            elif item[0] == "branch":
                offset += 5
            else:
                offset += len(item[1])
        out = bytearray()
        for item in self._items:
            if item[0] == "bytes":
                out += item[1]
            elif item[0] == "branch":
                _, code, label = item
                if label not in positions:
                    raise ValueError("undefined label: %r" % label)
                # Branch offsets count from the end of the branch action.
                distance = positions[label] - (len(out) + 5)
                if not -0x8000 <= distance <= 0x7FFF:
                    raise ValueError("branch too far: %r" % label)
                out += _action(code, struct.pack("<h", distance))
        return bytes(out)


def _rect_bits(values):
    """The RECT record of four twip values (xmin, xmax, ymin, ymax)."""
    needed = 1
    for v in values:
        bits = 1
        while not -(1 << (bits - 1)) <= v < (1 << (bits - 1)):
            bits += 1
        needed = max(needed, bits)
    stream = [(needed, 5)] + [(v & ((1 << needed) - 1), needed) for v in values]
    return _pack_bits(stream)


def _pack_bits(fields):
    """Packs (value, bit count) fields most significant bit first."""
    accumulator = 0
    count = 0
    for value, bits in fields:
        accumulator = (accumulator << bits) | value
        count += bits
    padding = (-count) % 8
    accumulator <<= padding
    return accumulator.to_bytes((count + padding) // 8, "big")


class Timeline:
    """A list of tags played frame by frame: the body of a movie, or of a
    movie clip (see ui.Sprite)."""

    def __init__(self):
        self._tags = []
        self._frames = 0

    def tag(self, code, body=b""):
        """Appends any tag; long bodies (and the tags that players expect so)
        get the long tag header."""
        self._tags.append(tag_bytes(code, body))
        return self

    def do_action(self, actions):
        code = actions.bytes() if isinstance(actions, Actions) else bytes(actions)
        return self.tag(TAG_DO_ACTION, code + b"\0")

    def show_frame(self):
        self._frames += 1
        return self.tag(TAG_SHOW_FRAME)

    def frame(self, actions=None):
        """One frame: its actions (if any), then ShowFrame."""
        if actions is not None:
            self.do_action(actions)
        return self.show_frame()

    @property
    def frame_count(self):
        return self._frames


class Movie(Timeline):
    """A SWF movie: a list of tags, closed by End when written."""

    def __init__(self, width=550, height=400, fps=24, background=(255, 255, 255), version=8, use_network=False):
        super().__init__()
        self.width = width
        self.height = height
        self.fps = fps
        self.version = version
        if version >= 8:
            flags = 0x01 if use_network else 0x00
            self.tag(TAG_FILE_ATTRIBUTES, struct.pack("<I", flags))
        if background is not None:
            self.tag(TAG_SET_BACKGROUND_COLOR, bytes(rgb(background)))

    def bytes(self):
        rect = _rect_bits([0, int(self.width * 20), 0, int(self.height * 20)])
        fps = int(round(self.fps * 256))
        header_rest = rect + struct.pack("<HH", fps & 0xFFFF, max(self._frames, 1))
        body = b"".join(self._tags) + struct.pack("<H", TAG_END << 6)
        length = 8 + len(header_rest) + len(body)
        return b"FWS" + bytes([self.version]) + struct.pack("<I", length) + header_rest + body
