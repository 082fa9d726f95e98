"""Display list and interface parts of SWF movies: device fonts, text
fields, buttons with actions, sprites (movie clips) and placing characters
on a timeline.

    from swf.avm1 import Movie, Actions
    from swf.shapes import Shape
    from swf import ui

    movie = Movie(width=1024, height=768, fps=12, background="#102040")
    ids = ui.CharacterIds()
    font = ids.add(movie, ui.DeviceFont("_sans"))
    label = ids.add(movie, ui.TextField(180, 30, font=font, size=20, text="Start", align="center"))
    face = ids.add(movie, Shape().rectangle(0, 0, 180, 56, fill="#3a6ea5", radius=8))
    press = Actions().trace_text("pressed")
    button = ids.add(movie, ui.Button([ui.ButtonState(face), ui.ButtonState(label, y=13)],
                                      on_release=press))
    movie.tag(*ui.place(button, depth=1, x=40, y=100, name="start"))
    movie.frame(Actions().stop())

Every definition object has `define(character_id)` giving (tag code, body),
which `Movie.tag(code, body)` appends (CharacterIds.add does both). Pixels throughout.
Standard library only.
"""

import struct

from .avm1 import Actions, Timeline
from .records import color_transform, matrix, rect, rgba, string, tag_bytes, twips

__all__ = [
    "BUTTON_ON_PRESS",
    "BUTTON_ON_RELEASE",
    "BUTTON_ON_RELEASE_OUTSIDE",
    "BUTTON_ON_ROLL_OUT",
    "BUTTON_ON_ROLL_OVER",
    "ButtonState",
    "Button",
    "CharacterIds",
    "DeviceFont",
    "Sprite",
    "TextField",
    "place",
    "remove",
    "frame_label",
    "TAG_DEFINE_BUTTON2",
    "TAG_DEFINE_EDIT_TEXT",
    "TAG_DEFINE_FONT2",
    "TAG_DEFINE_SPRITE",
    "TAG_FRAME_LABEL",
    "TAG_PLACE_OBJECT2",
    "TAG_REMOVE_OBJECT2",
]

TAG_PLACE_OBJECT2 = 26
TAG_REMOVE_OBJECT2 = 28
TAG_DEFINE_BUTTON2 = 34
TAG_DEFINE_EDIT_TEXT = 37
TAG_DEFINE_SPRITE = 39
TAG_FRAME_LABEL = 43
TAG_DEFINE_FONT2 = 48

_ACTION_END = b"\0"


def _action_bytes(actions):
    if actions is None:
        return b""
    return actions.bytes() if isinstance(actions, Actions) else bytes(actions)


class CharacterIds:
    """Hands out character ids (1, 2, ...) and appends definitions."""

    def __init__(self, first=1):
        self._next = first

    def next(self):
        if self._next > 0xFFFF:
            raise ValueError("out of character ids")
        value = self._next
        self._next += 1
        return value

    def add(self, timeline, definition):
        """Appends `definition` under a new id to `timeline` (a Movie) and
        returns the id."""
        character_id = self.next()
        timeline.tag(*definition.define(character_id))
        return character_id


class DeviceFont:
    """A font without glyphs (DefineFont2): text in it is drawn with the
    player's own fonts. The names "_sans", "_serif" and "_typewriter" are
    the player's generic families."""

    def __init__(self, name="_sans", bold=False, italic=False):
        encoded = name.encode("utf-8")
        if not encoded or len(encoded) > 255 or b"\0" in encoded:
            raise ValueError("font name must be 1 to 255 bytes without zeros: %r" % name)
        self.name = name
        self.bold = bold
        self.italic = italic

    def define(self, character_id):
        flags = (0x02 if self.italic else 0) | (0x01 if self.bold else 0)
        name = self.name.encode("utf-8")
        # No glyphs: the offset table is empty; the code-table offset that
        # follows it is written as 0, as authoring tools do.
        body = struct.pack("<HBBB", character_id, flags, 0, len(name)) + name + struct.pack("<HH", 0, 0)
        return TAG_DEFINE_FONT2, body


_ALIGNMENTS = {"left": 0, "right": 1, "center": 2, "justify": 3}


