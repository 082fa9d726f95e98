// For the start-up benchmark's --timeline only: the first script of the
// page (the application's host page or the bare player's page) notes when
// the player's steps happen, and once the main movie has been fetched and
// the player has run a moment, sends one line:
//   timeline {"origin": <performance.timeOrigin>, "marks": {...},
//             "entries": [[name, type, start, end], ...],
//             "navigation": {...}}
// (entries: the page's resource timing, which here lists only its XHRs).
// with every time in milliseconds from the page's time origin. The
// application's page sends it as a log message of its bridge, the bare
// page through its "timeline" message handler.
"use strict";

(function () {
    const marks = {};
    function mark(name) {
        if (!(name in marks))
            marks[name] = performance.now();
    }
    mark("first script");

    // The player's WebAssembly: compiled and instantiated in one call
    // (instantiateStreaming, as the player's loader does), or apart.
    for (const name of ["instantiateStreaming", "compileStreaming", "instantiate", "compile"]) {
        const original = WebAssembly[name];
        if (typeof original !== "function")
            continue;
        WebAssembly[name] = function (...args) {
            mark("wasm " + name + " start");
            const result = original.apply(this, args);
            Promise.resolve(result).then(() => mark("wasm " + name + " end"), () => mark("wasm " + name + " failed"));
            return result;
        };
    }

    // The player says on the console when its instance exists and when it
    // asks for the movie.
    const consoleLog = console.log;
    console.log = function (...parts) {
        const text = parts.map(String).join(" ");
        if (text.includes("New Ruffle instance created"))
            mark("player created");
        else if (text.startsWith("Loading SWF"))
            mark("movie requested");
        return consoleLog.apply(console, parts);
    };

    // What the player's instance makes while it starts: its audio
    // context, its canvas's context.
    for (const name of ["AudioContext", "webkitAudioContext"]) {
        const original = window[name];
        if (typeof original !== "function")
            continue;
        window[name] = function (...args) {
            mark("audio context start");
            const context = new original(...args);
            mark("audio context made");
            return context;
        };
        window[name].prototype = original.prototype;
    }
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (...args) {
        mark("canvas " + args[0] + " start");
        const result = getContext.apply(this, args);
        mark("canvas " + args[0] + " made");
        return result;
    };

    document.addEventListener("DOMContentLoaded", () => mark("DOMContentLoaded"));
    window.addEventListener("load", () => mark("load"));

    // When each script is in (ruffle.js, and the core script that it adds
    // when the player loads), by the file's name.
    function fileName(url) {
        return String(url).replace(/[?#].*$/, "").replace(/^.*\//, "");
    }
    new MutationObserver((records) => {
        for (const record of records) {
            for (const node of record.addedNodes) {
                if (node.tagName === "SCRIPT" && node.src)
                    node.addEventListener("load", () => mark("script " + fileName(node.src)));
            }
        }
    }).observe(document, { childList: true, subtree: true });

    // What the page and the player fetch (the player's WebAssembly, the
    // movie): asked for, and the answer's head in.
    const originalFetch = window.fetch;
    window.fetch = function (resource, ...rest) {
        const name = fileName(resource instanceof Request ? resource.url : (resource && resource.href) || resource);
        mark("fetch " + name + " start");
        marks["fetches " + name] = (marks["fetches " + name] || 0) + 1;
        const result = originalFetch.call(this, resource, ...rest);
        result.then(() => mark("fetch " + name + " answered"), () => mark("fetch " + name + " failed"));
        return result;
    };

    function send(text) {
        const handlers = window.webkit && window.webkit.messageHandlers;
        if (handlers && handlers.timeline) {
            handlers.timeline.postMessage(text);
            return;
        }
        const request = new XMLHttpRequest();
        request.open("POST", "/bridge/log", true);
        request.setRequestHeader("Content-Type", "application/json");
        request.send(JSON.stringify({ lines: [text] }));
    }

    function movieFetched() {
        return Object.keys(marks).some((name) => /^fetch .*\.swf answered$/.test(name));
    }

    // The answers' bodies, read in full.
    const arrayBuffer = Response.prototype.arrayBuffer;
    Response.prototype.arrayBuffer = function () {
        const name = fileName(this.url);
        mark("read " + name + " start");
        const result = arrayBuffer.call(this);
        result.then(() => mark("read " + name + " end"), () => mark("read " + name + " failed"));
        return result;
    };

    // The player reads its WebAssembly's body through a stream reader (to
    // show its progress): when the last of it came, from the first body of
    // a megabyte or more that was read to its end.
    const readBytes = new WeakMap();
    const read = ReadableStreamDefaultReader.prototype.read;
    ReadableStreamDefaultReader.prototype.read = function () {
        const result = read.call(this);
        result.then((chunk) => {
            const bytes = readBytes.get(this) || 0;
            if (!chunk.done && chunk.value)
                readBytes.set(this, bytes + chunk.value.byteLength);
            else if (chunk.done && bytes >= 1024 * 1024)
                mark("large body read");
        }, () => {});
        return result;
    };

    let reported = false;
    let moviePlaying = null;
    function report() {
        if (reported)
            return;
        if (!movieFetched() || !("player created" in marks)) {
            setTimeout(report, 100);
            return;
        }
        // The first frames run; the report goes out after them.
        if (moviePlaying === null) {
            moviePlaying = performance.now();
            setTimeout(report, 700);
            return;
        }
        reported = true;
        const navigation = performance.getEntriesByType("navigation")[0];
        const entries = performance.getEntriesByType("resource").map((entry) => [entry.name, entry.initiatorType, entry.startTime, entry.responseEnd]);
        send("timeline " + JSON.stringify({
            origin: performance.timeOrigin,
            marks: marks,
            entries: entries,
            navigation: navigation ? { responseEnd: navigation.responseEnd, domContentLoaded: navigation.domContentLoadedEventEnd, load: navigation.loadEventEnd } : {},
        }));
    }
    setTimeout(report, 100);
})();
