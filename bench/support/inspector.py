"""WebKit's remote inspector for the benchmarks: JavaScriptCore heap
snapshots of the application's page.

The web process serves the inspector when WEBKIT_INSPECTOR_HTTP_SERVER
names an address (see environment()); the page is the first target of
connection 1. A snapshot suspends the player first (a page whose player
draws did not answer one in 400 s), runs two full collections, and gives
back the live objects counted by class, and for one class what refers to
its objects.

Standard library only: a WebSocket client just large enough for the
inspector's messages, which for a snapshot run to tens of megabytes in one
message.
"""

import base64
import collections
import json
import os
import socket
import struct
import time


def free_port():
    """A TCP port on the loopback address that nobody listens on now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def environment(port):
    """What the application's environment needs for the inspector to listen
    on `port`."""
    return {"WEBKIT_INSPECTOR_HTTP_SERVER": "127.0.0.1:%d" % port}


class InspectorError(Exception):
    pass


class _WebSocket:
    def __init__(self, port, path, timeout):
        self._socket = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        request = ("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (path, port, key))
        self._socket.sendall(request.encode())
        self._buffer = b""
        while b"\r\n\r\n" not in self._buffer:
            self._buffer += self._receive()
        head, self._buffer = self._buffer.split(b"\r\n\r\n", 1)
        status = head.split(b"\r\n", 1)[0]
        if b" 101 " not in status + b" ":
            raise InspectorError("the inspector refused the connection: %s" % status.decode(errors="replace"))

    def _receive(self):
        chunk = self._socket.recv(1 << 20)
        if not chunk:
            raise InspectorError("the inspector closed the connection")
        return chunk

    def _exactly(self, count):
        while len(self._buffer) < count:
            self._buffer += self._receive()
        data, self._buffer = self._buffer[:count], self._buffer[count:]
        return data

    def receive(self):
        parts = []
        while True:
            first, second = self._exactly(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._exactly(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._exactly(8))[0]
            mask = self._exactly(4) if second & 0x80 else None
            payload = self._exactly(length)
            if mask:
                payload = bytes(byte ^ mask[index % 4] for index, byte in enumerate(payload))
            opcode = first & 0x0F
            if opcode == 0x8:
                raise InspectorError("the inspector closed the connection")
            if opcode in (0x9, 0xA):
                continue
            parts.append(payload)
            if first & 0x80:
                return b"".join(parts).decode()

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        length = len(data)
        if length < 126:
            header = bytes([0x81, 0x80 | length])
        elif length < 1 << 16:
            header = bytes([0x81, 0x80 | 126]) + struct.pack(">H", length)
        else:
            header = bytes([0x81, 0x80 | 127]) + struct.pack(">Q", length)
        self._socket.sendall(header + mask + bytes(byte ^ mask[index % 4] for index, byte in enumerate(data)))

    def close(self):
        self._socket.close()


class Page:
    """The inspector's connection to the application's page."""

    def __init__(self, port, timeout=60.0):
        self._socket = _WebSocket(port, "/socket/1/1/WebPage", timeout)
        self._next = 0
        self._target = None
        while self._target is None:
            message = json.loads(self._socket.receive())
            if message.get("method") == "Target.targetCreated":
                self._target = message["params"]["targetInfo"]["targetId"]

    def close(self):
        self._socket.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def call(self, method, params=None):
        """Sends one command to the page and returns its result."""
        self._next += 1
        number = self._next
        inner = json.dumps({"id": number, "method": method, "params": params or {}})
        self._socket.send(json.dumps({"id": number, "method": "Target.sendMessageToTarget",
                                      "params": {"targetId": self._target, "message": inner}}))
        while True:
            message = json.loads(self._socket.receive())
            if message.get("method") != "Target.dispatchMessageFromTarget":
                continue
            answer = json.loads(message["params"]["message"])
            if answer.get("id") == number:
                if "error" in answer:
                    raise InspectorError("%s: %s" % (method, answer["error"].get("message")))
                return answer.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if result.get("wasThrown"):
            raise InspectorError("%s threw: %s" % (expression, result.get("result", {}).get("description")))
        return result.get("result", {}).get("value")

    def heap_snapshot(self):
        """The page's live objects after two full collections, with the
        player suspended meanwhile: a HeapSnapshot."""
        player = 'document.getElementById("player").ruffle()'
        self.call("Heap.enable")
        self.evaluate(player + ".suspend(), true")
        try:
            time.sleep(1.0)
            self.call("Heap.gc")
            time.sleep(1.0)
            self.call("Heap.gc")
            return HeapSnapshot(json.loads(self.call("Heap.snapshot")["snapshotData"]))
        finally:
            self.evaluate(player + ".resume(), true")


class HeapSnapshot:
    """JavaScriptCore's heap snapshot: nodes of (id, size, class, flags) and
    edges of (from, to, type, name or index)."""

    def __init__(self, data):
        names = data["nodeClassNames"]
        nodes = data["nodes"]
        width = 7 if data.get("type") == "GCDebugging" else 4
        self.classes = {}
        self.by_class = collections.defaultdict(lambda: [0, 0])
        for index in range(0, len(nodes), width):
            name = names[nodes[index + 2]]
            self.classes[nodes[index]] = name
            self.by_class[name][0] += 1
            self.by_class[name][1] += nodes[index + 1]
        self._edges = data["edges"]

    def count(self, name):
        return self.by_class.get(name, [0, 0])[0]

    def referrers(self, name):
        """For the objects of class `name`: how many are referred to by
        objects of each class, as {(classes of the referrers, sorted): count}."""
        referred = collections.defaultdict(set)
        for index in range(0, len(self._edges), 4):
            source, target = self._edges[index], self._edges[index + 1]
            if self.classes.get(target) == name:
                referred[target].add(self.classes.get(source, "<root>"))
        tally = collections.Counter(tuple(sorted(sources)) for sources in referred.values())
        return dict(tally)
