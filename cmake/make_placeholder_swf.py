#!/usr/bin/env python3
"""Writes the placeholder main movie: an uncompressed SWF ("FWS") of one
black 1024 x 768 frame with nothing on it, until the course's own main movie
takes its place in the bundle.

Usage: make_placeholder_swf.py OUTPUT
"""

import struct
import sys

VERSION = 8
WIDTH_PX, HEIGHT_PX = 1024, 768
TWIPS_PER_PIXEL = 20
FRAME_RATE = 24


def rect(xmin, xmax, ymin, ymax):
    """A SWF RECT: a 5-bit field width, then four signed fields of it."""
    values = (xmin, xmax, ymin, ymax)
    nbits = max(max(abs(v) for v in values).bit_length() + 1, 1)
    bits = format(nbits, "05b") + "".join(format(v & ((1 << nbits) - 1), "0%db" % nbits) for v in values)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def tag(code, body=b""):
    """A tag with the short header (bodies under 63 bytes)."""
    assert len(body) < 0x3F
    return struct.pack("<H", (code << 6) | len(body)) + body


def placeholder_movie():
    tags = b"".join([
        tag(69, struct.pack("<I", 0)),  # FileAttributes: ActionScript 1/2, local playback
        tag(9, bytes([0, 0, 0])),  # SetBackgroundColor: black
        tag(1),  # ShowFrame
        tag(0),  # End
    ])
    header_rest = rect(0, WIDTH_PX * TWIPS_PER_PIXEL, 0, HEIGHT_PX * TWIPS_PER_PIXEL) \
        + struct.pack("<HH", FRAME_RATE << 8, 1)
    length = 8 + len(header_rest) + len(tags)
    return b"FWS" + bytes([VERSION]) + struct.pack("<I", length) + header_rest + tags


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as output:
        output.write(placeholder_movie())


if __name__ == "__main__":
    main()
