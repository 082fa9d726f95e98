"""Tests of the SWF writer's records, shapes, interface tags and scripts.

Each test reads what the writer wrote with a decoder of its own, written
from the file format rather than from the writer, and checks the values
that come back; scripts are run on a small interpreter of the actions they
use.

    python3 -m unittest -v test_writer      (from tools/swf)

Standard library only.
"""

import math
import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from swf import records, sounds, ui  # noqa: E402
from swf.avm1 import UNDEFINED, Actions, Movie  # noqa: E402
from swf.script import Script, V, call, const, function, get_timer, mbsubstring, method, new, not_, typeof  # noqa: E402
from swf.shapes import LinearGradient, Shape  # noqa: E402

# The test movies, which the sound tests read back too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "tools", "swf"))
import testmovies  # noqa: E402


# -- an independent reader --------------------------------------------------

class Bits:
    """Reads bit fields most significant bit first."""

    def __init__(self, data, offset=0):
        self.data = data
        self.position = offset * 8

    def unsigned(self, count):
        if count == 0:
            return 0
        start = self.position // 8
        end = (self.position + count + 7) // 8
        if end > len(self.data):
            raise IndexError("bit field past the end of the data")
        chunk = int.from_bytes(self.data[start:end], "big")
        self.position += count
        return (chunk >> (end * 8 - self.position)) & ((1 << count) - 1)

    def signed(self, count):
        value = self.unsigned(count)
        if count and value & (1 << (count - 1)):
            value -= 1 << count
        return value

    def align(self):
        self.position = (self.position + 7) // 8 * 8
        return self.position // 8


def read_rect(data, offset=0):
    bits = Bits(data, offset)
    count = bits.unsigned(5)
    values = tuple(bits.signed(count) for _ in range(4))
    return values, bits.align()


def read_matrix(data, offset=0):
    bits = Bits(data, offset)
    scale = (1.0, 1.0)
    rotate = (0.0, 0.0)
    if bits.unsigned(1):
        count = bits.unsigned(5)
        scale = (bits.signed(count) / 65536.0, bits.signed(count) / 65536.0)
    if bits.unsigned(1):
        count = bits.unsigned(5)
        rotate = (bits.signed(count) / 65536.0, bits.signed(count) / 65536.0)
    count = bits.unsigned(5)
    translate = (bits.signed(count), bits.signed(count))
    return {"scale": scale, "rotate": rotate, "translate": translate}, bits.align()


def read_string(data, offset):
    end = data.index(b"\0", offset)
    return data[offset:end].decode("utf-8"), end + 1


def read_tags(data):
    tags = []
    offset = 0
    while offset < len(data):
        (head,) = struct.unpack_from("<H", data, offset)
        offset += 2
        code, size = head >> 6, head & 0x3F
        if size == 0x3F:
            (size,) = struct.unpack_from("<I", data, offset)
            offset += 4
        tags.append((code, data[offset:offset + size]))
        offset += size
    return tags


def read_shape(body):
    """A DefineShape3 body: id, bounds, fill and line styles, and its
    outlines as lists of absolute points (curves give their control and
    anchor points), with the style indexes of each."""
    (shape_id,) = struct.unpack_from("<H", body, 0)
    bounds, offset = read_rect(body, 2)
    fills = []
    count = body[offset]
    offset += 1
    for _ in range(count):
        kind = body[offset]
        offset += 1
        if kind == 0x00:
            fills.append(("solid", tuple(body[offset:offset + 4])))
            offset += 4
        elif kind == 0x10:
            gradient_matrix, offset = read_matrix(body, offset)
            stops = body[offset] & 0x0F
            offset += 1
            colours = [(body[offset + 5 * i], tuple(body[offset + 5 * i + 1:offset + 5 * i + 5])) for i in range(stops)]
            offset += 5 * stops
            fills.append(("linear", gradient_matrix, colours))
        else:
            raise AssertionError("unexpected fill type %r" % kind)
    lines = []
    count = body[offset]
    offset += 1
    for _ in range(count):
        width, = struct.unpack_from("<H", body, offset)
        lines.append((width, tuple(body[offset + 2:offset + 6])))
        offset += 6
    bits = Bits(body, offset)
    fill_bits, line_bits = bits.unsigned(4), bits.unsigned(4)
    outlines = []
    x = y = 0
    while True:
        if bits.unsigned(1) == 0:
            flags = bits.unsigned(5)
            if flags == 0:
                break
            new_styles, line_flag, fill1_flag, fill0_flag, move = [(flags >> s) & 1 for s in (4, 3, 2, 1, 0)]
            assert not new_styles
            current = {"points": [], "fill0": 0, "fill1": 0, "line": 0}
            if move:
                count = bits.unsigned(5)
                x, y = bits.signed(count), bits.signed(count)
            if fill0_flag:
                current["fill0"] = bits.unsigned(fill_bits)
            if fill1_flag:
                current["fill1"] = bits.unsigned(fill_bits)
            if line_flag:
                current["line"] = bits.unsigned(line_bits)
            current["points"].append((x, y))
            outlines.append(current)
        elif bits.unsigned(1) == 1:
            count = bits.unsigned(4) + 2
            if bits.unsigned(1):
                x += bits.signed(count)
                y += bits.signed(count)
            elif bits.unsigned(1):
                y += bits.signed(count)
            else:
                x += bits.signed(count)
            outlines[-1]["points"].append((x, y))
        else:
            count = bits.unsigned(4) + 2
            cx, cy = x + bits.signed(count), y + bits.signed(count)
            x, y = cx + bits.signed(count), cy + bits.signed(count)
            outlines[-1]["points"].append(("control", cx, cy))
            outlines[-1]["points"].append((x, y))
    return {"id": shape_id, "bounds": bounds, "fills": fills, "lines": lines, "outlines": outlines}


def read_movie(data):
    """A whole movie: its header's fields and its tags, frame by frame:
    {"version", "fps", "frame_count", "frames": [[(code, body), ...], ...]},
    each frame's list without its ShowFrame; tags after the last ShowFrame
    (the End tag) are left out."""
    assert data[:3] == b"FWS", data[:3]
    (length,) = struct.unpack_from("<I", data, 4)
    assert length == len(data)
    _, offset = read_rect(data, 8)
    fps, frame_count = struct.unpack_from("<HH", data, offset)
    frames = [[]]
    for code, body in read_tags(data[offset + 4:]):
        if code == 1:
            frames.append([])
        else:
            frames[-1].append((code, body))
    assert frames[-1] == [(0, b"")], frames[-1]
    return {"version": data[3], "fps": fps / 256.0, "frame_count": frame_count, "frames": frames[:-1]}


def long_headers(data):
    """The codes of the tags of a tag list that have the long header."""
    codes = []
    offset = 0
    while offset < len(data):
        (head,) = struct.unpack_from("<H", data, offset)
        offset += 2
        size = head & 0x3F
        if size == 0x3F:
            (size,) = struct.unpack_from("<I", data, offset)
            offset += 4
            codes.append(head >> 6)
        offset += size
    return codes


# -- sounds, read as the format describes them --------------------------------

SOUND_FORMATS = {0: "native PCM", 1: "ADPCM", 2: "MP3", 3: "PCM"}
SOUND_RATES = (5512, 11025, 22050, 44100)


def read_sound_format(byte):
    """The four fields of a sound's format byte (the low nibble's three are
    all a stream's playback format has)."""
    return {"format": SOUND_FORMATS.get(byte >> 4, byte >> 4), "rate": SOUND_RATES[(byte >> 2) & 3],
            "bits": 16 if byte & 2 else 8, "stereo": bool(byte & 1)}


def read_define_sound(body):
    """A DefineSound body: id, format, sample count and data."""
    sound_id, format_byte, count = struct.unpack_from("<HBI", body)
    fields = read_sound_format(format_byte)
    fields.update(id=sound_id, count=count, data=body[7:])
    return fields


