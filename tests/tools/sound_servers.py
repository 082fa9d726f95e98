"""Private sound servers for the recording tests, and GStreamer's own reading
of a recorded file.

    with sound_servers.PulseAudio(folder) as server:      # or PipeWire(folder)
        env = server.client_environment()                 # for the application
        with server.tone(523):                            # a speaking microphone
            ...
        with server.record_monitor() as monitor:          # what the sink plays
            ...
        spans = monitor.sound_spans()                     # when each sound was heard
        server.stream_properties("sink-inputs")           # what the streams carry
        server.kill()                                     # the server dies
        server.restart()                                  # ... and comes back

Each server runs in a runtime folder of its own (XDG_RUNTIME_DIR) with one
null sink, "s", whose monitor "s.monitor" is the only source and so the
default microphone: silent while nothing plays into the sink (an idle
microphone), a tone while tone() plays one. record_monitor() records that
monitor, which is everything played into the sink, with the wall-clock time
of each sample, so that a test can say when a sound was heard. Everything is
started as a child process and stopped by its own process id.

PipeWire needs a D-Bus session bus for WirePlumber; PipeWire() starts a
private dbus-daemon for it. measure() decodes a recording with gst-launch-1.0
and examines the samples; TinyFolder mounts a small tmpfs (as root).

The C++ integration tests drive the same servers through a pipe:

    python3 sound_servers.py serve pulseaudio|pipewire

prints "ready NAME=VALUE ..." (the client environment) once the server
runs, or "unavailable <why>" and ends; then answers each command on standard
input with "ok" or "error <why>": "tone FREQUENCY", "quiet" (ends the tone),
"kill" (kills the server as a crash would), "restart" (kills it and starts it
again on the same socket), "streams" (answers "ok N", the number of streams
that play into the server besides the tone), "properties sink-inputs" and
"properties source-outputs" (answer "ok JSON": a list of the properties of
each stream that plays into the server, or records from it, the test's own
tone and monitor left out), "monitor" (starts recording the sink's monitor,
through restarts of the server; answers once it records) and "sounds"
(answers "ok JSON": every sound the monitor has heard so far, as a list of
objects with the SoundSpan's start, end, frequency, longest_gap and peak;
times are wall-clock seconds, as time.time() gives them). End of input
stops everything.

Standard library only, plus the programs: pulseaudio, pactl and parec (pulseaudio-utils),
pipewire, wireplumber, pipewire-pulse, dbus-daemon, gst-launch-1.0.
"""

import array
import ctypes
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

START_TIMEOUT = 15.0
POLL_INTERVAL = 0.02
SINK = "s"
SOURCE = SINK + ".monitor"
TONE_CLIENT = "brindlewick-test-tone"
MONITOR_CLIENT = "brindlewick-test-monitor"
# The rate of recordings and of the monitor, and the magnitude (full scale
# 1.0) above which a sample counts as sound.
RATE = 44100
SOUND_THRESHOLD = 0.05

# The programs each server needs.
PULSEAUDIO_PROGRAMS = ("pulseaudio", "pactl", "gst-launch-1.0")
PIPEWIRE_PROGRAMS = ("pipewire", "wireplumber", "pipewire-pulse", "dbus-daemon", "pactl", "gst-launch-1.0")


class SoundServerError(RuntimeError):
    pass


def missing_programs(programs):
    """The programs of `programs` that are not on PATH."""
    return [name for name in programs if shutil.which(name) is None]


def _poll(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise SoundServerError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(POLL_INTERVAL)


def _die_with_parent():
    """Run in each child before it starts: it gets SIGTERM when the process
    that started it dies, so that nothing outlives a test that was killed."""
    PR_SET_PDEATHSIG = 1
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except (OSError, AttributeError):
        pass


def _stop(process, timeout=5.0):
    """Ends `process` by its own id: SIGTERM, then SIGKILL."""
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout)


