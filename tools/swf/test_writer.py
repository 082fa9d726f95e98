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

from swf import records, ui  # noqa: E402
from swf.avm1 import UNDEFINED, Actions, Movie  # noqa: E402
from swf.script import Script, V, call, const, mbsubstring, method, not_, typeof  # noqa: E402
from swf.shapes import LinearGradient, Shape  # noqa: E402


# -- an independent reader --------------------------------------------------

class Bits:
    """Reads bit fields most significant bit first."""

    def __init__(self, data, offset=0):
        self.data = data
        self.position = offset * 8

    def unsigned(self, count):
        value = 0
        for _ in range(count):
            byte = self.data[self.position // 8]
            value = (value << 1) | ((byte >> (7 - self.position % 8)) & 1)
            self.position += 1
        return value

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


# -- an interpreter of the actions that scripts use -------------------------

class Interpreter:
    """Runs action bytes on a stack, with variables in one dictionary and
    traces collected; strings have the few methods scripts call."""

    def __init__(self, variables=None):
        self.variables = dict(variables or {})
        self.traces = []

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
            if op == 0x96:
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
                             "string" if isinstance(value, str) else "boolean" if isinstance(value, bool) else "number")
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


if __name__ == "__main__":
    unittest.main()
