"""The small binary records that SWF tags are made of: bit fields, RECT,
MATRIX, colour transforms, colours and tag headers.

Coordinates here are in twips (1/20 pixel) unless a function says pixels;
`twips()` converts. Standard library only.
"""

import struct

__all__ = [
    "BitWriter",
    "color_transform",
    "matrix",
    "rect",
    "rgba",
    "signed_bits_needed",
    "string",
    "tag_bytes",
    "twips",
    "unsigned_bits_needed",
]


def twips(pixels):
    """Pixels to whole twips, rounded."""
    return int(round(pixels * 20))


def string(text):
    """A zero-terminated UTF-8 SWF string."""
    data = text.encode("utf-8")
    if b"\0" in data:
        raise ValueError("SWF strings cannot hold a zero byte: %r" % text)
    return data + b"\0"


def rgba(colour, alpha=None):
    """(r, g, b, a) from "#rrggbb", "#rrggbbaa" or a 3- or 4-tuple; `alpha`
    (0-255) overrides the colour's own."""
    if isinstance(colour, str):
        text = colour.lstrip("#")
        if len(text) not in (6, 8):
            raise ValueError("colour must be #rrggbb or #rrggbbaa: %r" % colour)
        values = [int(text[i:i + 2], 16) for i in range(0, len(text), 2)]
    else:
        values = [int(v) for v in colour]
        if len(values) not in (3, 4):
            raise ValueError("colour needs 3 or 4 components: %r" % (colour,))
    if len(values) == 3:
        values.append(255)
    if alpha is not None:
        values[3] = int(alpha)
    if not all(0 <= v <= 255 for v in values):
        raise ValueError("colour components must lie in 0..255: %r" % (colour,))
    return tuple(values)


def signed_bits_needed(*values):
    """The fewest bits of a signed bit field that hold every value (at least 1)."""
    bits = 1
    for value in values:
        while not -(1 << (bits - 1)) <= value < (1 << (bits - 1)):
            bits += 1
    return bits


def unsigned_bits_needed(*values):
    """The fewest bits of an unsigned bit field that hold every value (0 for
    all zeros)."""
    bits = 0
    for value in values:
        if value < 0:
            raise ValueError("negative value for an unsigned field: %r" % value)
        bits = max(bits, value.bit_length())
    return bits


class BitWriter:
    """Writes bit fields most significant bit first, as SWF records do, and
    whole bytes once aligned."""

    def __init__(self):
        self._out = bytearray()
        self._accumulator = 0
        self._count = 0

    def unsigned(self, value, bits):
        if bits == 0:
            if value:
                raise ValueError("value %r needs bits" % value)
            return self
        if not 0 <= value < (1 << bits):
            raise ValueError("%r does not fit %d unsigned bits" % (value, bits))
        self._accumulator = (self._accumulator << bits) | value
        self._count += bits
        while self._count >= 8:
            self._count -= 8
            self._out.append((self._accumulator >> self._count) & 0xFF)
        self._accumulator &= (1 << self._count) - 1
        return self

    def signed(self, value, bits):
        if not -(1 << (bits - 1)) <= value < (1 << (bits - 1)):
            raise ValueError("%r does not fit %d signed bits" % (value, bits))
        return self.unsigned(value & ((1 << bits) - 1), bits)

    def flag(self, value):
        return self.unsigned(1 if value else 0, 1)

    def align(self):
        """Pads with zero bits to the next byte."""
        if self._count:
            self.unsigned(0, 8 - self._count)
        return self

    def raw(self, data):
        """Whole bytes; aligns first."""
        self.align()
        self._out += data
        return self

    def bytes(self):
        self.align()
        return bytes(self._out)


def rect(xmin, xmax, ymin, ymax):
    """A RECT record of four twip values."""
    bits = signed_bits_needed(xmin, xmax, ymin, ymax)
    writer = BitWriter().unsigned(bits, 5)
    for value in (xmin, xmax, ymin, ymax):
        writer.signed(value, bits)
    return writer.bytes()


def _fixed16(value):
    """A 16.16 fixed-point number as an integer."""
    return int(round(value * 65536))


def matrix(x=0.0, y=0.0, scale_x=1.0, scale_y=1.0, rotate_skew0=0.0, rotate_skew1=0.0):
    """A MATRIX record: translation in pixels, scales and skews as factors.
    The identity parts are left out, as the format allows."""
    writer = BitWriter()
    has_scale = scale_x != 1.0 or scale_y != 1.0
    writer.flag(has_scale)
    if has_scale:
        sx, sy = _fixed16(scale_x), _fixed16(scale_y)
        bits = signed_bits_needed(sx, sy)
        writer.unsigned(bits, 5).signed(sx, bits).signed(sy, bits)
    has_rotate = rotate_skew0 != 0.0 or rotate_skew1 != 0.0
    writer.flag(has_rotate)
    if has_rotate:
        r0, r1 = _fixed16(rotate_skew0), _fixed16(rotate_skew1)
        bits = signed_bits_needed(r0, r1)
        writer.unsigned(bits, 5).signed(r0, bits).signed(r1, bits)
    tx, ty = twips(x), twips(y)
    bits = signed_bits_needed(tx, ty) if (tx or ty) else 0
    writer.unsigned(bits, 5)
    if bits:
        writer.signed(tx, bits).signed(ty, bits)
    return writer.bytes()


def color_transform(multiply=None, add=None, alpha=True):
    """A CXFORMWITHALPHA record (or CXFORM with alpha=False). `multiply` is
    (r, g, b[, a]) as factors (1.0 keeps a channel), `add` (r, g, b[, a]) as
    -255..255 offsets; None leaves that half out."""
    channels = 4 if alpha else 3

    def terms(values, scale):
        values = list(values)
        if len(values) == 3 and alpha:
            values.append(1.0 if scale else 0)
        if len(values) != channels:
            raise ValueError("colour transform needs %d channels" % channels)
        return [int(round(v * 256)) if scale else int(v) for v in values]

    mult = terms(multiply, True) if multiply is not None else []
    adds = terms(add, False) if add is not None else []
    writer = BitWriter().flag(bool(adds)).flag(bool(mult))
    bits = signed_bits_needed(*(mult + adds)) if (mult or adds) else 1
    writer.unsigned(bits, 4)
    for value in mult + adds:
        writer.signed(value, bits)
    return writer.bytes()


# Tags whose header is always the long form: players read the length of
# these from the long header even when it is short (DoAction, the bitmaps,
# SoundStreamBlock).
_LONG_HEADER_TAGS = {12, 19, 20, 21, 35, 36, 90}


def tag_bytes(code, body=b""):
    """One tag, header included; bodies of 63 bytes and more (and a few tags
    that players expect so) get the long header."""
    body = bytes(body)
    if len(body) < 0x3F and code not in _LONG_HEADER_TAGS:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body