class _Server:
    """What both servers share: a private folder, the processes started in
    it, the PulseAudio protocol socket that the application talks to, and
    pactl against it."""

    name = "sound server"

    def __init__(self, folder=None):
        self._own_folder = folder is None
        self.folder = folder or tempfile.mkdtemp(prefix="brindlewick-sound-")
        self.runtime = os.path.join(self.folder, "runtime")
        self.home = os.path.join(self.folder, "home")
        for path in (self.runtime, self.home):
            os.makedirs(path, mode=0o700, exist_ok=True)
        self.socket = os.path.join(self.runtime, "pulse", "native")
        self._processes = []

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def environment(self):
        """The environment of the server's own processes."""
        return {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "LANG": "C.UTF-8",
        }

    def client_environment(self):
        """What a client needs to find this server as a desktop's own: the
        runtime folder holds its socket (pulse/native)."""
        return {"XDG_RUNTIME_DIR": self.runtime, "PULSE_SERVER": "unix:" + self.socket}

    def _spawn(self, name, command, env=None, pass_fds=()):
        log = open(os.path.join(self.folder, name + ".log"), "ab")
        try:
            process = subprocess.Popen(command, env=env or self.environment(), stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT, cwd=self.folder, pass_fds=pass_fds,
                                       preexec_fn=_die_with_parent)
        finally:
            log.close()
        self._processes.append(process)
        return process

    def log(self, name):
        try:
            with open(os.path.join(self.folder, name + ".log"), "r", errors="replace") as log:
                return log.read()
        except OSError:
            return ""

    def pactl(self, *arguments, check=True, timeout=10.0):
        env = dict(self.environment(), PULSE_SERVER="unix:" + self.socket)
        result = subprocess.run(["pactl", *arguments], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise SoundServerError("pactl %s failed: %s" % (" ".join(arguments), result.stderr.strip()))
        return result.stdout

    def _answers(self):
        if not os.path.exists(self.socket):
            return False
        try:
            return self.pactl("info", check=False, timeout=2.0).startswith("Server String")
        except subprocess.TimeoutExpired:
            return False

    def _wait_for_source(self):
        def there():
            self._check_running()
            return SOURCE in self.pactl("list", "short", "sources", check=False).split()
        _poll(there, START_TIMEOUT, "the source %s of %s" % (SOURCE, self.name))

    def _check_running(self):
        for process in self._processes:
            if process.poll() is not None:
                raise SoundServerError("%s ended with status %s:\n%s" % (process.args[0], process.returncode,
                                                                         self.log(os.path.basename(process.args[0]))))

    def playback_streams(self):
        """How many streams play into the server, the test's tone aside."""
        streams = json.loads(self.pactl("--format=json", "list", "sink-inputs") or "[]")
        return len([stream for stream in streams
                    if stream.get("properties", {}).get("application.name") != TONE_CLIENT])

    def stream_properties(self, kind):
        """The properties of each stream that plays into the server (`kind`
        "sink-inputs") or records from it ("source-outputs"), as a list of
        dictionaries; the test's own tone and monitor are left out."""
        streams = json.loads(self.pactl("--format=json", "list", kind) or "[]")
        own = (TONE_CLIENT, MONITOR_CLIENT)
        return [stream.get("properties", {}) for stream in streams
                if stream.get("properties", {}).get("application.name") not in own]

    def tone(self, frequency, volume=0.5):
        """A tone of `frequency` Hz played into the sink for as long as the
        returned object is open: the microphone speaks."""
        return _Tone(self, frequency, volume)

    def record_monitor(self):
        """Records the sink's monitor for as long as the returned
        MonitorRecording is open; it follows the server through restarts."""
        return MonitorRecording(self)

    def _server_processes(self):
        """The processes that are the server (not its session bus)."""
        return self._processes

    def kill(self):
        """Kills the server's processes with SIGKILL, as a crash would."""
        for process in self._server_processes():
            if process.poll() is None:
                process.kill()
        for process in self._server_processes():
            process.wait(5.0)

    def restart(self):
        """Kills the server as a crash would and starts it again on the same
        socket, as a desktop's service manager does."""
        self.kill()
        self._processes = [process for process in self._processes if process.poll() is None]
        self.start()

    def close(self):
        for process in reversed(self._processes):
            _stop(process)
        self._processes = []
        if self._own_folder:
            shutil.rmtree(self.folder, ignore_errors=True)


class PulseAudio(_Server):
    """A private PulseAudio with one null sink and no other device."""

    name = "PulseAudio"

    def start(self):
        self.server = self._spawn("pulseaudio", [
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
            "--disallow-exit", "--disallow-module-loading", "--log-target=stderr",
            "-L", "module-native-protocol-unix",
            "-L", "module-null-sink sink_name=%s" % SINK,
        ])

        def up():
            self._check_running()
            return self._answers()
        _poll(up, START_TIMEOUT, "PulseAudio to answer")
        self._wait_for_source()


class PipeWire(_Server):
    """A private PipeWire session: a D-Bus session bus of its own,
    pipewire, WirePlumber and pipewire-pulse, with one null sink."""

    name = "PipeWire"

    def environment(self):
        env = super().environment()
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.runtime, "bus")
        # Real-time scheduling through RTKit is not to be had here.
        env["PIPEWIRE_LOG_SYSTEMD"] = "false"
        return env

    def _server_processes(self):
        return [process for process in self._processes if process.args[0] != "dbus-daemon"]

    def start(self):
        if not any(process.args[0] == "dbus-daemon" and process.poll() is None for process in self._processes):
            self._start_bus()
        self._spawn("pipewire", ["pipewire"])
        _poll(lambda: self._check_running() or os.path.exists(os.path.join(self.runtime, "pipewire-0")),
              START_TIMEOUT, "the PipeWire socket")
        self._spawn("wireplumber", ["wireplumber"])
        self._spawn("pipewire-pulse", ["pipewire-pulse"])

        def up():
            self._check_running()
            return self._answers()
        _poll(up, START_TIMEOUT, "pipewire-pulse to answer")
        self.pactl("load-module", "module-null-sink", "sink_name=%s" % SINK)
        self._wait_for_source()
        # WirePlumber picks the default source once it has seen the node.
        _poll(lambda: self.pactl("get-default-source", check=False).strip() == SOURCE, START_TIMEOUT,
              "%s to be the default source" % SOURCE)

    def _start_bus(self):
        read_end, write_end = os.pipe()
        try:
            self._spawn("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                        "--address=unix:path=" + os.path.join(self.runtime, "bus"),
                                        "--print-address=%d" % write_end], pass_fds=(write_end,))
        finally:
            os.close(write_end)
        try:
            if not select.select([read_end], [], [], START_TIMEOUT)[0] or not os.read(read_end, 4096):
                raise SoundServerError("dbus-daemon did not start:\n" + self.log("dbus-daemon"))
        finally:
            os.close(read_end)