def decode_pcm(data, bits, stereo):
    """Uncompressed little-endian samples as 16-bit values, one list per
    channel (8-bit samples are unsigned around 128, scaled up by 256)."""
    channel_count = 2 if stereo else 1
    if bits == 16:
        assert len(data) % (2 * channel_count) == 0
        values = list(struct.unpack("<%dh" % (len(data) // 2), data))
    else:
        assert len(data) % channel_count == 0
        values = [(byte - 128) * 256 for byte in data]
    return [values[channel::channel_count] for channel in range(channel_count)]


# The IMA step sizes and the index changes of SWF ADPCM, from the format's
# description of its "ADPCM compression".
IMA_STEPS = [
    7, 8, 9, 10, 11, 12, 13, 14,
    16, 17, 19, 21, 23, 25, 28, 31,
    34, 37, 41, 45, 50, 55, 60, 66,
    73, 80, 88, 97, 107, 118, 130, 143,
    157, 173, 190, 209, 230, 253, 279, 307,
    337, 371, 408, 449, 494, 544, 598, 658,
    724, 796, 876, 963, 1060, 1166, 1282, 1411,
    1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024,
    3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484,
    7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899,
    15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794,
    32767,
]
INDEX_CHANGES = {
    2: [-1, 2],
    3: [-1, -1, 2, 4],
    4: [-1, -1, -1, -1, 2, 4, 6, 8],
    5: [-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16],
}


def decode_adpcm(data, stereo, count, index_changes=None):
    """ADPCM sound data decoded to `count` samples per channel: the code
    size, then packets of a whole first sample and a step index per channel
    and up to 4095 codes per channel (sign bit, then magnitude). A code
    moves the sample by step * (magnitude + 1/2) / 2^(bits - 2), each
    term's step shifted down on its own as the players compute it; the
    sample stays within 16 bits and the index within the table. Checks
    that what follows the last sample is padding of fewer than 8 zero
    bits."""
    bits_reader = Bits(data)
    bits = bits_reader.unsigned(2) + 2
    changes = (index_changes or INDEX_CHANGES)[bits]
    channel_count = 2 if stereo else 1
    out = [[] for _ in range(channel_count)]
    samples = [0] * channel_count
    indexes = [0] * channel_count
    decoded = 0
    while decoded < count:
        for channel in range(channel_count):
            samples[channel] = bits_reader.signed(16)
            indexes[channel] = bits_reader.unsigned(6)
            assert indexes[channel] < len(IMA_STEPS)
            out[channel].append(samples[channel])
        decoded += 1
        for _ in range(min(4095, count - decoded)):
            for channel in range(channel_count):
                code = bits_reader.unsigned(bits)
                negative = code >> (bits - 1)
                magnitude = code & ((1 << (bits - 1)) - 1)
                step = IMA_STEPS[indexes[channel]]
                change = step >> (bits - 1)
                for position in range(bits - 1):
                    if magnitude >> (bits - 2 - position) & 1:
                        change += step >> position
                value = samples[channel] - change if negative else samples[channel] + change
                samples[channel] = max(-32768, min(32767, value))
                indexes[channel] = max(0, min(88, indexes[channel] + changes[magnitude]))
                out[channel].append(samples[channel])
            decoded += 1
    rest = len(data) * 8 - bits_reader.position
    assert 0 <= rest < 8, "%d bits after the last sample" % rest
    assert bits_reader.unsigned(rest) == 0
    return out, bits


def rms(values):
    return math.sqrt(sum(v * v for v in values) / len(values)) if values else 0.0


def difference_rms(decoded, original):
    assert len(decoded) == len(original)
    return rms([a - b for a, b in zip(decoded, original)])


def read_sound_info(data, offset=0):
    """A SOUNDINFO record: its flags and fields, and where it ends."""
    flags = data[offset]
    offset += 1
    info = {"reserved": flags >> 6, "stop": bool(flags & 0x20), "no_multiple": bool(flags & 0x10)}
    if flags & 0x01:
        info["in_point"], = struct.unpack_from("<I", data, offset)
        offset += 4
    if flags & 0x02:
        info["out_point"], = struct.unpack_from("<I", data, offset)
        offset += 4
    if flags & 0x04:
        info["loops"], = struct.unpack_from("<H", data, offset)
        offset += 2
    if flags & 0x08:
        count = data[offset]
        offset += 1
        info["envelope"] = [struct.unpack_from("<IHH", data, offset + 8 * i) for i in range(count)]
        offset += 8 * count
    return info, offset


def read_stream_head(body):
    """A SoundStreamHead2 body: the playback and stream formats, the samples
    a block and the rest of the body (an MP3 stream's latency)."""
    playback, stream, per_block = struct.unpack_from("<BBH", body)
    return {"reserved": playback >> 4, "playback": read_sound_format(playback), "stream": read_sound_format(stream),
            "per_block": per_block, "rest": body[4:]}


# -- an interpreter of the actions that scripts use -------------------------

class Interpreter:
    """Runs action bytes on a stack, with variables in one dictionary and
    traces collected; strings have the few methods scripts call."""

    def __init__(self, variables=None, timer=0):
        self.variables = dict(variables or {})
        self.traces = []
        self.timer = timer
        self.stopped = False

    @staticmethod
    def text(value):
        if value is UNDEFINED:
            return "undefined"
        if value is None:
            return "null"
        if isinstance(value, bool):
            return "true" if value else "false"
        if isinstance(value, float) and value.is_integer():
            return str(int(value))
        return str(value)

    @staticmethod
    def number(value):
        if isinstance(value, bool):
            return 1 if value else 0
        if isinstance(value, (int, float)):
            return value
        try:
            return float(value)
        except (TypeError, ValueError):
            return math.nan

    @staticmethod
    def truth(value):
        if isinstance(value, str):
            return value != ""
        if value is None or value is UNDEFINED:
            return False
        return bool(value) and not (isinstance(value, float) and math.isnan(value))

    def run(self, code):
        stack = []
        pc = 0
        steps = 0
        while pc < len(code):
            steps += 1
            assert steps < 100000, "the script does not end"
            op = code[pc]
            if op == 0:
                break
            if op >= 0x80:
                (size,) = struct.unpack_from("<H", code, pc + 1)
                body = code[pc + 3:pc + 3 + size]
                pc += 3 + size
            else:
                body = b""
                pc += 1
            if op == 0x9B:
                # DefineFunction: its code follows the action.
                name, i = read_string(body, 0)
                (count,) = struct.unpack_from("<H", body, i)
                i += 2
                params = []
                for _ in range(count):
                    param, i = read_string(body, i)
                    params.append(param)
                (size,) = struct.unpack_from("<H", body, i)
                defined = {"params": params, "code": code[pc:pc + size]}
                pc += size
                if name:
                    self.variables[name] = defined
                else:
                    stack.append(defined)
            elif op == 0x96:
                i = 0
                while i < len(body):
                    kind = body[i]
                    i += 1
                    if kind == 0:
                        value, i = read_string(body, i)
                    elif kind == 5:
                        value, i = bool(body[i]), i + 1
                    elif kind == 7:
                        value, i = struct.unpack_from("<i", body, i)[0], i + 4
                    elif kind == 6:
                        raw = body[i + 4:i + 8] + body[i:i + 4]
                        value, i = struct.unpack("<d", raw)[0], i + 8
                    elif kind == 2:
                        value = None
                    elif kind == 3:
                        value = UNDEFINED
                    else:
                        raise AssertionError("push type %d" % kind)
                    stack.append(value)
            elif op == 0x99:
                pc += struct.unpack("<h", body)[0]
            elif op == 0x9D:
                if self.truth(stack.pop()):
                    pc += struct.unpack("<h", body)[0]
            elif op == 0x1C:
                stack.append(self.variables.get(stack.pop(), UNDEFINED))
            elif op in (0x1D, 0x3C):
                value = stack.pop()
                self.variables[stack.pop()] = value
            elif op == 0x17:
                stack.pop()
            elif op == 0x26:
                self.traces.append(self.text(stack.pop()))
            elif op == 0x12:
                stack.append(not self.truth(stack.pop()))
            elif op in (0x10, 0x11):
                b, a = self.truth(stack.pop()), self.truth(stack.pop())
                stack.append((a and b) if op == 0x10 else (a or b))
            elif op == 0x44:
                value = stack.pop()
                stack.append("undefined" if value is UNDEFINED else "null" if value is None else
                             "string" if isinstance(value, str) else "boolean" if isinstance(value, bool) else
                             "object" if isinstance(value, dict) else "number")
            elif op == 0x34:
                stack.append(self.timer)
            elif op == 0x07:
                self.stopped = True
            elif op == 0x40:
                name, count = stack.pop(), stack.pop()
                arguments = [stack.pop() for _ in range(count)]
                stack.append(self.variables[name](*arguments))
            elif op == 0x4A:
                stack.append(self.number(stack.pop()))
            elif op == 0x35:
                count, index, text = int(self.number(stack.pop())), int(self.number(stack.pop())), self.text(stack.pop())
                start = max(index, 1) - 1
                stack.append(text[start:] if count < 0 else text[start:start + count])
            elif op in (0x47, 0x0B, 0x0C, 0x0D, 0x3F, 0x48, 0x67, 0x49):
                b, a = stack.pop(), stack.pop()
                if op == 0x47:
                    if isinstance(a, str) or isinstance(b, str):
                        stack.append(self.text(a) + self.text(b))
                    else:
                        stack.append(self.number(a) + self.number(b))
                elif op == 0x49:
                    stack.append(a == b if type(a) is type(b) else self.number(a) == self.number(b))
                else:
                    x, y = self.number(a), self.number(b)
                    stack.append({0x0B: lambda: x - y, 0x0C: lambda: x * y, 0x0D: lambda: x / y,
                                  0x3F: lambda: math.fmod(x, y), 0x48: lambda: x < y, 0x67: lambda: x > y}[op]())
            elif op == 0x4E:
                name, target = stack.pop(), stack.pop()
                if isinstance(target, str) and name == "length":
                    stack.append(len(target))
                else:
                    stack.append(target.get(name, UNDEFINED) if isinstance(target, dict) else UNDEFINED)
            elif op == 0x4F:
                value, name, target = stack.pop(), stack.pop(), stack.pop()
                target[name] = value
            elif op == 0x52:
                name, target, count = stack.pop(), stack.pop(), stack.pop()
                arguments = [stack.pop() for _ in range(count)]
                stack.append(self.call_method(target, name, arguments))
            elif op == 0x3D:
                name, count = stack.pop(), stack.pop()
                arguments = [stack.pop() for _ in range(count)]
                stack.append(self.variables[name](*arguments))
            else:
                raise AssertionError("action 0x%02x is not interpreted" % op)
        return stack

    def call_method(self, target, name, arguments):
        if callable(target.get(name) if isinstance(target, dict) else None):
            return target[name](*arguments)
        assert isinstance(target, str), (target, name)
        if name == "substring":
            start = int(arguments[0])
            end = int(arguments[1]) if len(arguments) > 1 else len(target)
            return target[min(start, end):max(start, end)]
        if name == "indexOf":
            return target.find(arguments[0])
        if name == "lastIndexOf":
            return target.rfind(arguments[0])
        if name == "charCodeAt":
            return ord(target[int(arguments[0])])
        raise AssertionError("string method %s" % name)


# -- the tests --------------------------------------------------------------

class RecordTest(unittest.TestCase):
    def test_rect_round_trip(self):
        for values in [(0, 0, 0, 0), (0, 20480, 0, 15360), (-1, 1, -2, 2), (-32768, 32767, 5, -6), (1, 1, 1, 1)]:
            with self.subTest(values=values):
                data = records.rect(*values)
                decoded, size = read_rect(data)
                self.assertEqual(decoded, values)
                self.assertEqual(size, len(data))

    def test_matrix_round_trip(self):
        cases = [
            dict(),
            dict(x=40, y=120),
            dict(x=-3.5, y=0.05),
            dict(scale_x=0.5, scale_y=2.0),
            dict(x=10, scale_x=0.0, scale_y=0.0, rotate_skew0=0.25, rotate_skew1=-0.125),
        ]
        for case in cases:
            with self.subTest(case=case):
                decoded, size = read_matrix(records.matrix(**case))
                self.assertEqual(decoded["translate"], (records.twips(case.get("x", 0)), records.twips(case.get("y", 0))))
                self.assertEqual(decoded["scale"], (case.get("scale_x", 1.0), case.get("scale_y", 1.0)))
                self.assertEqual(decoded["rotate"], (case.get("rotate_skew0", 0.0), case.get("rotate_skew1", 0.0)))

    def test_colour_transform_with_alpha(self):
        data = records.color_transform(multiply=(0.5, 1.0, 2.0, 1.0), add=(-255, 0, 255, 10))
        bits = Bits(data)
        self.assertEqual((bits.unsigned(1), bits.unsigned(1)), (1, 1))
        count = bits.unsigned(4)
        self.assertEqual([bits.signed(count) for _ in range(8)], [128, 256, 512, 256, -255, 0, 255, 10])
        self.assertEqual(records.color_transform(), bytes([0b00000100]))

    def test_colours_and_bad_values(self):
        self.assertEqual(records.rgba("#102030"), (16, 32, 48, 255))
        self.assertEqual(records.rgba("#10203040"), (16, 32, 48, 64))
        self.assertEqual(records.rgba((1, 2, 3), alpha=9), (1, 2, 3, 9))
        for bad in ("#12345", (1, 2), (0, 0, 256)):
            with self.subTest(bad=bad), self.assertRaises(ValueError):
                records.rgba(bad)
        with self.assertRaises(ValueError):
            records.BitWriter().unsigned(8, 3)
        with self.assertRaises(ValueError):
            records.string("a\0b")

    def test_tag_headers(self):
        self.assertEqual(records.tag_bytes(1), b"\x40\x00")
        short = records.tag_bytes(26, b"x" * 62)
        self.assertEqual(struct.unpack_from("<H", short)[0], (26 << 6) | 62)
        long = records.tag_bytes(26, b"x" * 63)
        self.assertEqual(struct.unpack_from("<HI", long), ((26 << 6) | 0x3F, 63))
        # DoAction always gets the long form.
        self.assertEqual(struct.unpack_from("<HI", records.tag_bytes(12, b"\0")), ((12 << 6) | 0x3F, 1))


class ShapeTest(unittest.TestCase):
    def decode(self, shape, character_id=7):
        code, body = shape.define(character_id)
        self.assertEqual(code, 32)
        decoded = read_shape(body)
        self.assertEqual(decoded["id"], character_id)
        return decoded

    def test_rectangle_outline_is_closed_and_in_bounds(self):
        decoded = self.decode(Shape().rectangle(10, 20, 180, 56, fill="#3a6ea5", line=("#ffffff", 2)))
        (outline,) = decoded["outlines"]
        self.assertEqual(outline["points"], [(200, 400), (3800, 400), (3800, 1520), (200, 1520), (200, 400)])
        self.assertEqual((outline["fill0"], outline["fill1"], outline["line"]), (0, 1, 1))
        self.assertEqual(decoded["fills"], [("solid", (0x3a, 0x6e, 0xa5, 255))])
        self.assertEqual(decoded["lines"], [(40, (255, 255, 255, 255))])
        xmin, xmax, ymin, ymax = decoded["bounds"]
        self.assertLessEqual((xmin, ymin), (200 - 20, 400 - 20))
        self.assertGreaterEqual((xmax, ymax), (3800 + 20, 1520 + 20))

    def test_rounded_rectangle_and_ellipse_points(self):
        decoded = self.decode(Shape().rectangle(0, 0, 100, 50, fill="#000000", radius=10)
                              .ellipse(300, 200, 40, 20, fill="#ff0000"))
        rounded, ellipse = decoded["outlines"]
        anchors = [p for p in rounded["points"] if p[0] != "control"]
        self.assertEqual(anchors[0], anchors[-1])
        self.assertIn((2000, 200), anchors)  # the right edge begins below the corner
        anchors = [p for p in ellipse["points"] if p[0] != "control"]
        self.assertEqual(len(anchors), 9)
        self.assertEqual(anchors[0], anchors[-1])
        for x, y in anchors:
            # Every anchor lies on the ellipse, to within rounding.
            self.assertAlmostEqual(((x - 6000) / 800.0) ** 2 + ((y - 4000) / 400.0) ** 2, 1.0, delta=0.01)
        self.assertEqual(len(decoded["fills"]), 2)
        self.assertEqual(ellipse["fill1"], 2)

    def test_shared_styles_and_polygon(self):
        decoded = self.decode(Shape().polygon([(0, 0), (10, 0), (5, 8)], fill="#00ff00")
                              .polygon([(20, 0), (30, 0), (25, 8)], fill="#00ff00", line=("#000000", 1)))
        self.assertEqual(len(decoded["fills"]), 1)
        self.assertEqual([o["fill1"] for o in decoded["outlines"]], [1, 1])
        self.assertEqual([o["line"] for o in decoded["outlines"]], [0, 1])
        self.assertEqual(decoded["outlines"][1]["points"][-1], (400, 0))

    def test_long_edges_and_many_outlines(self):
        shape = Shape()
        for i in range(20):
            shape.rectangle(i * 50, 0, 40, 1600, fill=(i * 10, 0, 0))
        decoded = self.decode(shape)
        self.assertEqual(len(decoded["outlines"]), 20)
        self.assertEqual(decoded["outlines"][19]["points"][2], (19 * 1000 + 800, 32000))
        self.assertEqual(decoded["outlines"][19]["fill1"], 20)

    def test_vertical_gradient_spans_the_box(self):
        decoded = self.decode(Shape().rectangle(0, 100, 200, 50, fill=LinearGradient("#ffffff", "#000000")))
        kind, gradient_matrix, stops = decoded["fills"][0]
        self.assertEqual(kind, "linear")
        self.assertEqual(stops, [(0, (255, 255, 255, 255)), (255, (0, 0, 0, 255))])
        # The gradient's x (-16384..16384) runs from the box's top to its bottom.
        b, c = gradient_matrix["rotate"]
        tx, ty = gradient_matrix["translate"]
        self.assertAlmostEqual(ty + b * 16384, 3000, delta=2)
        self.assertAlmostEqual(ty - b * 16384, 2000, delta=2)
        self.assertEqual(tx, 2000)
        self.assertEqual(gradient_matrix["scale"], (0.0, 0.0))

    def test_bad_shapes(self):
        for make in (lambda: Shape().define(1), lambda: Shape().rectangle(0, 0, 0, 5, fill="#000000"),
                     lambda: Shape().ellipse(0, 0, 5, 5), lambda: Shape().polygon([(0, 0)], fill="#000000")):
            with self.assertRaises(ValueError):
                make()


class InterfaceTagTest(unittest.TestCase):
    def test_device_font(self):
        code, body = ui.DeviceFont("_sans", bold=True).define(3)
        self.assertEqual(code, 48)
        font_id, flags, language, length = struct.unpack_from("<HBBB", body)
        self.assertEqual((font_id, flags & 0x01, flags & 0x02, length), (3, 1, 0, 5))
        self.assertEqual(body[5:10], b"_sans")
        self.assertEqual(struct.unpack_from("<H", body, 10), (0,))  # no glyphs

    def test_text_field_fields(self):
        field = ui.TextField(300, 28, font=4, size=18, colour="#ffcc00", text="Hello", variable="greeting",
                             align="center")
        code, body = field.define(9)
        self.assertEqual(code, 37)
        self.assertEqual(struct.unpack_from("<H", body), (9,))
        bounds, offset = read_rect(body, 2)
        self.assertEqual(bounds, (0, 6000, 0, 560))
        first, second = body[offset], body[offset + 1]
        self.assertTrue(first & 0x80 and first & 0x04 and first & 0x01 and first & 0x08)  # text, colour, font, read-only
        self.assertFalse(first & 0x02)                                                  # no maximum length
        self.assertTrue(second & 0x20 and second & 0x10)                                # layout, not selectable
        self.assertFalse(second & 0x01)                                                 # device font
        offset += 2
        self.assertEqual(struct.unpack_from("<HH", body, offset), (4, 360))
        offset += 4
        self.assertEqual(tuple(body[offset:offset + 4]), (0xff, 0xcc, 0x00, 0xff))
        offset += 4
        self.assertEqual(body[offset], 2)  # centred
        offset += 9
        variable, offset = read_string(body, offset)
        text, offset = read_string(body, offset)
        self.assertEqual((variable, text, offset), ("greeting", "Hello", len(body)))

    def test_text_field_without_text_or_layout(self):
        code, body = ui.TextField(10, 10, editable=True, selectable=True).define(2)
        _, offset = read_rect(body, 2)
        self.assertEqual(body[offset] & 0x89, 0)     # no text, not read-only, no font
        self.assertEqual(body[offset + 1] & 0x30, 0)  # no layout, selectable
        self.assertEqual(body[offset + 2 + 4:], b"\0")  # colour, then the empty variable name

    def test_button_records_and_actions(self):
        release = Actions().trace_text("released")
        over = Actions().trace_text("over")
        button = ui.Button([ui.ButtonState(5, ("up", "hit")), ui.ButtonState(6, ("over",), x=1, y=2)],
                           on_release=release, conditions=[(ui.BUTTON_ON_ROLL_OVER, over)])
        code, body = button.define(11)
        self.assertEqual(code, 34)
        button_id, flags, action_offset = struct.unpack_from("<HBH", body)
        self.assertEqual((button_id, flags), (11, 0))
        # Character records from offset 5 up to the end flag.
        offset = 5
        states = []
        while body[offset] != 0:
            state_flags, character, depth = struct.unpack_from("<BHH", body, offset)
            placement, offset = read_matrix(body, offset + 5)
            bits = Bits(body, offset)
            has_add, has_multiply, count = bits.unsigned(1), bits.unsigned(1), bits.unsigned(4)
            bits.position += count * 4 * (has_add + has_multiply)
            offset = bits.align()
            states.append((state_flags, character, depth, placement["translate"]))
        self.assertEqual(states, [(0x09, 5, 1, (0, 0)), (0x02, 6, 2, (20, 40))])
        # The action offset counts from its own field to the first condition.
        self.assertEqual(3 + action_offset, offset + 1)
        offset += 1
        conditions = []
        while True:
            size, condition = struct.unpack_from("<HH", body, offset)
            end = offset + size if size else len(body)
            code_bytes = body[offset + 4:end]
            self.assertEqual(code_bytes[-1:], b"\0")
            interpreter = Interpreter()
            interpreter.run(code_bytes)
            conditions.append((condition, interpreter.traces))
            if not size:
                break
            offset = end
        self.assertEqual(conditions, [(0x0008, ["released"]), (0x0001, ["over"])])

    def test_place_and_remove(self):
        code, body = ui.place(12, depth=3, x=40, y=120, name="status")
        self.assertEqual(code, 26)
        flags, depth, character = struct.unpack_from("<BHH", body)
        self.assertEqual((flags, depth, character), (0x02 | 0x04 | 0x20, 3, 12))
        placement, offset = read_matrix(body, 5)
        self.assertEqual(placement["translate"], (800, 2400))
        self.assertEqual(read_string(body, offset), ("status", len(body)))
        code, body = ui.place(depth=1, move=True, tint=(1.0, 0.5, 0.5, 1.0))
        self.assertEqual(body[0], 0x01 | 0x08)
        self.assertEqual(ui.remove(4), (28, b"\x04\x00"))
        with self.assertRaises(ValueError):
            ui.place(depth=1)

    def test_sprite_holds_its_frames(self):
        sprite = ui.Sprite()
        sprite.tag(*ui.place(5, depth=1))
        sprite.frame(Actions().stop())
        sprite.tag(*ui.place(6, depth=1, move=True))
        sprite.frame()
        code, body = sprite.define(20)
        self.assertEqual(code, 39)
        self.assertEqual(struct.unpack_from("<HH", body), (20, 2))
        tags = read_tags(body[4:])
        self.assertEqual([c for c, _ in tags], [26, 12, 1, 26, 1, 0])
        self.assertEqual(tags[1][1], b"\x07\0")

    def test_movie_with_definitions_reads_back(self):
        movie = Movie(width=1024, height=768, fps=12, background="#000000")
        ids = ui.CharacterIds()
        font = ids.add(movie, ui.DeviceFont())
        field = ids.add(movie, ui.TextField(100, 20, font=font, text="hi"))
        shape = ids.add(movie, Shape().rectangle(0, 0, 10, 10, fill="#ffffff"))
        movie.tag(*ui.place(field, depth=1))
        movie.tag(*ui.place(shape, depth=2))
        movie.frame(Actions().stop())
        data = movie.bytes()
        self.assertEqual(data[:4], b"FWS\x08")
        self.assertEqual(struct.unpack_from("<I", data, 4), (len(data),))
        _, offset = read_rect(data, 8)
        self.assertEqual(struct.unpack_from("<HH", data, offset), (12 * 256, 1))
        codes = [code for code, _ in read_tags(data[offset + 4:])]
        self.assertEqual(codes, [69, 9, 48, 37, 32, 26, 26, 12, 1, 0])
        self.assertEqual((font, field, shape), (1, 2, 3))


class ScriptTest(unittest.TestCase):
    def run_script(self, script, **variables):
        interpreter = Interpreter(variables)
        interpreter.run(script.bytes())
        return interpreter

    def test_if_else_picks_one_branch(self):
        for value, expected in ((5, ["big"]), (1, ["small"])):
            with self.subTest(value=value):
                s = Script().if_then(V("n").gt(2), Script().trace_value("big"), Script().trace_value("small"))
                self.assertEqual(self.run_script(s, n=value).traces, expected)
        s = Script().if_then(V("n").lt(0), Script().trace_value("negative")).trace_value("after")
        self.assertEqual(self.run_script(s, n=3).traces, ["after"])

    def test_while_and_arithmetic(self):
        s = Script().set("i", 0).set("sum", 0)
        s.while_(V("i").lt(5), Script().set("sum", V("sum") + V("i") * 2).set("i", V("i") + 1))
        s.trace_value("sum " + V("sum"))
        self.assertEqual(self.run_script(s).traces, ["sum 20"])

    def test_comparisons_and_logic(self):
        cases = [
            (V("a").eq(3), True), (V("a").ne(3), False), (V("a").ge(3), True), (V("a").le(2), False),
            (V("a").gt(2).and_(V("b").eq("x")), True), (V("a").gt(5).and_(True), False),
            (V("a").gt(5).or_(V("b").eq("x")), True), (not_(V("a").eq(3)), False),
            (typeof(V("missing")).eq("undefined"), True), (typeof(V("b")).eq("string"), True),
            ((V("a") - 1) / 2 % 2, 1.0),
        ]
        for expression, expected in cases:
            with self.subTest(expected=expected):
                script = Script()
                expression.emit(script)
                self.assertEqual(Interpreter({"a": 3, "b": "x"}).run(script.bytes()), [expected])

    def test_method_and_function_calls_pass_arguments_in_order(self):
        seen = []
        s = Script()
        s.set("u", "brindlewick://app/file/x/y/Pendrovale.swf?a=1")
        s.set("u", method(V("u"), "substring", 0, method(V("u"), "indexOf", "?")))
        s.set("base", method(V("u"), "substring", 0, method(V("u"), "lastIndexOf", "/") + 1))
        s.do(call("record", V("base"), 2, const(None)))
        s.trace_value(V("base").get("length"))
        interpreter = self.run_script(s, record=lambda *arguments: seen.append(arguments))
        self.assertEqual(seen, [("brindlewick://app/file/x/y/", 2, None)])
        self.assertEqual(interpreter.traces, ["27"])

    def test_members_and_locals(self):
        status = {}
        s = Script().set_member(V("status"), "text", "a" + V("n")).local("tmp", V("status").get("text"))
        s.trace_value(V("tmp"))
        s.set("gone", UNDEFINED).trace_value(typeof(V("gone")))
        interpreter = self.run_script(s, status=status, n=1)
        self.assertEqual(status, {"text": "a1"})
        self.assertEqual(interpreter.traces, ["a1", "undefined"])

    def test_substrings_and_names_computed_at_run_time(self):
        s = Script()
        s.set("tail", mbsubstring(V("v"), 2, -1))
        s.set("head", mbsubstring(V("v"), 1, 2))
        s.set("path", "_level0." + V("n"))
        s.set(V("path"), V("tail"))
        interpreter = self.run_script(s, v="=a b", n="m_LipSync")
        self.assertEqual(interpreter.variables["tail"], "a b")
        self.assertEqual(interpreter.variables["head"], "=a")
        self.assertEqual(interpreter.variables["_level0.m_LipSync"], "a b")
        self.assertEqual(self.run_script(Script().set("t", mbsubstring(V("v"), 2, -1)), v="=").variables["t"], "")

    def test_nested_branches_keep_their_labels_apart(self):
        inner = Script().if_then(V("b"), Script().trace_value("a and b"), Script().trace_value("a only"))
        s = Script().if_then(V("a"), inner, Script().trace_value("not a"))
        s.if_then(V("b"), Script().trace_value("b"))
        for a, b, expected in ((True, True, ["a and b", "b"]), (True, False, ["a only"]), (False, True, ["not a", "b"])):
            with self.subTest(a=a, b=b):
                self.assertEqual(self.run_script(s, a=a, b=b).traces, expected)


def first_difference(channels, expected):
    """Where two lists of sample lists first differ: None, or (channel,
    index, value, expected value); a missing sample counts as None. Long
    lists are compared this way since unittest's own report of their
    difference takes minutes."""
    if len(channels) != len(expected):
        return ("channels", len(channels), len(expected))
    for number, (values, wanted) in enumerate(zip(channels, expected)):
        for index in range(max(len(values), len(wanted))):
            value = values[index] if index < len(values) else None
            want = wanted[index] if index < len(wanted) else None
            if value != want:
                return (number, index, value, want)
    return None


def zero_crossings(values):
    return sum(1 for a, b in zip(values, values[1:]) if (a < 0) != (b < 0))


class SampleTest(unittest.TestCase):
    def test_tone_frequency_length_level_and_fades(self):
        samples = sounds.tone(880, 300, rate=44100, amplitude=0.5, fade_ms=2)
        self.assertEqual(len(samples), 13230)
        self.assertAlmostEqual(max(samples) / 32767.0, 0.5, delta=0.001)
        self.assertAlmostEqual(min(samples) / 32767.0, -0.5, delta=0.001)
        # 880 periods a second for 0.3 s: two zero crossings a period.
        self.assertAlmostEqual(zero_crossings(samples), 2 * 880 * 0.3, delta=2)
        # The first and the last 88 samples (2 ms) rise and fall smoothly:
        # no step between neighbours larger than the tone's own steepest.
        fade = 88
        self.assertLess(abs(samples[0]), 100)
        self.assertLess(abs(samples[-1]), 100)
        steepest = 0.5 * 32767 * 2 * math.pi * 880 / 44100
        self.assertLessEqual(max(abs(b - a) for a, b in zip(samples, samples[1:])), steepest + 1)
        self.assertLess(max(abs(v) for v in samples[:fade // 4]), 0.15 * 16384)
        self.assertGreater(max(abs(v) for v in samples[fade:2 * fade]), 0.95 * 16384)
        # Without a fade the tone starts at once at full level.
        plain = sounds.tone(880, 300, rate=44100, amplitude=0.5)
        self.assertGreater(max(abs(v) for v in plain[:fade // 4]), 0.9 * 16384)

    def test_lengths_at_each_rate(self):
        for rate in (5512, 11025, 22050, 44100):
            with self.subTest(rate=rate):
                self.assertEqual(len(sounds.tone(440, 500, rate=rate)), int(round(rate / 2.0)))
                self.assertEqual(sounds.silence(250, rate), [0] * int(round(rate / 4.0)))

    def test_bad_samples_and_rates(self):
        for make in (lambda: sounds.Sound([0, 32768], 44100), lambda: sounds.Sound([-32769], 44100),
                     lambda: sounds.Sound([0], 48000), lambda: sounds.Sound([0], 44100, bits=12),
                     lambda: sounds.Sound([0, 1], 44100, format=sounds.Format.ADPCM, code_bits=6),
                     lambda: sounds.tone(440, 10, amplitude=1.5),
                     lambda: sounds.StreamSound([0] * 100, 44100, fps=0.5)):
            with self.assertRaises(ValueError):
                make()


class EventSoundTest(unittest.TestCase):
    def test_pcm_fields_and_samples_round_trip(self):
        left = sounds.tone(440, 20, rate=22050, amplitude=0.9)
        right = [-v // 2 for v in left]
        extremes = [-32768, 32767, -1, 0, 1, 255, -256]
        cases = [(rate, bits, stereo) for rate in (5512, 11025, 22050, 44100) for bits in (8, 16)
                 for stereo in (False, True)]
        for rate, bits, stereo in cases:
            with self.subTest(rate=rate, bits=bits, stereo=stereo):
                mono = left + extremes
                samples = list(zip(mono, right + extremes[::-1])) if stereo else mono
                code, body = sounds.Sound(samples, rate, bits=bits, stereo=stereo).define(9)
                self.assertEqual(code, 14)
                fields = read_define_sound(body)
                self.assertEqual((fields["id"], fields["format"], fields["rate"], fields["bits"], fields["stereo"]),
                                 (9, "PCM", rate, bits, stereo))
                self.assertEqual(fields["count"], len(mono))
                channels = decode_pcm(fields["data"], bits, stereo)
                expected = [mono, right + extremes[::-1]] if stereo else [mono]
                if bits == 8:
                    expected = [[(v >> 8) << 8 for v in channel] for channel in expected]
                self.assertIsNone(first_difference(channels, expected))

    def test_adpcm_decodes_back_to_the_tone(self):
        # The largest root-mean-square error allowed for a tone at half of
        # full scale, by bits per code.
        limits = {2: 1000, 3: 500, 4: 250, 5: 120}
        samples = sounds.tone(880, 300, rate=44100, amplitude=0.5, fade_ms=2)
        for bits, limit in limits.items():
            with self.subTest(bits=bits):
                code, body = sounds.Sound(samples, 44100, format=sounds.Format.ADPCM, code_bits=bits).define(3)
                fields = read_define_sound(body)
                self.assertEqual((fields["format"], fields["rate"], fields["bits"], fields["stereo"], fields["count"]),
                                 ("ADPCM", 44100, 16, False, len(samples)))
                (decoded,), code_bits = decode_adpcm(fields["data"], False, fields["count"])
                self.assertEqual(code_bits, bits)
                error = difference_rms(decoded, samples)
                self.assertLess(error, limit)
                # The data ends with the last packet: 13,230 samples are four
                # packets, each a header of 22 bits and a code per further sample.
                self.assertEqual(len(fields["data"]), (2 + 4 * 22 + (len(samples) - 4) * bits + 7) // 8)
                # The tone is there: its level and its frequency.
                self.assertAlmostEqual(rms(decoded), rms(samples), delta=limit)
                self.assertAlmostEqual(zero_crossings(decoded), zero_crossings(samples), delta=10 if bits > 2 else 60)

    def test_adpcm_check_tells_a_wrong_index_table(self):
        # Decoding the same data with the index changes off by one place
        # gives an error far above the limit the test above allows: so the
        # check sees an encoder whose tables are off.
        samples = sounds.tone(880, 300, rate=44100, amplitude=0.5, fade_ms=2)
        data = sounds.Sound(samples, 44100, format=sounds.Format.ADPCM, code_bits=4).data
        shifted = dict(INDEX_CHANGES)
        shifted[4] = INDEX_CHANGES[4][1:] + INDEX_CHANGES[4][:1]
        (decoded,), _ = decode_adpcm(data, False, len(samples), index_changes=shifted)
        self.assertGreater(difference_rms(decoded, samples), 10 * 250)

    def test_adpcm_stereo_keeps_its_channels_apart(self):
        left = sounds.tone(880, 200, rate=22050, amplitude=0.5)
        right = sounds.tone(330, 200, rate=22050, amplitude=0.25)
        code, body = sounds.Sound(list(zip(left, right)), 22050, format=sounds.Format.ADPCM, stereo=True,
                                  code_bits=5).define(4)
        fields = read_define_sound(body)
        self.assertEqual((fields["stereo"], fields["rate"], fields["count"]), (True, 22050, len(left)))
        (decoded_left, decoded_right), _ = decode_adpcm(fields["data"], True, fields["count"])
        self.assertLess(difference_rms(decoded_left, left), 250)
        self.assertLess(difference_rms(decoded_right, right), 250)
        self.assertAlmostEqual(zero_crossings(decoded_right), zero_crossings(right), delta=4)

    def test_adpcm_follows_jumps_and_full_scale(self):
        # Silence, a jump to near full scale, full-scale swings, silence:
        # the coder's steps grow and shrink and it never wraps around.
        samples = [0] * 500 + [30000] * 500 + [32767, -32768] * 250 + [0] * 3000
        for bits in (2, 3, 4, 5):
            with self.subTest(bits=bits):
                data = sounds.Sound(samples, 11025, format=sounds.Format.ADPCM, code_bits=bits).data
                (decoded,), _ = decode_adpcm(data, False, len(samples))
                # Silence moves by the smallest step's least change.
                self.assertLessEqual(max(abs(v) for v in decoded[:500]), IMA_STEPS[0] >> (bits - 1))
                self.assertLess(max(abs(v - 30000) for v in decoded[700:1000]), 1500)
                self.assertLess(max(abs(v) for v in decoded[-1000:]), 50)
                # The swings reach both ends, held at full scale.
                swings = decoded[1000:1500]
                self.assertEqual(max(swings), 32767)
                self.assertLess(min(swings), -16000)
                self.assertLess(difference_rms(swings, samples[1000:1500]), 20000)

    def test_adpcm_packets_start_with_the_sample_itself(self):
        # Every 4096th sample is stored whole at the head of its packet.
        samples = sounds.tone(1000, 250, rate=44100, amplitude=0.7)
        data = sounds.Sound(samples, 44100, format=sounds.Format.ADPCM, code_bits=3).data
        (decoded,), _ = decode_adpcm(data, False, len(samples))
        for start in range(0, len(samples), 4096):
            self.assertEqual(decoded[start], samples[start])

    def test_empty_sound(self):
        for format in sounds.Format:
            fields = read_define_sound(sounds.Sound([], 11025, format=format).define(2)[1])
            self.assertEqual((fields["count"], fields["data"]), (0, b""))

    def test_start_sound_infos(self):
        cases = [
            (dict(), {}),
            (dict(stop=True), {"stop": True}),
            (dict(no_multiple=True, loops=3), {"no_multiple": True, "loops": 3}),
            (dict(loops=0), {"loops": 0}),
            (dict(in_point=44100, out_point=88200), {"in_point": 44100, "out_point": 88200}),
            (dict(envelope=[(0, 0, 32768), (22050, 32768, 0)], loops=2),
             {"envelope": [(0, 0, 32768), (22050, 32768, 0)], "loops": 2}),
        ]
        for keywords, expected in cases:
            with self.subTest(keywords=keywords):
                code, body = sounds.start_sound(7, **keywords)
                self.assertEqual(code, 15)
                self.assertEqual(struct.unpack_from("<H", body), (7,))
                info, end = read_sound_info(body, 2)
                self.assertEqual(end, len(body))
                wanted = {"reserved": 0, "stop": False, "no_multiple": False}
                wanted.update(expected)
                self.assertEqual(info, wanted)
        self.assertEqual(sounds.stop_sound(7), sounds.start_sound(7, stop=True))
        for bad in (dict(loops=70000), dict(envelope=[(0, 40000, 0)])):
            with self.subTest(bad=bad), self.assertRaises(ValueError):
                sounds.start_sound(1, **bad)

    def test_export_assets(self):
        code, body = sounds.export_assets({3: "tone", 12: "voice \u00e9"})
        self.assertEqual(code, 56)
        (count,) = struct.unpack_from("<H", body)
        offset = 2
        assets = []
        for _ in range(count):
            (character,) = struct.unpack_from("<H", body, offset)
            name, offset = read_string(body, offset + 2)
            assets.append((character, name))
        self.assertEqual((assets, offset), ([(3, "tone"), (12, "voice \u00e9")], len(body)))
        self.assertEqual(sounds.export_assets([(3, "tone")]), (56, b"\x01\x00\x03\x00tone\x00"))
        for bad in ("", "a\0b"):
            with self.subTest(bad=bad), self.assertRaises(ValueError):
                sounds.export_assets({1: bad})

    def test_movie_with_an_exported_sound_reads_back(self):
        movie = Movie(fps=24)
        ids = ui.CharacterIds()
        tone = ids.add(movie, sounds.Sound(sounds.tone(880, 50), 44100))
        movie.tag(*sounds.export_assets({tone: "tone"}))
        movie.tag(*sounds.start_sound(tone))
        movie.frame(Actions().stop())
        frames = read_movie(movie.bytes())["frames"]
        self.assertEqual([code for code, _ in frames[0]], [69, 9, 14, 56, 15, 12])
        self.assertEqual(read_define_sound(frames[0][2][1])["count"], 2205)


class StreamSoundTest(unittest.TestCase):
    def test_block_sizes(self):
        cases = [
            # (samples, rate, fps): blocks of rate / fps, the remainder spread.
            ((44100 * 22, 44100, 25), [1764] * 550),
            ((44100, 44100, 24), [1837, 1838] * 12),
            ((11025 * 2, 11025, 12), [918, 919, 919, 919] * 6),
            ((1000, 5512, 12), [459, 459, 82]),  # the last block holds what is left
            ((22050, 22050, 12.5), [1764] * 12 + [882]),
            ((0, 44100, 25), []),
        ]
        for (count, rate, fps), expected in cases:
            with self.subTest(rate=rate, fps=fps):
                sizes = sounds.block_sizes(count, rate, fps)
                self.assertEqual(sizes, expected)
                # Never a whole sample ahead of or behind the frames.
                total = 0
                for frame, size in enumerate(sizes[:-1], 1):
                    total += size
                    self.assertLess(abs(total - frame * rate / fps), 1)

    def test_pcm_stream_head_and_blocks(self):
        samples = sounds.tone(1000, 2000, rate=44100, amplitude=0.5)
        for bits, stereo in ((16, False), (8, False), (16, True)):
            with self.subTest(bits=bits, stereo=stereo):
                given = list(zip(samples, samples[::-1])) if stereo else samples
                stream = sounds.StreamSound(given, 44100, 25, bits=bits, stereo=stereo)
                code, body = stream.head()
                self.assertEqual(code, 45)
                head = read_stream_head(body)
                wanted = {"format": "PCM", "rate": 44100, "bits": bits, "stereo": stereo}
                self.assertEqual(head["stream"], wanted)
                self.assertEqual(head["playback"], dict(wanted, format=SOUND_FORMATS[0]))
                self.assertEqual((head["reserved"], head["per_block"], head["rest"]), (0, 1764, b""))
                self.assertEqual(len(stream), 50)
                channels = [[] for _ in range(2 if stereo else 1)]
                for code, block in stream.blocks():
                    self.assertEqual(code, 19)
                    decoded = decode_pcm(block, bits, stereo)
                    self.assertEqual(len(decoded[0]), 1764)
                    for channel, values in zip(channels, decoded):
                        channel.extend(values)
                expected = [samples, samples[::-1]] if stereo else [samples]
                if bits == 8:
                    expected = [[(v >> 8) << 8 for v in channel] for channel in expected]
                self.assertIsNone(first_difference(channels, expected))

    def test_adpcm_stream_blocks_are_records_of_their_own(self):
        samples = [0] * 44100
        burst = sounds.tone(1000, 50, rate=44100, amplitude=0.5, fade_ms=2)
        samples[22050:22050 + len(burst)] = burst
        stream = sounds.StreamSound(samples, 44100, 24, format=sounds.Format.ADPCM, code_bits=4)
        head = read_stream_head(stream.head()[1])
        self.assertEqual(head["stream"], {"format": "ADPCM", "rate": 44100, "bits": 16, "stereo": False})
        self.assertEqual((head["per_block"], head["rest"]), (1838, b""))
        self.assertEqual(len(stream), 24)
        decoded = []
        for size, (code, block) in zip(sounds.block_sizes(44100, 44100, 24), stream.blocks()):
            (values,), bits = decode_adpcm(block, False, size)
            self.assertEqual(bits, 4)
            decoded.extend(values)
        self.assertEqual(len(decoded), 44100)
        self.assertLess(difference_rms(decoded, samples), 300)
        self.assertIsNone(first_difference([decoded[:22050]], [[0] * 22050]))
        self.assertAlmostEqual(zero_crossings(decoded[22050:22050 + len(burst)]), 100, delta=4)

    def test_blocks_have_the_long_header_in_a_movie(self):
        stream = sounds.StreamSound([0] * 30, 5512, 12)
        movie = Movie(fps=12)
        movie.tag(*stream.head())
        movie.tag(*stream.block(0))
        movie.frame()
        data = movie.bytes()
        _, offset = read_rect(data, 8)
        self.assertEqual(long_headers(data[offset + 4:]), [19])
        frames = read_movie(data)["frames"]
        self.assertEqual([code for code, _ in frames[0]], [69, 9, 45, 19])
        self.assertEqual(frames[0][3][1], b"\0" * 60)


def recording_sound_class(calls, **properties):
    """A stand-in for ActionScript's Sound class whose objects note each
    call in `calls`, as (name, arguments...)."""
    def construct(*arguments):
        calls.append(("new Sound",) + arguments)
        sound = dict(properties)
        for name in ("attachSound", "start", "stop"):
            sound[name] = (lambda name: lambda *a: calls.append((name,) + a))(name)
        return sound
    return construct


class SoundScriptTest(unittest.TestCase):
    def test_sound_object_calls(self):
        calls = []
        sound_class = recording_sound_class(calls, position=125, duration=300)
        clip = {"name": "holder"}
        s = Script()
        s.set("voice", new("Sound", V("holder")))
        s.do(method(V("voice"), "attachSound", "tone"))
        s.set_member(V("voice"), "onSoundComplete", function([], Script().trace_value("complete " + get_timer())))
        s.do(method(V("voice"), "start", 0.5, 3))
        s.trace_value("at " + V("voice").get("position") + " of " + V("voice").get("duration") + " " + get_timer())
        s.do(method(V("voice"), "stop"))
        s.set("plain", new("Sound"))
        interpreter = Interpreter({"Sound": sound_class, "holder": clip}, timer=1234)
        interpreter.run(s.bytes())
        self.assertEqual(calls, [("new Sound", clip), ("attachSound", "tone"), ("start", 0.5, 3), ("stop",),
                                 ("new Sound",)])
        self.assertEqual(interpreter.traces, ["at 125 of 300 1234"])
        handler = interpreter.variables["voice"]["onSoundComplete"]
        self.assertEqual(handler["params"], [])
        interpreter.run(handler["code"])
        self.assertEqual(interpreter.traces[-1], "complete 1234")


# -- the test movies with sound ---------------------------------------------

# What new Date().getTime() answers in these tests.
WALL_CLOCK = 1798880000123


def wall_clock_date():
    """A stand-in for ActionScript's Date class at WALL_CLOCK."""
    return {"getTime": lambda: WALL_CLOCK}


def frame_traces(frame, variables=None, timer=0, log=None):
    """What the frame's DoAction traces, and whether it stops. With `log`,
    the traces go there, after what else was noted in it."""
    interpreter = Interpreter(dict(variables or {}, Date=wall_clock_date), timer=timer)
    if log is not None:
        interpreter.traces = log
    for code, body in frame:
        if code == 12:
            interpreter.run(body)
    return interpreter.traces, interpreter.stopped


class SoundMovieTest(unittest.TestCase):
    """The sound movies hold what their descriptions say, frame by frame,
    which is what the tests that play them time against."""

    def test_onset_movies(self):
        for name, format in (("sound-onset", "PCM"), ("sound-onset-adpcm", "ADPCM")):
            with self.subTest(name=name):
                movie = read_movie(testmovies.build(name))
                self.assertEqual((movie["version"], movie["fps"], movie["frame_count"]), (8, 24, 265))
                frames = movie["frames"]
                self.assertEqual(len(frames), 265)
                tone = read_define_sound(dict(frames[0])[14])
                self.assertEqual((tone["format"], tone["rate"], tone["bits"], tone["stereo"], tone["count"]),
                                 (format, 44100, 16, False, 13230))
                exported = dict(frames[0])[56]
                self.assertEqual(exported, struct.pack("<HH", 1, tone["id"]) + b"tone\0")
                if format == "PCM":
                    (samples,) = decode_pcm(tone["data"], 16, False)
                else:
                    (samples,), bits = decode_adpcm(tone["data"], False, tone["count"])
                    self.assertEqual(bits, 4)
                self.assertAlmostEqual(zero_crossings(samples), 528, delta=3)
                self.assertAlmostEqual(max(samples), 16384, delta=300)
                seen = []
                for number, frame in enumerate(frames, 1):
                    # The Sound calls and the traces, in the order they came.
                    log = []
                    _, stopped = frame_traces(frame, {"Sound": recording_sound_class(log)}, timer=4321, log=log)
                    codes = [code for code, _ in frame]
                    started = [body for code, body in frame if code == 15]
                    if started:
                        # One plain StartSound of the tone, before the actions.
                        self.assertEqual(started, [struct.pack("<HB", tone["id"], 0)])
                        self.assertLess(codes.index(15), codes.index(12))
                        seen.append((number, "tag", log))
                    elif log and isinstance(log[0], tuple):
                        self.assertEqual(log[:3], [("new Sound",), ("attachSound", "tone"), ("start",)])
                        seen.append((number, "attach", log[3:]))
                    elif log:
                        seen.append((number, "", log))
                    self.assertEqual(stopped, number == 265)
                expected = [(25 + 24 * (k - 1), how, ["sound %d start %s 4321 %d" % (k, how, WALL_CLOCK)])
                            for k, how in zip(range(1, 11), ["tag", "attach"] * 5)]
                self.assertEqual(seen, expected + [(265, "", ["sound done"])])

    def test_stream_movies(self):
        for name, format in (("sound-stream", "PCM"), ("sound-stream-adpcm", "ADPCM")):
            with self.subTest(name=name):
                movie = read_movie(testmovies.build(name))
                self.assertEqual((movie["version"], movie["fps"], movie["frame_count"]), (8, 25, 551))
                frames = movie["frames"]
                head = read_stream_head(dict(frames[0])[45])
                self.assertEqual(head["stream"], {"format": format, "rate": 44100, "bits": 16, "stereo": False})
                self.assertEqual(head["per_block"], 1764)
                bursts = []
                traced = []
                for number, frame in enumerate(frames, 1):
                    blocks = [body for code, body in frame if code == 19]
                    self.assertEqual(len(blocks), 0 if number == 551 else 1)
                    traces, stopped = frame_traces(frame, timer=99)
                    self.assertEqual(stopped, number == 551)
                    if traces:
                        traced.append((number, traces))
                    if not blocks:
                        continue
                    if format == "PCM":
                        (samples,) = decode_pcm(blocks[0], 16, False)
                    else:
                        (samples,), _ = decode_adpcm(blocks[0], False, 1764)
                    self.assertEqual(len(samples), 1764)
                    loud = [i for i, v in enumerate(samples) if abs(v) > 1000]
                    if loud:
                        bursts.append((number, loud[0], loud[-1]))
                # Burst K starts within the first millisecond (44 samples) of
                # frame 1 + 25 K and lasts 50 ms: all of that frame (40 ms),
                # then the first 441 samples of the next.
                expected = []
                for k in range(1, 22):
                    expected.append((1 + 25 * k, "start"))
                    expected.append((2 + 25 * k, "end"))
                self.assertEqual([(number, "start" if first < 44 and last > 1720 else "end" if first < 44 and last < 441
                                   else (first, last)) for number, first, last in bursts], expected)
                self.assertEqual(traced, [(1, ["stream start 99 %d" % WALL_CLOCK])] +
                                 [(1 + 25 * k, ["stream second %d 99 %d" % (k, WALL_CLOCK)]) for k in range(1, 22)] +
                                 [(551, ["stream done"])])

    def test_loop_movie(self):
        movie = read_movie(testmovies.build("sound-loop"))
        self.assertEqual((movie["version"], movie["fps"], movie["frame_count"]), (8, 25, 25))
        frames = movie["frames"]
        self.assertEqual(len(frames), 25)
        first = dict(frames[0])
        tone = read_define_sound(first[14])
        self.assertEqual((tone["format"], tone["rate"], tone["bits"], tone["count"]), ("PCM", 44100, 16, 8820))
        (samples,) = decode_pcm(tone["data"], 16, False)
        self.assertAlmostEqual(zero_crossings(samples), 352, delta=3)
        self.assertEqual(first[15], struct.pack("<HB", tone["id"], 0))
        codes = [code for code, _ in frames[0]]
        self.assertLess(codes.index(15), codes.index(12))
        self.assertTrue(all(frame == [] for frame in frames[1:]))
        # Each pass of frame 1 counts on from the last, on the root.
        root = {}
        interpreter = Interpreter({"_root": root, "Date": wall_clock_date}, timer=7)
        for _ in range(3):
            interpreter.run(first[12])
        self.assertEqual(interpreter.traces, ["tone %d 7 %d" % (k, WALL_CLOCK) for k in (1, 2, 3)])
        self.assertEqual(root, {"toneCount": 3})
        self.assertFalse(interpreter.stopped)


if __name__ == "__main__":
    unittest.main()
