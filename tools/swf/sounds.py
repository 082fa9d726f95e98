"""Sounds in SWF movies: event sounds (DefineSound, played by StartSound or
by ActionScript once exported by name with ExportAssets) and stream sounds
(SoundStreamHead2, then one SoundStreamBlock in each frame), as
uncompressed little-endian PCM or as the format's own ADPCM.

    from swf import sounds, ui

    samples = sounds.tone(880, 300, rate=44100, amplitude=0.5, fade_ms=2)
    beep = ids.add(movie, sounds.Sound(samples, 44100))
    movie.tag(*sounds.export_assets({beep: "beep"}))   # new Sound().attachSound("beep")
    movie.tag(*sounds.start_sound(beep))               # plays it in this frame
    movie.frame(...)

    stream = sounds.StreamSound(samples, 44100, fps=movie.fps, format=sounds.Format.ADPCM)
    movie.tag(*stream.head())
    for index in range(len(stream)):
        movie.tag(*stream.block(index))
        movie.frame(...)

Samples are 16-bit signed integers (-32768..32767) at one of the rates
5512, 11025, 22050 and 44100 per second: for a mono sound a sequence of
numbers, for a stereo sound a sequence of (left, right) pairs. They are
stored as given (16-bit PCM), cut to their top 8 bits (8-bit PCM), or
ADPCM-coded with 2 to 5 bits a sample. Standard library only.
"""

import array
import bisect
import enum
import fractions
import math
import struct
import sys

__all__ = [
    "ADPCM_INDEX_TABLES",
    "ADPCM_PACKET_SAMPLES",
    "ADPCM_STEPS",
    "Format",
    "RATES",
    "Sound",
    "StreamSound",
    "TAG_DEFINE_SOUND",
    "TAG_EXPORT_ASSETS",
    "TAG_SOUND_STREAM_BLOCK",
    "TAG_SOUND_STREAM_HEAD2",
    "TAG_START_SOUND",
    "adpcm_bytes",
    "block_sizes",
    "export_assets",
    "pcm_bytes",
    "silence",
    "sound_info",
    "start_sound",
    "stop_sound",
    "tone",
]

TAG_DEFINE_SOUND = 14
TAG_START_SOUND = 15
TAG_SOUND_STREAM_BLOCK = 19
TAG_SOUND_STREAM_HEAD2 = 45
TAG_EXPORT_ASSETS = 56


class Format(enum.IntEnum):
    """How a sound's samples are stored (the format's codes)."""
    ADPCM = 1
    PCM = 3  # uncompressed, little-endian


# The sampling rates a sound can have, with their 2-bit codes. The lowest
# is 5512.5 per second, which players count as 5512.
RATES = {5512: 0, 11025: 1, 22050: 2, 44100: 3}

# ADPCM: each packet holds this many samples of each channel (the last
# packet fewer): the first stored whole, then one code per sample.
ADPCM_PACKET_SAMPLES = 4096

# The step sizes that an ADPCM code's magnitude scales, by step index.
ADPCM_STEPS = (
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66,
    73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449,
    494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272,
    2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493,
    10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
)

# How a code's magnitude moves the step index, by bits per code (2 to 5).
ADPCM_INDEX_TABLES = {
    2: (-1, 2),
    3: (-1, -1, 2, 4),
    4: (-1, -1, -1, -1, 2, 4, 6, 8),
    5: (-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16),
}

# The highest step index a packet's header can give (6 bits).
_HEADER_INDEX_MAX = 63

_SAMPLE_MIN = -32768
_SAMPLE_MAX = 32767


# -- samples -----------------------------------------------------------------

def _sample_count(duration_ms, rate):
    return int(round(duration_ms * rate / 1000.0))


def silence(duration_ms, rate=44100):
    """`duration_ms` milliseconds of silence (a list of zeros)."""
    return [0] * _sample_count(duration_ms, rate)