class _Tone:
    """gst-launch-1.0 playing a sine tone into the server's sink."""

    def __init__(self, server, frequency, volume):
        self.server = server
        self.frequency = frequency
        self.volume = volume
        self.process = None

    def __enter__(self):
        env = dict(self.server.environment(), PULSE_SERVER="unix:" + self.server.socket)
        self.process = self.server._spawn("tone", [
            "gst-launch-1.0", "-q", "audiotestsrc", "wave=sine", "freq=%g" % self.frequency,
            "volume=%g" % self.volume, "!", "audio/x-raw,rate=44100,channels=2", "!",
            # A second of the tone waits in the server, so that a busy
            # machine does not let the sink run dry and put gaps into it.
            "pulsesink", "device=" + SINK, "client-name=" + TONE_CLIENT, "buffer-time=1000000",
            "latency-time=50000"], env)

        def playing():
            if self.process.poll() is not None:
                raise SoundServerError("the tone ended:\n" + self.server.log("tone"))
            return "RUNNING" in self.server.pactl("list", "short", "sinks", check=False)
        _poll(playing, START_TIMEOUT, "the tone to play into the sink")
        # The sink runs; give its monitor one period to carry the tone.
        time.sleep(0.1)
        return self

    def __exit__(self, *exc):
        _stop(self.process)
        return False