class TextField:
    """A text field (DefineEditText) of `width` x `height` pixels, its
    top-left corner at the origin of where it is placed.

    font: the id of a DeviceFont (or of an embedded font with outlines=True);
    size: the font size in pixels; colour: "#rrggbb[aa]"; text: the initial
    text; variable: a variable of the timeline that the text follows;
    editable / selectable / multiline / word_wrap / border / html: as named;
    align: "left", "right", "center" or "justify"; max_length: characters."""

    def __init__(self, width, height, font=None, size=12, colour="#000000", text=None, variable="",
                 align="left", editable=False, selectable=False, multiline=False, word_wrap=False,
                 border=False, html=False, max_length=None, outlines=False, auto_size=False,
                 margins=(0, 0), indent=0, leading=0):
        if width <= 0 or height <= 0:
            raise ValueError("a text field needs a positive size")
        if align not in _ALIGNMENTS:
            raise ValueError("alignment must be one of %s" % ", ".join(sorted(_ALIGNMENTS)))
        self.width = width
        self.height = height
        self.font = font
        self.size = size
        self.colour = rgba(colour)
        self.text = text
        self.variable = variable
        self.align = align
        self.editable = editable
        self.selectable = selectable
        self.multiline = multiline
        self.word_wrap = word_wrap
        self.border = border
        self.html = html
        self.max_length = max_length
        self.outlines = outlines
        self.auto_size = auto_size
        self.margins = margins
        self.indent = indent
        self.leading = leading

    def define(self, character_id):
        has_font = self.font is not None
        has_layout = self.align != "left" or any(self.margins) or self.indent or self.leading
        first = ((0x80 if self.text is not None else 0) | (0x40 if self.word_wrap else 0)
                 | (0x20 if self.multiline else 0) | (0x08 if not self.editable else 0)
                 | 0x04 | (0x02 if self.max_length is not None else 0) | (0x01 if has_font else 0))
        second = ((0x40 if self.auto_size else 0) | (0x20 if has_layout else 0)
                  | (0x10 if not self.selectable else 0) | (0x08 if self.border else 0)
                  | (0x02 if self.html else 0) | (0x01 if self.outlines else 0))
        body = bytearray(struct.pack("<H", character_id))
        body += rect(0, twips(self.width), 0, twips(self.height))
        body += bytes([first, second])
        if has_font:
            body += struct.pack("<HH", self.font, twips(self.size))
        body += bytes(self.colour)
        if self.max_length is not None:
            body += struct.pack("<H", self.max_length)
        if has_layout:
            body += struct.pack("<BHHHh", _ALIGNMENTS[self.align], twips(self.margins[0]), twips(self.margins[1]),
                                twips(self.indent), twips(self.leading))
        body += string(self.variable)
        if self.text is not None:
            body += string(self.text)
        return TAG_DEFINE_EDIT_TEXT, bytes(body)


class ButtonState:
    """One character of a button: shown in the states named (any of "up",
    "over", "down", "hit"), at (x, y), with an optional colour transform
    ((r, g, b[, a]) multipliers)."""

    _STATE_BITS = {"up": 0x01, "over": 0x02, "down": 0x04, "hit": 0x08}

    def __init__(self, character_id, states=("up", "over", "down", "hit"), x=0, y=0, depth=None, tint=None):
        unknown = set(states) - set(self._STATE_BITS)
        if unknown or not states:
            raise ValueError("button states must be some of up, over, down, hit: %r" % (states,))
        self.character_id = character_id
        self.states = tuple(states)
        self.x = x
        self.y = y
        self.depth = depth
        self.tint = tint

    def record(self, depth):
        flags = 0
        for state in self.states:
            flags |= self._STATE_BITS[state]
        out = struct.pack("<BHH", flags, self.character_id, self.depth if self.depth is not None else depth)
        out += matrix(x=self.x, y=self.y)
        out += color_transform(multiply=self.tint) if self.tint is not None else color_transform()
        return out


