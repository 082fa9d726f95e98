"""Vector shapes for SWF movies: DefineShape3 tags (RGBA colours) built from
rectangles, rounded rectangles, ellipses and polygons.

    from swf.shapes import Shape

    button = Shape()
    button.rectangle(0, 0, 180, 56, fill="#3a6ea5", line=("#ffffff", 2), radius=10)
    movie.tag(*button.define(character_id))

Positions and sizes are in pixels (stored as twips, 1/20 pixel). Each call
adds one closed outline with its own fill and line; outlines of one shape
should not overlap (draw overlapping parts as shapes of their own, placed at
different depths), since players fill overlapping outlines of one shape by
their own rules. Standard library only.
"""

import math
import struct

from .records import BitWriter, matrix, rect, rgba, signed_bits_needed, twips, unsigned_bits_needed

__all__ = ["LinearGradient", "Shape", "TAG_DEFINE_SHAPE3"]

TAG_DEFINE_SHAPE3 = 32

_FILL_SOLID = 0x00
_FILL_LINEAR_GRADIENT = 0x10


class LinearGradient:
    """A fill that runs from one colour to another across a box, top to
    bottom (vertical=True) or left to right. `stops` are (ratio 0..255,
    colour) pairs; two colours make the plain case."""

    def __init__(self, top, bottom, vertical=True, stops=None):
        self.stops = tuple((int(ratio), rgba(colour)) for ratio, colour in (stops or ((0, top), (255, bottom))))
        if not 1 <= len(self.stops) <= 15:
            raise ValueError("a gradient holds 1 to 15 stops")
        self.vertical = vertical

    def _key(self):
        return ("linear", self.stops, self.vertical)