class MonitorRecording:
    """parec on the sink's monitor, mono 16-bit at RATE, read as it comes
    with the wall-clock time (time.time()) of each piece's arrival. The time
    of sample 0 of each parec run is the earliest of (arrival - samples read
    so far / RATE) over its pieces: the piece that came soonest after it was
    recorded (parec asks for 10 ms pieces) tells best when the recording
    started. When the server goes away, parec ends; a new one starts as soon
    as the server answers again, as a new run."""

    def __init__(self, server):
        self.server = server
        self._runs = []
        self._lock = threading.Lock()
        self._stopping = threading.Event()
        self._thread = None

    def __enter__(self):
        self._thread = threading.Thread(target=self._record, name="monitor", daemon=True)
        self._thread.start()
        self.wait_until_recording()
        return self

    def wait_until_recording(self, timeout=START_TIMEOUT):
        """Waits until a parec run that is still going has recorded a tenth
        of a second (after a restart of the server, the new one)."""
        def recording():
            with self._lock:
                return self._runs and self._runs[-1]["alive"] and self._runs[-1]["samples"] > RATE // 10
        _poll(recording, timeout, "the monitor of %s to record" % self.server.name)

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        self._stopping.set()
        if self._thread:
            self._thread.join(10.0)
            self._thread = None

    def _record(self):
        env = dict(self.server.environment(), PULSE_SERVER="unix:" + self.server.socket)
        while not self._stopping.is_set():
            try:
                process = subprocess.Popen(["parec", "--device=" + SOURCE, "--latency-msec=10", "--format=s16le",
                                            "--rate=%d" % RATE, "--channels=1", "--raw",
                                            "--client-name=" + MONITOR_CLIENT],
                                           env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                           stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
            except OSError:
                return
            run = {"pieces": [], "samples": 0, "start": None, "odd": b"", "alive": True}
            with self._lock:
                self._runs.append(run)
            try:
                while not self._stopping.is_set():
                    if not select.select([process.stdout], [], [], 0.1)[0]:
                        if process.poll() is not None:
                            break
                        continue
                    piece = os.read(process.stdout.fileno(), 65536)
                    arrived = time.time()
                    if not piece:
                        break
                    piece = run["odd"] + piece
                    usable = len(piece) - len(piece) % 2
                    run["odd"] = piece[usable:]
                    with self._lock:
                        run["pieces"].append(piece[:usable])
                        run["samples"] += usable // 2
                        start = arrived - run["samples"] / RATE
                        if run["start"] is None or start < run["start"]:
                            run["start"] = start
            finally:
                run["alive"] = False
                _stop(process)
                process.stdout.close()
            # The server is gone: wait until it answers again.
            while not self._stopping.is_set() and not self.server._answers():
                time.sleep(POLL_INTERVAL)

    def runs(self):
        """Each parec run as (wall-clock time of its first sample, samples
        as an array of 16-bit integers)."""
        with self._lock:
            result = []
            for run in self._runs:
                samples = array.array("h")
                samples.frombytes(b"".join(run["pieces"]))
                if run["start"] is not None:
                    result.append((run["start"], samples))
            return result

    def sound_spans(self, threshold=SOUND_THRESHOLD, longest_pause=0.03):
        """Every sound heard, as a SoundSpan: a run of samples above
        `threshold` (full scale 1.0) with no pause longer than
        `longest_pause` seconds."""
        spans = []
        for start, samples in self.runs():
            spans.extend(sound_spans(samples, start, threshold, longest_pause))
        return spans


class SoundSpan:
    """One sound in a recording (as_dict() gives its fields).

    start, end     wall-clock times of its first and last loud sample
    frequency      its pitch from the mean length of its cycles, leaving
                   out cycles longer than 1.5 times the median (those span
                   a dropout)
    longest_gap    the longest run of quiet samples inside it, in seconds
                   (a sine is quiet only for a few samples at each zero
                   crossing, so anything past a millisecond is a dropout)
    peak           its largest magnitude, 1.0 full scale
    """

    def __init__(self, start, end, frequency, longest_gap, peak):
        self.start = start
        self.end = end
        self.frequency = frequency
        self.longest_gap = longest_gap
        self.peak = peak

    @property
    def seconds(self):
        return self.end - self.start

    def as_dict(self):
        return {"start": self.start, "end": self.end, "frequency": self.frequency,
                "longest_gap": self.longest_gap, "peak": self.peak}

    def __repr__(self):
        return "SoundSpan(start=%.3f, seconds=%.3f, frequency=%.1f, longest_gap=%.4f, peak=%.2f)" % (
            self.start, self.seconds, self.frequency, self.longest_gap, self.peak)


def _pitch(crossings):
    """The frequency from the sample indexes of upward crossings."""
    cycles = sorted(b - a for a, b in zip(crossings, crossings[1:]))
    if not cycles:
        return 0.0
    median = cycles[len(cycles) // 2]
    kept = [cycle for cycle in cycles if cycle <= 1.5 * median]
    return RATE * len(kept) / sum(kept) if kept else 0.0


def sound_spans(samples, start, threshold=SOUND_THRESHOLD, longest_pause=0.03):
    """The sounds in `samples` (16-bit, RATE a second, sample 0 at the
    wall-clock time `start`) as SoundSpans."""
    level = int(threshold * 32768)
    pause = int(longest_pause * RATE)
    spans = []
    first = last = None
    gap = longest = peak = 0
    below = False
    crossings = []

    def close():
        if first is not None:
            spans.append(SoundSpan(start + first / RATE, start + (last + 1) / RATE, _pitch(crossings),
                                   longest / RATE, peak / 32768.0))

    for index, sample in enumerate(samples):
        magnitude = abs(sample)
        if magnitude > level:
            if first is None or index - last > pause:
                close()
                first, gap, longest, peak, crossings = index, 0, 0, 0, []
            else:
                longest = max(longest, index - last - 1)
            last = index
            peak = max(peak, magnitude)
        if sample < -level:
            below = True
        elif sample > level and below:
            below = False
            if first is not None and index - last <= pause:
                crossings.append(index)
    close()
    return spans


# -- Reading a recording -----------------------------------------------------



class Measured:
    """What a recording holds, decoded to mono 16-bit samples at 44.1 kHz.

    playable   GStreamer decodes it as MP4 with Apple Lossless audio
    seconds    its length from the number of samples
    peak       the largest magnitude, 1.0 full scale
    frequency  upward zero crossings per second while it sounds
    first_sound, last_sound   seconds from the start to the first and last
               sample above SOUND_THRESHOLD (None when all is silent)
    longest_gap   the longest run of silence between first and last sound
    """

    def __init__(self):
        self.playable = False
        self.error = ""
        self.seconds = 0.0
        self.peak = 0.0
        self.frequency = 0.0
        self.first_sound = None
        self.last_sound = None
        self.longest_gap = 0.0
        self.caps = ""

    def __repr__(self):
        return ("Measured(playable=%s, seconds=%.3f, peak=%.2f, frequency=%.1f, first_sound=%s, last_sound=%s, "
                "longest_gap=%.3f%s)" % (self.playable, self.seconds, self.peak, self.frequency, self.first_sound,
                                         self.last_sound, self.longest_gap, (", error=%r" % self.error) if self.error else ""))


def measure(path, scratch=None):
    """Decodes the recording at `path` (an MP4 with Apple Lossless, as the
    application writes it) and measures it."""
    result = Measured()
    scratch = scratch or tempfile.mkdtemp(prefix="brindlewick-measure-")
    raw = os.path.join(scratch, "decoded.raw")
    command = ["gst-launch-1.0", "-q", "filesrc", "location=" + path, "!", "qtdemux", "!", "audio/x-alac", "!",
               "avdec_alac", "!", "audioconvert", "!", "audioresample", "!",
               "audio/x-raw,format=S16LE,channels=1,rate=%d" % RATE, "!", "filesink", "location=" + raw]
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    try:
        if done.returncode != 0 or not os.path.exists(raw):
            result.error = (done.stdout + done.stderr).strip()
            return result
        samples = array.array("h")
        with open(raw, "rb") as data:
            samples.frombytes(data.read())
    finally:
        if os.path.exists(raw):
            os.remove(raw)
    if len(samples) == 0:
        result.error = "no samples"
        return result
    result.playable = True
    result.seconds = len(samples) / RATE
    threshold = int(SOUND_THRESHOLD * 32768)
    first = last = None
    gap = longest = 0
    # Upward crossings from below -threshold to above +threshold, so that
    # noise around zero does not count.
    crossings = 0
    below = False
    peak = 0
    for index, sample in enumerate(samples):
        magnitude = abs(sample)
        if magnitude > peak:
            peak = magnitude
        if sample < -threshold:
            below = True
        elif sample > threshold and below:
            below = False
            crossings += 1
        if magnitude > threshold:
            if first is None:
                first = index
            elif gap > longest:
                longest = gap
            last = index
            gap = 0
        elif first is not None:
            gap += 1
    result.peak = peak / 32768.0
    if first is not None:
        result.first_sound = first / RATE
        result.last_sound = (last + 1) / RATE
        result.longest_gap = longest / RATE
        sounding = (last + 1 - first) / RATE
        result.frequency = crossings / sounding if sounding > 0 else 0.0
    return result


# -- A small file system -----------------------------------------------------


class TinyFolder:
    """A tmpfs of `size` bytes mounted on a fresh folder, optionally
    read-only; unmounted and removed on close. Mounting needs root (or
    CAP_SYS_ADMIN); when it cannot be had, `unavailable` says why."""

    def __init__(self, parent, size=65536, read_only=False):
        self.path = tempfile.mkdtemp(prefix="tiny-", dir=parent)
        options = "size=%d,mode=0777" % size + (",ro" if read_only else "")
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "brindlewick-test", self.path],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)
        self.mounted = done.returncode == 0
        self.unavailable = None if self.mounted else "cannot mount a tmpfs here: " + (done.stderr.strip() or "mount failed")

    def fill(self):
        """Fills the file system to the last byte."""
        with open(os.path.join(self.path, "filler"), "wb") as filler:
            try:
                while True:
                    filler.write(b"\0" * 4096)
                    filler.flush()
            except OSError:
                pass

    def close(self):
        if self.mounted:
            subprocess.run(["umount", self.path], stdin=subprocess.DEVNULL, capture_output=True)
            self.mounted = False
        shutil.rmtree(self.path, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


# -- The pipe interface for the C++ tests ------------------------------------

SERVERS = {"pulseaudio": (PulseAudio, PULSEAUDIO_PROGRAMS), "pipewire": (PipeWire, PIPEWIRE_PROGRAMS)}


def serve(kind):
    server_class, programs = SERVERS[kind]
    missing = missing_programs(programs)
    if missing:
        print("unavailable missing programs: " + " ".join(missing), flush=True)
        return 0
    try:
        server = server_class()
        server.__enter__()
    except SoundServerError as error:
        print("unavailable " + " ".join(str(error).split()), flush=True)
        return 0
    tone = None
    monitor = None
    try:
        print("ready " + " ".join("%s=%s" % item for item in sorted(server.client_environment().items())), flush=True)
        for line in sys.stdin:
            words = line.split()
            try:
                if words[:1] == ["tone"] and len(words) == 2:
                    if tone:
                        tone.__exit__(None, None, None)
                    tone = server.tone(float(words[1])).__enter__()
                elif words == ["quiet"]:
                    if tone:
                        tone.__exit__(None, None, None)
                        tone = None
                elif words == ["kill"]:
                    server.kill()
                elif words == ["restart"]:
                    server.restart()
                elif words == ["streams"]:
                    print("ok %d" % server.playback_streams(), flush=True)
                    continue
                elif words[:1] == ["properties"] and words[1:] in (["sink-inputs"], ["source-outputs"]):
                    print("ok " + json.dumps(server.stream_properties(words[1])), flush=True)
                    continue
                elif words == ["monitor"]:
                    if not monitor:
                        monitor = server.record_monitor().__enter__()
                elif words == ["sounds"]:
                    spans = monitor.sound_spans() if monitor else []
                    print("ok " + json.dumps([span.as_dict() for span in spans]), flush=True)
                    continue
                else:
                    raise SoundServerError("unknown command %r" % line.strip())
                print("ok", flush=True)
            except (SoundServerError, ValueError, OSError, subprocess.SubprocessError, json.JSONDecodeError) as error:
                print("error " + " ".join(str(error).split()), flush=True)
    finally:
        if monitor:
            monitor.close()
        if tone:
            tone.__exit__(None, None, None)
        server.close()
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "serve" and argv[2] in SERVERS:
        return serve(argv[2])
    sys.stderr.write("usage: sound_servers.py serve pulseaudio|pipewire\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
