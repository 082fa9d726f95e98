// The movie host's side of the bridge between the player (Ruffle) and the
// movie view.
//
// Every message to the view is a synchronous POST to /bridge/<operation> on
// the page's own scheme, with a JSON body, so that a movie's call has its
// answer before the movie goes on:
//   ready      the player exists; the answer holds the movie to play
//   call       ExternalInterface.call(name, ...args): {name, args}
//   fscommand  fscommand(command, args): {command, args}
//   trace      trace() output: {lines}
//   log        the page's own problems: {lines}
//   failed     the player's core failed for good: the view starts the page anew
// The answers of call and fscommand carry the variables that the shell set
// while it handled them, as [name, value] pairs; the page sets them in the
// movie through the callback that the host actions register
// (resources/moviehost/hostactions.py), and hands a variable that a movie
// reads right after an FS command to the property getter that the host
// actions give it.
//
// The player plays the main movie as its root, from its file URL; every
// file URL that the movies ask for reaches the view through the player's
// URL rewrite rule, and the response URL, which the player takes for a
// movie's _url, is turned back into the file URL (brindlewickResponseURL,
// which the build makes the player call).
"use strict";

(function () {
    const BRIDGE = "/bridge/";
    const MAX_NESTING = 100;
    // The names of the host actions (resources/moviehost/hostactions.py):
    // their callback, and the two calls of their property getters and
    // setters, which the page answers itself.
    const SET_VARIABLE = "brindlewickSetVariable";
    const TAKE_VARIABLE = "brindlewick.takeVariable";
    const DROP_VARIABLE = "brindlewick.dropVariable";

    let player = null;
    let loads = 0;
    let handlersInstalled = false;
    // Assignments waiting for the player to accept them, in order.
    let pending = [];
    let pendingScheduled = false;
    // The player's core can fail (a panic inside it, seen rarely while it
    // starts, or a WebAssembly error such as the stack overflow of its own
    // conversion of a movie's call arguments); it is then dead for good, and
    // so is the WebAssembly memory that every player of the page shares. The
    // page then asks the view to start it anew, which it does a few times
    // in a row at most.
    let failureReported = false;
    let stageElement = null;
    let traces = [];
    let tracesScheduled = false;
    // The scheme's URL of the file URLs (file:///<path> is <filePrefix><path>).
    let filePrefix = null;

    function post(operation, body) {
        const request = new XMLHttpRequest();
        try {
            request.open("POST", BRIDGE + operation, false);
            request.setRequestHeader("Content-Type", "application/json");
            request.send(body);
        } catch (error) {
            return null;
        }
        if (request.status !== 200)
            return null;
        try {
            return JSON.parse(request.responseText);
        } catch (error) {
            return null;
        }
    }

    // JSON of a value from the player. Unlike JSON.stringify it keeps NaN
    // and the infinities, which JSON has no words for, as tagged objects
    // ({"$number": "NaN"}), and turns undefined (also inside lists) into
    // null. So that an object of the movie cannot pass for a tag, a key that
    // starts with "$" gets one "$" more; the view takes it away again.
    function encodeKey(key) {
        return JSON.stringify(key.startsWith("$") ? "$" + key : key);
    }

    // The largest message the view takes (BridgeMessages.h); the encoder
    // stops there.
    const MAX_MESSAGE_BYTES = 4 * 1024 * 1024;

    class OverBudget extends Error {}

    // The UTF-8 length of a text, as it goes out.
    function utf8Length(text) {
        let length = text.length;
        for (let i = 0; i < text.length; ++i) {
            const unit = text.charCodeAt(i);
            if (unit >= 0x800 && (unit < 0xD800 || unit > 0xDFFF))
                length += 2;
            else if (unit >= 0x80)
                length += 1;
        }
        return length;
    }

    // The JSON of `value`, at most `budget` bytes of it, or OverBudget
    // thrown. Lists and objects are written out wherever they occur, as the
    // player hands them over; one that holds itself (at any depth) is null
    // where it comes again, and so is anything nested deeper than
    // MAX_NESTING. A value that many others share is written out each time,
    // so the budget, not the value's size in memory, bounds the work.
    function encode(value, budget) {
        const parts = [];
        let size = 0;
        const open = new Set();
        function add(text) {
            size += text.length > budget ? text.length : utf8Length(text);
            if (size > budget)
                throw new OverBudget();
            parts.push(text);
        }
        function visit(item, depth) {
            if (depth > MAX_NESTING) {
                add("null");
                return;
            }
            switch (typeof item) {
            case "string":
                if (item.length > budget)
                    throw new OverBudget();
                add(JSON.stringify(item));
                return;
            case "number":
                if (Number.isFinite(item))
                    add(JSON.stringify(item));
                else
                    add("{\"$number\":\"" + (Number.isNaN(item) ? "NaN" : (item > 0 ? "Infinity" : "-Infinity")) + "\"}");
                return;
            case "boolean":
                add(item ? "true" : "false");
                return;
            case "object":
                if (item === null || open.has(item)) {
                    add("null");
                    return;
                }
                open.add(item);
                if (Array.isArray(item)) {
                    add("[");
                    for (let i = 0; i < item.length; ++i) {
                        if (i > 0)
                            add(",");
                        visit(item[i], depth + 1);
                    }
                    add("]");
                } else {
                    add("{");
                    let first = true;
                    for (const key of Object.keys(item)) {
                        add((first ? "" : ",") + encodeKey(key) + ":");
                        first = false;
                        visit(item[key], depth + 1);
                    }
                    add("}");
                }
                open.delete(item);
                return;
            default:
                add("null");
            }
        }
        visit(value, 0);
        return parts.join("");
    }

    // A trace or page message longer than this is cut: even when every
    // character takes six bytes as JSON, it fits one message.
    const MAX_LINE_CHARACTERS = 512 * 1024;
    let tracesBytes = 0;

    // The worst case of a line's size as JSON.
    function worstLineBytes(line) {
        return 6 * line.length + 3;
    }

    function cutLine(text) {
        if (text.length <= MAX_LINE_CHARACTERS)
            return text;
        let end = MAX_LINE_CHARACTERS;
        // Not between the two halves of a surrogate pair.
        const last = text.charCodeAt(end - 1);
        if (last >= 0xD800 && last <= 0xDBFF)
            --end;
        return text.slice(0, end) + " [cut: " + text.length + " characters]";
    }

    function flushTraces() {
        tracesScheduled = false;
        if (traces.length === 0)
            return;
        const lines = traces;
        traces = [];
        tracesBytes = 0;
        post("trace", JSON.stringify({ lines: lines }));
    }

    function log(text) {
        flushTraces();
        post("log", JSON.stringify({ lines: [cutLine(String(text))] }));
    }

    function onTrace(message) {
        // Traces go out in batches, but always before any other message, so
        // that the log keeps the movie's order.
        const line = cutLine(String(message));
        // A batch stays within one message.
        if (tracesBytes + worstLineBytes(line) > MAX_MESSAGE_BYTES - 64)
            flushTraces();
        traces.push(line);
        tracesBytes += worstLineBytes(line);
        if (!tracesScheduled) {
            tracesScheduled = true;
            queueMicrotask(flushTraces);
        }
    }

    // Sets what it can, in order; returns the rest. The player takes a
    // callback only while it is free or while it waits for an
    // ExternalInterface call; the host actions' callback answers true. A
    // value travels with "=" in front: the player would turn a text that is
    // empty or all blanks into "null". Callers put the rest in place of
    // `pending`: a setter of the host actions that the callback runs tells
    // the page (dropVariable), but that must not take the values after it
    // off the list.
    function applyAssignments(list) {
        let i = 0;
        for (; i < list.length; ++i) {
            const [name, value] = list[i];
            let done = false;
            try {
                done = player !== null && typeof player[SET_VARIABLE] === "function" && player[SET_VARIABLE](String(name), "=" + String(value)) === true;
            } catch (error) {
                done = false;
            }
            if (!done)
                break;
        }
        return list.slice(i);
    }

    // For the host actions' getter of a variable that the shell sets inside
    // FS commands: the latest value that the shell set and the movie has not
    // seen yet ("=" in front), which then no longer waits; or null.
    function takeVariable(name) {
        let found = null;
        pending = pending.filter(([key, value]) => {
            if (key !== name)
                return true;
            found = "=" + String(value);
            return false;
        });
        return found;
    }

    // For the host actions' setter: the movie wrote the variable itself, so
    // what the shell set before no longer counts.
    function dropVariable(name) {
        pending = pending.filter(([key]) => key !== name);
        return null;
    }

    // The URL the player takes for a movie that it fetched: the file URL
    // that a page URL of a file stands for, any other as it is.
    globalThis.brindlewickResponseURL = function (url) {
        if (typeof url === "string" && filePrefix !== null && url.startsWith(filePrefix))
            return "file:///" + url.slice(filePrefix.length);
        return url;
    };

    function schedulePending(delay) {
        if (pendingScheduled || pending.length === 0)
            return;
        pendingScheduled = true;
        const run = () => {
            pendingScheduled = false;
            pending = applyAssignments(pending);
            // Not taken yet (the movie is still loading): try again shortly.
            schedulePending(20);
        };
        if (delay > 0)
            setTimeout(run, delay);
        else
            queueMicrotask(run);
    }

    function assignmentsOf(reply) {
        return reply && Array.isArray(reply.assignments) ? reply.assignments.filter((item) => Array.isArray(item) && item.length === 2) : [];
    }

    // Ruffle evaluates every ExternalInterface.call through this function
    // (the build rewrites its one evaluation template to call it). The host
    // actions' own calls are answered here and never reach the shell.
    globalThis.brindlewickCallExternal = function (name, args) {
        if (name === TAKE_VARIABLE)
            return takeVariable(String(Array.isArray(args) ? args[0] : ""));
        if (name === DROP_VARIABLE)
            return dropVariable(String(Array.isArray(args) ? args[0] : ""));
        flushTraces();
        const list = Array.isArray(args) ? args : [];
        const head = "{\"name\":" + JSON.stringify(String(name)) + ",\"args\":";
        let message;
        try {
            message = head + encode(list, MAX_MESSAGE_BYTES - utf8Length(head) - 1) + "}";
        } catch (error) {
            if (!(error instanceof OverBudget))
                throw error;
            // The call fails for the movie, as one the view could not answer.
            log("the arguments of the call " + JSON.stringify(String(name).slice(0, 100)) + " are over " + MAX_MESSAGE_BYTES + " bytes; the call fails");
            return null;
        }
        const reply = post("call", message);
        // The player is waiting for this call's answer and takes the
        // callback at once: the movie sees the variables when the call
        // returns.
        pending = applyAssignments(pending.concat(assignmentsOf(reply)));
        schedulePending(0);
        return reply && typeof reply.result === "string" ? reply.result : null;
    };

    function onFSCommand(command, args) {
        flushTraces();
        const reply = post("fscommand", JSON.stringify({ command: String(command), args: args === undefined || args === null ? "" : String(args) }));
        // While a movie runs an FS command the player holds its core and
        // refuses callbacks (unlike an ExternalInterface call). A variable
        // with a getter of the host actions (m_LipSync) is there as soon as
        // the movie reads it; the page sets them all as soon as the movie's
        // actions have run, before its next frame.
        pending = pending.concat(assignmentsOf(reply));
        schedulePending(0);
        return true;
    }

    // The player fetches a file URL through the view: its rewrite rule
    // turns file:///<path> into <filePrefix><path>.
    const FILE_URL = /^file:\/\/(localhost)?\//i;

    function createPlayer() {
        const created = window.RufflePlayer.newest().createPlayer();
        created.id = "player";
        created.tabIndex = 0;
        stageElement.appendChild(created);
        return created;
    }

    function onPlayerFailed() {
        if (failureReported)
            return;
        failureReported = true;
        flushTraces();
        post("failed", "{}");
    }

    async function load(movie) {
        const id = ++loads;
        filePrefix = movie.fileRewrite;
        const options = {
            url: movie.url,
            base: movie.base,
            backgroundColor: movie.backgroundColor,
            allowScriptAccess: !movie.security,
            allowNetworking: "all",
            autoplay: "on",
            splashScreen: false,
            unmuteOverlay: "hidden",
            contextMenu: movie.sendRightClick ? "off" : "on",
            openUrlMode: "deny",
            upgradeToHttps: false,
            warnOnUnsupportedContent: false,
            showSwfDownload: false,
            letterbox: "on",
            logLevel: "error",
            // The view chooses by the machine's graphics (the canvas
            // renderer under software GL, the player's own WebGL renderer
            // with a GPU: its wgpu renderer was seen to panic), and the
            // canvas renderer once the player failed. The player tries its
            // others when the one asked for cannot start.
            preferredRenderer: movie.renderer || "webgl",
            // Absolute file URLs of the movies go through the view as well.
            urlRewriteRules: [[FILE_URL, movie.fileRewrite]],
        };
        try {
            await player.ruffle().load(options);
        } catch (error) {
            // A load that a newer one replaced fails quietly.
            if (id === loads)
                log("cannot play the movie: " + error);
            return;
        }
        if (id !== loads)
            return;
        player.ruffle().traceObserver = onTrace;
        if (!handlersInstalled) {
            player.ruffle().addFSCommandHandler(onFSCommand);
            handlersInstalled = true;
        }
        try {
            player.focus();
        } catch (error) {
            // Keys then reach the movie after a click.
        }
    }

    globalThis.brindlewickHost = {
        start(stage) {
            // The page's Content-Security-Policy refuses any script that is
            // not one of our files: among them the javascript: addresses
            // that a movie's getURL() asks the player to open. Each refusal
            // is one line in the log.
            window.addEventListener("securitypolicyviolation", (event) => {
                const what = event.sample ? event.sample : event.blockedURI;
                log("refused by the page's security policy (" + event.effectiveDirective + "): " + what);
            });
            window.addEventListener("error", (event) => {
                log("page error: " + event.message);
                // Only the player's WebAssembly throws these, and its core
                // does not recover from them; nor from a stack overflow that
                // nobody caught (JavaScriptCore's is a RangeError, also when
                // the WebAssembly overflows; seen while the player starts on
                // a busy machine, after which the movie never played).
                const message = String(event.message);
                if (event.error instanceof WebAssembly.RuntimeError || message.includes("RuntimeError")
                    || message.includes("RangeError: Maximum call stack size exceeded"))
                    onPlayerFailed();
            });
            window.addEventListener("unhandledrejection", (event) => log("page error: " + event.reason));
            // The player reports its own failures (a panic of its core, a
            // movie it cannot read) on the console; without this they would
            // be lost.
            const consoleError = console.error;
            console.error = function (...parts) {
                const text = parts.map(String).join(" ");
                log("player error: " + text);
                const result = consoleError.apply(console, parts);
                if (text.includes("panicked at"))
                    onPlayerFailed();
                return result;
            };
            stageElement = stage;
            try {
                player = createPlayer();
            } catch (error) {
                log("cannot start the player: " + error);
                return;
            }
            const reply = post("ready", "{}");
            pending = pending.concat(assignmentsOf(reply));
            schedulePending(0);
            if (reply && reply.movie)
                load(reply.movie);
        },
        loadMovie(movie) {
            if (player !== null)
                load(movie);
        },
        setVariable(name, value) {
            pending = applyAssignments(pending.concat([[name, value]]));
            schedulePending(0);
        },
    };
})();