def tone(frequency, duration_ms, rate=44100, amplitude=0.5, fade_ms=0.0):
    """A sine tone of `frequency` Hz lasting `duration_ms` milliseconds
    (rounded to whole samples), its peak `amplitude` times full scale
    (32767), starting at phase 0. With `fade_ms`, the first and the last
    `fade_ms` milliseconds rise from and fall to silence along a half cosine,
    so that the tone starts and ends without a click."""
    if not 0 <= amplitude <= 1:
        raise ValueError("amplitude must lie in 0..1: %r" % amplitude)
    count = _sample_count(duration_ms, rate)
    fade = min(_sample_count(fade_ms, rate), count // 2)
    peak = amplitude * _SAMPLE_MAX
    out = []
    for index in range(count):
        gain = 1.0
        edge = min(index, count - 1 - index)
        if edge < fade:
            gain = 0.5 - 0.5 * math.cos(math.pi * (edge + 0.5) / fade)
        out.append(int(round(peak * gain * math.sin(2 * math.pi * frequency * index / rate))))
    return out


def _channels(samples, stereo):
    """The samples as one list per channel, checked."""
    if stereo:
        channels = ([], [])
        for pair in samples:
            left, right = pair
            channels[0].append(int(left))
            channels[1].append(int(right))
    else:
        channels = ([int(value) for value in samples],)
    for channel in channels:
        if channel and not (_SAMPLE_MIN <= min(channel) and max(channel) <= _SAMPLE_MAX):
            raise ValueError("samples must lie in -32768..32767")
    return channels


def _check_rate(rate):
    if rate not in RATES:
        raise ValueError("rate must be one of %s: %r" % (", ".join(map(str, sorted(RATES))), rate))


# -- coding ------------------------------------------------------------------

def _pcm(channels, bits):
    """Interleaved PCM bytes of channel lists."""
    count = len(channels[0])
    if bits == 16:
        values = array.array("h", bytes(2 * count * len(channels)))
        for number, channel in enumerate(channels):
            values[number::len(channels)] = array.array("h", channel)
        if sys.byteorder != "little":
            values.byteswap()
        return values.tobytes()
    if bits == 8:
        # Eight-bit samples are unsigned, silence at 128.
        out = bytearray(count * len(channels))
        for number, channel in enumerate(channels):
            out[number::len(channels)] = bytes((value + 32768) >> 8 for value in channel)
        return bytes(out)
    raise ValueError("PCM samples have 8 or 16 bits: %r" % bits)


def pcm_bytes(samples, bits=16, stereo=False):
    """Uncompressed little-endian sample data: 16-bit signed samples as
    given, or 8-bit unsigned ones (the top 8 bits, offset by 128); a stereo
    sound's channels interleaved, left first."""
    return _pcm(_channels(samples, stereo), bits)


# The amount a code of each magnitude adds to or takes from the sample, by
# bits per code and step index: the step times (magnitude + 1/2) / 2^(bits-2),
# computed as the players do, one halved step per bit of the magnitude.
def _delta_table(bits):
    table = []
    for step in ADPCM_STEPS:
        row = []
        for magnitude in range(1 << (bits - 1)):
            delta = step >> (bits - 1)
            for bit in range(bits - 1):
                if magnitude & (1 << bit):
                    delta += step >> (bits - 2 - bit)
            row.append(delta)
        table.append(row)
    return table


_DELTAS = {bits: _delta_table(bits) for bits in ADPCM_INDEX_TABLES}


class _AdpcmChannel:
    """One channel's coder state: the sample the player has decoded so far
    and its step index. The coder follows the decoder exactly, so errors do
    not add up."""

    def __init__(self, bits):
        self.bits = bits
        self.deltas = _DELTAS[bits]
        self.moves = ADPCM_INDEX_TABLES[bits]
        self.sign = 1 << (bits - 1)
        self.sample = 0
        self.index = None

    def start_packet(self, sample, following):
        """Starts a packet at `sample`; on the first packet the step index
        is chosen from the difference to the `following` sample, on later
        ones it carries on. A packet's header holds indexes up to 63 only."""
        if self.index is None:
            difference = abs(following - sample) if following is not None else 0
            self.index = 0
            while self.index < _HEADER_INDEX_MAX and ADPCM_STEPS[self.index] < difference:
                self.index += 1
        self.index = min(self.index, _HEADER_INDEX_MAX)
        self.sample = sample
        return self.sample, self.index

    def code(self, target):
        """The code whose decoded sample comes nearest to `target`."""
        difference = target - self.sample
        negative = difference < 0
        distance = -difference if negative else difference
        row = self.deltas[self.index]
        magnitude = bisect.bisect_left(row, distance)
        if magnitude == len(row):
            magnitude -= 1
        elif magnitude and distance - row[magnitude - 1] <= row[magnitude] - distance:
            magnitude -= 1
        delta = row[magnitude]
        if negative:
            self.sample = max(self.sample - delta, _SAMPLE_MIN)
        else:
            self.sample = min(self.sample + delta, _SAMPLE_MAX)
        index = self.index + self.moves[magnitude]
        self.index = 0 if index < 0 else len(ADPCM_STEPS) - 1 if index >= len(ADPCM_STEPS) else index
        return (self.sign if negative else 0) | magnitude


class _AdpcmCoder:
    """ADPCM sound data of samples handed to it in pieces: each piece makes
    one record of its own (a DefineSound's data, or one stream block), and
    the step index carries on from one piece to the next."""

    def __init__(self, bits, channel_count):
        if bits not in ADPCM_INDEX_TABLES:
            raise ValueError("ADPCM codes have 2 to 5 bits: %r" % bits)
        self.bits = bits
        self.states = [_AdpcmChannel(bits) for _ in range(channel_count)]

    def encode(self, channels):
        bits = self.bits
        out = bytearray()
        accumulator = bits - 2
        count = 2
        count_samples = len(channels[0])
        for start in range(0, count_samples, ADPCM_PACKET_SAMPLES):
            end = min(start + ADPCM_PACKET_SAMPLES, count_samples)
            for state, channel in zip(self.states, channels):
                sample, index = state.start_packet(channel[start], channel[start + 1] if start + 1 < end else None)
                accumulator = (accumulator << 22) | ((sample & 0xFFFF) << 6) | index
                count += 22
                while count >= 8:
                    count -= 8
                    out.append((accumulator >> count) & 0xFF)
                accumulator &= (1 << count) - 1
            for position in range(start + 1, end):
                for state, channel in zip(self.states, channels):
                    accumulator = (accumulator << bits) | state.code(channel[position])
                    count += bits
                if count >= 8:
                    while count >= 8:
                        count -= 8
                        out.append((accumulator >> count) & 0xFF)
                    accumulator &= (1 << count) - 1
        if count:
            out.append((accumulator << (8 - count)) & 0xFF)
        return bytes(out)


def adpcm_bytes(samples, bits=4, stereo=False):
    """ADPCM sound data: the code size (2 bits), then packets of 4096
    samples (the last one shorter) that each start with the first sample
    whole (16 bits) and a step index (6 bits) per channel, followed by one
    code of `bits` bits per sample and channel (channels interleaved);
    padded with zero bits to a whole byte at the end."""
    channels = _channels(samples, stereo)
    return _AdpcmCoder(bits, len(channels)).encode(channels)


# -- event sounds --------------------------------------------------------------

def _format_byte(format, rate, bits, stereo):
    _check_rate(rate)
    format = Format(format)
    sixteen = bits == 16 if format == Format.PCM else True
    return (format << 4) | (RATES[rate] << 2) | (0x02 if sixteen else 0) | (0x01 if stereo else 0)


class Sound:
    """An event sound (DefineSound): `samples` at `rate` per second, stored
    as `format`: Format.PCM with `bits` 8 or 16 per sample, or Format.ADPCM
    with `code_bits` 2 to 5 per sample (players decode it to 16 bits)."""

    def __init__(self, samples, rate, format=Format.PCM, bits=16, stereo=False, code_bits=4):
        _check_rate(rate)
        self.rate = rate
        self.format = Format(format)
        self.stereo = bool(stereo)
        self.bits = bits
        channels = _channels(samples, stereo)
        self.sample_count = len(channels[0])
        if self.format == Format.PCM:
            self.data = _pcm(channels, bits)
        else:
            self.data = _AdpcmCoder(code_bits, len(channels)).encode(channels) if self.sample_count else b""

    @property
    def duration_ms(self):
        """How long the sound plays, in milliseconds."""
        return self.sample_count * 1000.0 / self.rate

    def define(self, character_id):
        """(tag code, body) of the DefineSound tag. The sample count counts
        a stereo sound's pairs once."""
        head = struct.pack("<HBI", character_id, _format_byte(self.format, self.rate, self.bits, self.stereo),
                           self.sample_count)
        return TAG_DEFINE_SOUND, head + self.data


def sound_info(stop=False, no_multiple=False, loops=None, in_point=None, out_point=None, envelope=None):
    """A SOUNDINFO record: how a StartSound plays its sound.

    stop: stops the sound's instances instead of starting one;
    no_multiple: does not start it while it already plays;
    loops: how many times it plays (1 plays it once);
    in_point / out_point: where it starts and ends, in samples at 44,100 a
    second whatever the sound's own rate;
    envelope: (position in samples at 44,100 a second, left level, right
    level) points, levels 0..32768 (32768 leaves the sound as it is)."""
    flags = ((0x20 if stop else 0) | (0x10 if no_multiple else 0) | (0x08 if envelope is not None else 0)
             | (0x04 if loops is not None else 0) | (0x02 if out_point is not None else 0)
             | (0x01 if in_point is not None else 0))
    body = bytearray([flags])
    if in_point is not None:
        body += struct.pack("<I", in_point)
    if out_point is not None:
        body += struct.pack("<I", out_point)
    if loops is not None:
        if not 0 <= loops <= 0xFFFF:
            raise ValueError("loops must lie in 0..65535: %r" % loops)
        body += struct.pack("<H", loops)
    if envelope is not None:
        points = list(envelope)
        if len(points) > 255:
            raise ValueError("an envelope holds at most 255 points")
        body.append(len(points))
        for position, left, right in points:
            if not (0 <= left <= 32768 and 0 <= right <= 32768):
                raise ValueError("envelope levels must lie in 0..32768")
            body += struct.pack("<IHH", position, left, right)
    return bytes(body)


def start_sound(sound_id, **info):
    """A StartSound tag (code, body): plays the event sound `sound_id` when
    the frame runs; keywords as sound_info() takes them."""
    return TAG_START_SOUND, struct.pack("<H", sound_id) + sound_info(**info)


def stop_sound(sound_id):
    """A StartSound tag (code, body) that stops every instance of the event
    sound `sound_id`."""
    return start_sound(sound_id, stop=True)


def export_assets(assets):
    """An ExportAssets tag (code, body) giving characters names, such as the
    name that ActionScript's Sound.attachSound(name) finds a sound by.
    `assets`: {character id: name} or (character id, name) pairs."""
    items = list(assets.items()) if isinstance(assets, dict) else list(assets)
    body = bytearray(struct.pack("<H", len(items)))
    for character_id, name in items:
        encoded = name.encode("utf-8")
        if not encoded or b"\0" in encoded:
            raise ValueError("an export name must be a non-empty text without zeros: %r" % name)
        body += struct.pack("<H", character_id) + encoded + b"\0"
    return TAG_EXPORT_ASSETS, bytes(body)


# -- stream sounds ---------------------------------------------------------------

def _exact_fps(fps):
    """The frame rate as the movie's header stores it (8.8 fixed point)."""
    return fractions.Fraction(int(round(fps * 256)), 256)


def block_sizes(sample_count, rate, fps):
    """The number of samples in each frame's block of a stream of
    `sample_count` samples: frame k (from 0) holds the samples from
    floor(k * rate / fps) up to floor((k + 1) * rate / fps), so that where
    rate / fps is not whole the blocks differ by one sample at most and the
    stream never runs ahead or behind the frames by a sample or more; the
    last block holds what is left."""
    per_frame = fractions.Fraction(rate) / _exact_fps(fps)
    sizes = []
    start = 0
    frame = 0
    while start < sample_count:
        frame += 1
        end = min(int(per_frame * frame), sample_count)
        sizes.append(end - start)
        start = end
    return sizes


class StreamSound:
    """A stream sound: `samples` at `rate` per second played with the frames
    of a timeline of `fps` frames a second, its samples split into one
    block per frame from the frame the stream starts in (block_sizes()).
    The player plays the stream while the timeline plays through those
    frames and ends it at the first frame without a block.

    Place head() in the first frame (or before it), then block(k) in the
    k-th frame from there (k from 0), each frame having its block: len() is
    the number of frames. ADPCM blocks are each a record of their own (the
    code size, a packet header), as players read them."""

    def __init__(self, samples, rate, fps, format=Format.PCM, bits=16, stereo=False, code_bits=4):
        _check_rate(rate)
        self.rate = rate
        self.fps = fps
        self.format = Format(format)
        self.stereo = bool(stereo)
        self.bits = bits
        channels = _channels(samples, stereo)
        self.sample_count = len(channels[0])
        self.samples_per_block = int(round(fractions.Fraction(rate) / _exact_fps(fps)))
        if not 0 < self.samples_per_block <= 0xFFFF:
            raise ValueError("%r samples a frame do not fit a stream's header" % self.samples_per_block)
        self.block_sizes = block_sizes(self.sample_count, rate, fps)
        coder = _AdpcmCoder(code_bits, len(channels)) if self.format == Format.ADPCM else None
        self._blocks = []
        start = 0
        for size in self.block_sizes:
            piece = [channel[start:start + size] for channel in channels]
            start += size
            self._blocks.append(coder.encode(piece) if coder else _pcm(piece, bits))

    def __len__(self):
        return len(self._blocks)

    def head(self):
        """(tag code, body) of the SoundStreamHead2 tag: the format to play
        it in (the stream's own), the stream's format, and the average number
        of samples in a block. Its latency field belongs to MP3 streams only
        and is left out."""
        stream = _format_byte(self.format, self.rate, self.bits, self.stereo)
        playback = stream & 0x0F
        return TAG_SOUND_STREAM_HEAD2, struct.pack("<BBH", playback, stream, self.samples_per_block)

    def block(self, index):
        """(tag code, body) of the SoundStreamBlock tag of the index-th frame."""
        return TAG_SOUND_STREAM_BLOCK, self._blocks[index]

    def blocks(self):
        """Every block's tag (code, body), frame by frame."""
        return [self.block(index) for index in range(len(self))]