# Button conditions (the first two bytes of a BUTTONCONDACTION, as a
# little-endian number): the mouse transitions that run its actions.
BUTTON_ON_RELEASE = 0x0008          # over, down -> over, up
BUTTON_ON_PRESS = 0x0004            # over, up -> over, down
BUTTON_ON_ROLL_OVER = 0x0001        # idle -> over, up
BUTTON_ON_ROLL_OUT = 0x0002         # over, up -> idle
BUTTON_ON_RELEASE_OUTSIDE = 0x0040  # out, down -> idle


class Button:
    """A button (DefineButton2): its characters and the actions run on mouse
    events. `on_release` (the usual click) is an Actions; `conditions` adds
    (condition bits, Actions) pairs for other events. A character list
    without a "hit" state gets no mouse events at all, so give one."""

    def __init__(self, states, on_release=None, conditions=(), track_as_menu=False):
        if not states:
            raise ValueError("a button needs at least one character")
        self.states = list(states)
        self.actions = []
        if on_release is not None:
            self.actions.append((BUTTON_ON_RELEASE, on_release))
        self.actions.extend(conditions)
        self.track_as_menu = track_as_menu

    def define(self, character_id):
        records = b"".join(state.record(depth) for depth, state in enumerate(self.states, start=1)) + b"\0"
        conditions = [(condition, _action_bytes(actions) + _ACTION_END) for condition, actions in self.actions]
        out_actions = bytearray()
        for index, (condition, code) in enumerate(conditions):
            last = index == len(conditions) - 1
            size = 0 if last else 4 + len(code)
            if size > 0xFFFF:
                raise ValueError("button actions too long")
            out_actions += struct.pack("<HH", size, condition) + code
        # The action offset counts from its own first byte to the first
        # condition; 0 when there are none.
        action_offset = 2 + len(records) if conditions else 0
        body = struct.pack("<HBH", character_id, 1 if self.track_as_menu else 0, action_offset)
        return TAG_DEFINE_BUTTON2, body + records + bytes(out_actions)


def place(character_id=None, depth=1, x=None, y=None, scale_x=1.0, scale_y=1.0, name=None, move=False,
          tint=None, ratio=None, clip_depth=None):
    """A PlaceObject2 tag (code, body): puts `character_id` at `depth`, or
    with move=True changes what is at `depth` (a new character replaces the
    old one there). x and y in pixels; a name makes it an instance that
    scripts reach by that name."""
    has_matrix = x is not None or y is not None or scale_x != 1.0 or scale_y != 1.0
    flags = ((0x01 if move else 0) | (0x02 if character_id is not None else 0) | (0x04 if has_matrix else 0)
             | (0x08 if tint is not None else 0) | (0x10 if ratio is not None else 0)
             | (0x20 if name is not None else 0) | (0x40 if clip_depth is not None else 0))
    if not move and character_id is None:
        raise ValueError("placing needs a character (or move=True)")
    body = bytearray(struct.pack("<BH", flags, depth))
    if character_id is not None:
        body += struct.pack("<H", character_id)
    if has_matrix:
        body += matrix(x=x or 0.0, y=y or 0.0, scale_x=scale_x, scale_y=scale_y)
    if tint is not None:
        body += color_transform(multiply=tint)
    if ratio is not None:
        body += struct.pack("<H", ratio)
    if name is not None:
        body += string(name)
    if clip_depth is not None:
        body += struct.pack("<H", clip_depth)
    return TAG_PLACE_OBJECT2, bytes(body)


def remove(depth):
    """A RemoveObject2 tag (code, body): empties `depth`."""
    return TAG_REMOVE_OBJECT2, struct.pack("<H", depth)


def frame_label(name):
    """A FrameLabel tag (code, body) naming the current frame."""
    return TAG_FRAME_LABEL, string(name)


class Sprite(Timeline):
    """A movie clip (DefineSprite): a timeline of its own with the same
    building calls as Movie (tag, do_action, show_frame, frame). Only
    control tags belong in it (place, remove, actions, labels); define its
    characters on the movie."""

    def define(self, character_id):
        """(tag code, body) of the DefineSprite tag."""
        payload = struct.pack("<HH", character_id, max(self._frames, 1)) + b"".join(self._tags) + tag_bytes(0)
        return TAG_DEFINE_SPRITE, payload