class Shape:
    """One shape character: closed outlines, each with a fill (a colour,
    a LinearGradient or None) and a line ((colour, width in pixels) or
    None)."""

    def __init__(self):
        self._fills = []          # (kind, payload) in style order
        self._lines = []          # (width in twips, rgba)
        self._outlines = []       # (fill index or 0, line index or 0, start, edges)
        self._bounds = None       # (xmin, xmax, ymin, ymax) in twips, line widths included

    # -- styles ----------------------------------------------------------

    def _fill_index(self, fill, box):
        if fill is None:
            return 0
        if isinstance(fill, LinearGradient):
            # A gradient is laid out in a 32768-twip square centred on the
            # origin; its matrix maps that square onto the outline's box.
            xmin, xmax, ymin, ymax = box
            width = max(xmax - xmin, 1) / 32768.0
            height = max(ymax - ymin, 1) / 32768.0
            if fill.vertical:
                # Turn the left-to-right gradient a quarter: its x runs down the
                # box (y' = x*h), its y across it (x' = y*w).
                style = ("linear", fill.stops,
                         matrix(x=(xmin + xmax) / 40.0, y=(ymin + ymax) / 40.0,
                                scale_x=0.0, scale_y=0.0, rotate_skew0=height, rotate_skew1=width))
            else:
                style = ("linear", fill.stops,
                         matrix(x=(xmin + xmax) / 40.0, y=(ymin + ymax) / 40.0, scale_x=width, scale_y=height))
        else:
            style = ("solid", rgba(fill))
        if style not in self._fills:
            self._fills.append(style)
        return self._fills.index(style) + 1

    def _line_index(self, line):
        if line is None:
            return 0
        colour, width = line
        style = (max(0, twips(width)), rgba(colour))
        if style[0] > 0xFFFF:
            raise ValueError("line too wide: %r" % (line,))
        if style not in self._lines:
            self._lines.append(style)
        return self._lines.index(style) + 1

    # -- outlines --------------------------------------------------------

    def _add(self, points, fill, line):
        """An outline from ("move", x, y) followed by ("line", x, y) and
        ("curve", cx, cy, x, y) items, in twips, closed back to its start."""
        _, sx, sy = points[0]
        xs = [sx] + [p[-2] for p in points[1:]] + [p[1] for p in points[1:] if p[0] == "curve"]
        ys = [sy] + [p[-1] for p in points[1:]] + [p[2] for p in points[1:] if p[0] == "curve"]
        box = (min(xs), max(xs), min(ys), max(ys))
        fill_index = self._fill_index(fill, box)
        line_index = self._line_index(line)
        if not fill_index and not line_index:
            raise ValueError("an outline needs a fill or a line")
        edges = []
        x, y = sx, sy
        for item in points[1:]:
            if item[0] == "line":
                _, tx, ty = item
                if (tx, ty) != (x, y):
                    edges.append(("line", tx - x, ty - y))
                x, y = tx, ty
            else:
                _, cx, cy, tx, ty = item
                edges.append(("curve", cx - x, cy - y, tx - cx, ty - cy))
                x, y = tx, ty
        if (x, y) != (sx, sy):
            edges.append(("line", sx - x, sy - y))
        self._outlines.append((fill_index, line_index, (sx, sy), edges))
        half = self._lines[line_index - 1][0] // 2 + 1 if line_index else 0
        grown = (box[0] - half, box[1] + half, box[2] - half, box[3] + half)
        if self._bounds is None:
            self._bounds = grown
        else:
            self._bounds = (min(self._bounds[0], grown[0]), max(self._bounds[1], grown[1]),
                            min(self._bounds[2], grown[2]), max(self._bounds[3], grown[3]))
        return self

    def polygon(self, points, fill=None, line=None):
        """A closed polygon through (x, y) pixel points."""
        points = [(twips(x), twips(y)) for x, y in points]
        if len(points) < 2:
            raise ValueError("a polygon needs at least two points")
        items = [("move",) + points[0]] + [("line",) + p for p in points[1:]]
        return self._add(items, fill, line)

    def rectangle(self, x, y, width, height, fill=None, line=None, radius=0):
        """A rectangle with its top-left corner at (x, y); `radius` rounds its
        corners."""
        if width <= 0 or height <= 0:
            raise ValueError("a rectangle needs a positive size")
        radius = max(0.0, min(radius, width / 2.0, height / 2.0))
        x0, y0, x1, y1 = twips(x), twips(y), twips(x + width), twips(y + height)
        if not radius:
            return self._add([("move", x0, y0), ("line", x1, y0), ("line", x1, y1), ("line", x0, y1)], fill, line)
        r = twips(radius)
        items = [
            ("move", x0 + r, y0),
            ("line", x1 - r, y0), ("curve", x1, y0, x1, y0 + r),
            ("line", x1, y1 - r), ("curve", x1, y1, x1 - r, y1),
            ("line", x0 + r, y1), ("curve", x0, y1, x0, y1 - r),
            ("line", x0, y0 + r), ("curve", x0, y0, x0 + r, y0),
        ]
        return self._add(items, fill, line)

    def ellipse(self, cx, cy, rx, ry, fill=None, line=None):
        """An ellipse around (cx, cy), made of eight quadratic curves."""
        if rx <= 0 or ry <= 0:
            raise ValueError("an ellipse needs positive radii")
        steps = 8
        # The control point of a quadratic arc of angle a lies at r / cos(a/2).
        reach = 1.0 / math.cos(math.pi / steps)
        items = [("move", twips(cx + rx), twips(cy))]
        for step in range(1, steps + 1):
            middle = (step - 0.5) * 2 * math.pi / steps
            end = step * 2 * math.pi / steps
            items.append(("curve",
                          twips(cx + rx * reach * math.cos(middle)), twips(cy + ry * reach * math.sin(middle)),
                          twips(cx + rx * math.cos(end)), twips(cy + ry * math.sin(end))))
        return self._add(items, fill, line)

    # -- the tag ---------------------------------------------------------

    @property
    def bounds(self):
        """(xmin, xmax, ymin, ymax) in twips, line widths included."""
        return self._bounds

    def _style_arrays(self):
        out = bytearray()
        out += _count(len(self._fills))
        for style in self._fills:
            if style[0] == "solid":
                out += bytes([_FILL_SOLID]) + bytes(style[1])
            else:
                _, stops, gradient_matrix = style
                out += bytes([_FILL_LINEAR_GRADIENT]) + gradient_matrix
                # Pad spread, linear RGB interpolation: both 0.
                out += bytes([len(stops)])
                for ratio, colour in stops:
                    out += bytes([ratio]) + bytes(colour)
        out += _count(len(self._lines))
        for width, colour in self._lines:
            out += struct.pack("<H", width) + bytes(colour)
        return bytes(out)

    def define(self, character_id):
        """(tag code, body) of the DefineShape3 tag for this shape."""
        if not self._outlines:
            raise ValueError("a shape needs at least one outline")
        fill_bits = unsigned_bits_needed(len(self._fills))
        line_bits = unsigned_bits_needed(len(self._lines))
        writer = BitWriter()
        writer.unsigned(fill_bits, 4).unsigned(line_bits, 4)
        for fill_index, line_index, (sx, sy), edges in self._outlines:
            # Style change: move to the start, then fill style 1 (the fill on
            # the right of the edges, for outlines drawn clockwise on
            # screen) and the line style; fill style 0 is cleared.
            writer.unsigned(0, 1)                     # not an edge
            writer.flag(False)                        # no new styles
            writer.flag(True)                         # line style
            writer.flag(True)                         # fill style 1
            writer.flag(True)                         # fill style 0
            writer.flag(True)                         # move to
            bits = signed_bits_needed(sx, sy)
            writer.unsigned(bits, 5).signed(sx, bits).signed(sy, bits)
            writer.unsigned(0, fill_bits)             # fill style 0: none
            writer.unsigned(fill_index, fill_bits)
            writer.unsigned(line_index, line_bits)
            for edge in edges:
                _write_edge(writer, edge)
        writer.unsigned(0, 6)                         # end of shape
        body = struct.pack("<H", character_id) + rect(*self._bounds) + self._style_arrays() + writer.bytes()
        return TAG_DEFINE_SHAPE3, body


def _count(n):
    """A style count: one byte, or 0xFF and two more for 255 and over."""
    if n < 0xFF:
        return bytes([n])
    if n > 0xFFFF:
        raise ValueError("too many styles")
    return b"\xff" + struct.pack("<H", n)


def _write_edge(writer, edge):
    writer.unsigned(1, 1)                             # an edge
    if edge[0] == "line":
        _, dx, dy = edge
        writer.unsigned(1, 1)                         # straight
        bits = max(2, signed_bits_needed(dx, dy))
        if bits - 2 > 15:
            raise ValueError("edge too long")
        writer.unsigned(bits - 2, 4)
        if dx and dy:
            writer.flag(True).signed(dx, bits).signed(dy, bits)
        elif dy:
            writer.flag(False).flag(True).signed(dy, bits)
        else:
            writer.flag(False).flag(False).signed(dx, bits)
    else:
        _, cdx, cdy, adx, ady = edge
        writer.unsigned(0, 1)                         # curved
        bits = max(2, signed_bits_needed(cdx, cdy, adx, ady))
        if bits - 2 > 15:
            raise ValueError("edge too long")
        writer.unsigned(bits - 2, 4)
        writer.signed(cdx, bits).signed(cdy, bits).signed(adx, bits).signed(ady, bits)
