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
    const player = {
        id: "",
        tabIndex: -1,
        focus() { },
        remove() { },
        ruffle() {
            return {
                async load(options) { page.loads.push(options); },
                addFSCommandHandler(handler) { page.fsCommandHandler = handler; },
            };
        },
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
    context.addEventListener = () => { };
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

test("the player gets the view's renderer, and the fallback when it failed while it started", async () => {
    const page = startPage({ ready: JSON.stringify({ movie: { ...MOVIE, renderer: "webgl", fallbackRenderer: "canvas" }, assignments: [] }) });
    await settle();
    assert.equal(page.loads.length, 1);
    assert.equal(page.loads[0].preferredRenderer, "webgl");
    // The player's core panics before the movie has shown a sign of life.
    page.context.console.error("panicked at 'index out of bounds'");
    await settle();
    await settle();
    assert.equal(page.loads.length, 2);
    assert.equal(page.loads[1].preferredRenderer, "canvas");
    assert.equal(page.loads[1].url, MOVIE.url);
    assert.ok(page.posts.some(([operation, body]) => operation === "log" && body.includes("starting it again")));
});
