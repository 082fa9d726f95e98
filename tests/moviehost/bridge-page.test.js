// The host page's script (resources/moviehost/bridge.js) under Node.js, with
// stand-ins for the player and for the view's bridge: how it loads the main
// movie, which URL the player takes for a fetched movie, and how the
// variables that the shell sets reach the movie (through the host actions'
// callback, and through their getters right after an FS command).
//
//     node --test tests/moviehost/bridge-page.test.js

"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const test = require("node:test");
const vm = require("node:vm");

const SCRIPT = fs.readFileSync(path.join(__dirname, "..", "..", "resources", "moviehost", "bridge.js"), "utf8");
const FILE_PREFIX = "brindlewick://app/file/";
const MOVIE = {
    url: "file:///b/Brindlewick.app/Contents/Resources/Pendrovale.swf",
    base: "file:///b/Brindlewick.app/Contents/Resources/",
    backgroundColor: "#000000",
    security: false,
    sendRightClick: true,
    fileRewrite: FILE_PREFIX,
};

// A page with the script loaded and started. `answers` maps a bridge
// operation to the JSON text the view answers it with (a function of the
// posted body, or a text).
function startPage(answers = {}) {
    const page = {
        posts: [],
        loads: [],
        // What the host actions' callback was given, as [name, value].
        callbackCalls: [],
        fsCommandHandler: null,
        // Set by a test: run inside the callback, as the host actions'
        // setter would.
        duringCallback: null,
    };
    const ruffle = {
        async load(options) { page.loads.push(options); },
        addFSCommandHandler(handler) { page.fsCommandHandler = handler; },
        traceObserver: null,
    };
    page.ruffle = ruffle;
    const player = {
        id: "",
        tabIndex: -1,
        focus() { },
        remove() { },
        ruffle() { return ruffle; },
        brindlewickSetVariable(name, value) {
            page.callbackCalls.push([name, value]);
            if (page.duringCallback)
                page.duringCallback(name, value);
            return true;
        },
    };
    const context = {
        console: { error() { }, log() { } },
        queueMicrotask,
        setTimeout,
        XMLHttpRequest: class {
            open(method, url) { this.operation = url.replace("/bridge/", ""); }
            setRequestHeader() { }
            send(body) {
                page.posts.push([this.operation, body]);
                const answer = answers[this.operation];
                this.status = 200;
                this.responseText = typeof answer === "function" ? answer(body) : (answer || "{}");
            }
        },
    };
    context.window = context;
    context.globalThis = context;
    // The page's listeners on the window, by event type.
    page.listeners = {};
    context.addEventListener = (type, listener) => { (page.listeners[type] ||= []).push(listener); };
    context.WebAssembly = WebAssembly;
    context.RufflePlayer = { newest: () => ({ createPlayer: () => player }) };
    vm.createContext(context);
    vm.runInContext(SCRIPT, context);
    page.context = context;
    page.call = (name, ...args) => context.brindlewickCallExternal(name, args);
    page.fsCommand = (command, args) => page.fsCommandHandler(command, args);
    context.brindlewickHost.start({ appendChild() { } });
    return page;
}

// Lets queued microtasks and load()'s awaits run.
function settle() {
    return new Promise((resolve) => setTimeout(resolve, 0));
}

function readyWithMovie(assignments = []) {
    return JSON.stringify({ movie: MOVIE, assignments });
}

function commandReply(...assignments) {
    return () => JSON.stringify({ assignments });
}

test("the main movie is loaded by its file URL, and file URLs go through the view", async () => {
    const page = startPage({ ready: readyWithMovie() });
    await settle();
    assert.equal(page.loads.length, 1);
    const options = page.loads[0];
    assert.equal(options.url, MOVIE.url);
    assert.equal(options.base, MOVIE.base);
    assert.equal(options.parameters, undefined, "no parameters of the page's own reach the movie");
    const [pattern, replacement] = options.urlRewriteRules[0];
    assert.equal(MOVIE.url.replace(pattern, replacement), FILE_PREFIX + "b/Brindlewick.app/Contents/Resources/Pendrovale.swf");
    assert.equal("file://localhost/x.swf".replace(pattern, replacement), FILE_PREFIX + "x.swf");
});

test("a fetched movie's URL is the file URL it stands for", async () => {
    const page = startPage({ ready: readyWithMovie() });
    await settle();
    const responseURL = page.context.brindlewickResponseURL;
    const cases = [
        [FILE_PREFIX + "b/DATA/Menu/start.swf", "file:///b/DATA/Menu/start.swf"],
        [FILE_PREFIX + "b/a%20b.swf?x=1", "file:///b/a%20b.swf?x=1"],
        ["brindlewick://app/host/host.html", "brindlewick://app/host/host.html"],
        ["https://example.org/a.swf", "https://example.org/a.swf"],
    ];
    for (const [url, expected] of cases)
        assert.equal(responseURL(url), expected, url);
});

test("a variable set inside an FS command is the getter's as soon as the command returns", async () => {
    let value = "059";
    const page = startPage({ ready: readyWithMovie(), fscommand: () => JSON.stringify({ assignments: [["m_LipSync", value]] }) });
    await settle();
    // Nothing waits before the command.
    assert.equal(page.call("brindlewick.takeVariable", "m_LipSync"), null);
    page.fsCommand("LIPSYNC", "TEST");
    assert.equal(page.call("brindlewick.takeVariable", "m_LipSync"), "=059");
    // Taken once: the getter keeps it from here on.
    assert.equal(page.call("brindlewick.takeVariable", "m_LipSync"), null);

    // Two commands before the movie reads: the latest counts.
    page.fsCommand("LIPSYNC", "A");
    value = "";
    page.fsCommand("LIPSYNC", "EMPTY");
    assert.equal(page.call("brindlewick.takeVariable", "m_LipSync"), "=", "the empty text, not null");
    await settle();
    // What the getters took is not set again afterwards.
    assert.deepEqual(page.callbackCalls, []);
    // The getters' calls never reach the shell.
    assert.deepEqual(page.posts.map(([operation]) => operation), ["ready", "fscommand", "fscommand", "fscommand"]);
});

test("what the movie does not read goes through the callback before the next frame, unless it wrote the variable", async () => {
    const page = startPage({ ready: readyWithMovie(), fscommand: commandReply(["m_LipSync", " "], ["other", "1"]) });
    await settle();
    page.fsCommand("LIPSYNC", "BLANK");
    // The player refuses callbacks inside the command.
    assert.deepEqual(page.callbackCalls, []);
    await settle();
    assert.deepEqual(page.callbackCalls, [["m_LipSync", "= "], ["other", "=1"]]);

    page.callbackCalls = [];
    page.fsCommand("LIPSYNC", "BLANK");
    // The movie writes m_LipSync itself: its own value counts.
    page.call("brindlewick.dropVariable", "m_LipSync");
    await settle();
    assert.deepEqual(page.callbackCalls, [["other", "=1"]]);
});

test("setting a variable through the callback does not drop the values after it", async () => {
    const page = startPage({ ready: readyWithMovie(), fscommand: commandReply(["m_LipSync", "1"], ["m_LipSync", "2"]) });
    await settle();
    // The host actions' setter tells the page, as a write of the movie does.
    page.duringCallback = (name) => page.call("brindlewick.dropVariable", name);
    page.fsCommand("LIPSYNC", "X");
    await settle();
    assert.deepEqual(page.callbackCalls, [["m_LipSync", "=1"], ["m_LipSync", "=2"]]);
});

test("variables set inside an ExternalInterface call are set before it returns", async () => {
    const page = startPage({
        ready: readyWithMovie([["m_early", "yes"]]),
        call: () => JSON.stringify({ result: "return to AS", assignments: [["m_x", ""]] }),
    });
    await settle();
    assert.deepEqual(page.callbackCalls, [["m_early", "=yes"]]);
    page.callbackCalls = [];
    assert.equal(page.call("doStartRec"), "return to AS");
    assert.deepEqual(page.callbackCalls, [["m_x", "="]]);
});

// The bodies the page posted for one operation, parsed.
function posted(page, operation) {
    return page.posts.filter(([name]) => name === operation).map(([, body]) => JSON.parse(body));
}

test("call arguments are written wherever they occur, and a list that holds itself is null where it comes again", async () => {
    const page = startPage({ ready: readyWithMovie(), call: () => JSON.stringify({ result: "return to AS", assignments: [] }) });
    await settle();
    const shared = [1, "two"];
    const self = [];
    self.push(self, 3);
    const object = { a: self };
    object.me = object;
    assert.equal(page.call("probe", shared, shared, self, object), "return to AS");
    assert.deepEqual(posted(page, "call").at(-1).args, [[1, "two"], [1, "two"], [null, 3], { a: [null, 3], me: null }]);
});

test("a call whose arguments are over the message budget fails with one log line, and the page stops early", async () => {
    const page = startPage({ ready: readyWithMovie(), call: () => JSON.stringify({ result: "return to AS", assignments: [] }) });
    await settle();
    const cases = [
        ["a long text", ["x".repeat(5 * 1024 * 1024)]],
        ["many copies of one text", new Array(48).fill("y".repeat(128 * 1024))],
        // Written out, 2^40 paths: only the budget ends it.
        ["a list that holds a list many times over", (() => { let d = []; for (let i = 0; i < 40; ++i) d = [d, d]; return [d]; })()],
    ];
    for (const [what, args] of cases) {
        page.posts = [];
        assert.equal(page.context.brindlewickCallExternal("probeCall", args), null, what);
        assert.deepEqual(posted(page, "call"), [], what);
        const lines = posted(page, "log").flatMap((body) => body.lines);
        assert.deepEqual(lines, ["the arguments of the call \"probeCall\" are over 4194304 bytes; the call fails"], what);
    }
    // A call within the budget still goes through.
    assert.equal(page.call("probeCall", "z".repeat(1024 * 1024)), "return to AS");
});

test("a trace too long for a message is cut, and the traces around it stay, in order", async () => {
    const page = startPage({ ready: readyWithMovie() });
    await settle();
    const trace = page.ruffle.traceObserver;
    assert.equal(typeof trace, "function");
    trace("before");
    trace("x".repeat(5 * 1024 * 1024));
    trace("\u0001".repeat(600 * 1024));
    trace("after");
    await settle();
    const bodies = page.posts.filter(([name]) => name === "trace").map(([, body]) => body);
    for (const body of bodies)
        assert.ok(Buffer.byteLength(body) <= 4 * 1024 * 1024, "each message within the view's limit");
    const lines = bodies.flatMap((body) => JSON.parse(body).lines);
    assert.equal(lines.length, 4);
    assert.equal(lines[0], "before");
    assert.equal(lines[1], "x".repeat(512 * 1024) + " [cut: 5242880 characters]");
    assert.equal(lines[2], "\u0001".repeat(512 * 1024) + " [cut: 614400 characters]");
    assert.equal(lines[3], "after");
});

test("a WebAssembly error of the player asks the view once to start the page anew", async () => {
    const page = startPage({ ready: readyWithMovie() });
    await settle();
    const fail = () => page.listeners.error.forEach((listener) => listener({ message: "RuntimeError: Out of bounds memory access", error: new WebAssembly.RuntimeError("Out of bounds memory access") }));
    // Another page error is only logged, another RangeError too.
    page.listeners.error.forEach((listener) => listener({ message: "TypeError: x is undefined", error: new TypeError("x is undefined") }));
    page.listeners.error.forEach((listener) => listener({ message: "RangeError: Invalid array length", error: new RangeError("Invalid array length") }));
    assert.equal(posted(page, "failed").length, 0);
    fail();
    fail();
    assert.equal(posted(page, "failed").length, 1);
});

test("a stack overflow that nobody caught asks the view to start the page anew", async () => {
    const page = startPage({ ready: readyWithMovie() });
    await settle();
    page.listeners.error.forEach((listener) => listener({ message: "RangeError: Maximum call stack size exceeded.", error: new RangeError("Maximum call stack size exceeded.") }));
    assert.equal(posted(page, "failed").length, 1);
});

test("what the page's security policy refuses is logged, one line each", async () => {
    const page = startPage({ ready: readyWithMovie() });
    await settle();
    for (const listener of page.listeners.securitypolicyviolation)
        listener({ effectiveDirective: "script-src-elem", sample: "javascript:console.error('x')", blockedURI: "inline" });
    assert.deepEqual(posted(page, "log").flatMap((body) => body.lines),
        ["refused by the page's security policy (script-src-elem): javascript:console.error('x')"]);
});

test("the player gets the renderer the view chose", async () => {
    const page = startPage({ ready: JSON.stringify({ movie: { ...MOVIE, renderer: "canvas" }, assignments: [] }) });
    await settle();
    assert.equal(page.loads.length, 1);
    assert.equal(page.loads[0].preferredRenderer, "canvas");
});
