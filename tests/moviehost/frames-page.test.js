// The host page's frame filter (resources/moviehost/frames.js) under
// Node.js, with stand-ins for the 2D canvas, paths, matrices and animation
// frames that record what reaches the real canvas: a frame that draws what
// the canvas already shows is left out, and everything else reaches the
// canvas complete and in the player's order.
//
//     node --test tests/moviehost/frames-page.test.js

"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const test = require("node:test");
const v8 = require("node:v8");
const vm = require("node:vm");

v8.setFlagsFromString("--expose-gc");
const collectGarbage = vm.runInNewContext("gc");

const SCRIPT = fs.readFileSync(path.join(__dirname, "..", "..", "resources", "moviehost", "frames.js"), "utf8");

// A page with the filter loaded. `drawn` lists what reached any canvas, as
// "<canvas id> <call>(<arguments>)" or "<canvas id> <property>=<value>".
function startPage() {
    const page = { drawn: [], frameCallbacks: [] };
    const describe = (value) => {
        if (value && typeof value === "object" && "recipe" in value)
            return "path";
        if (value && typeof value === "object" && "a" in value)
            return "m(" + [value.a, value.b, value.c, value.d, value.e, value.f].join(",") + ")";
        return JSON.stringify(value);
    };
    class HTMLCanvasElement {
        constructor(id, connected) {
            this.id = id;
            this.isConnected = connected;
            this._width = 300;
        }
        get width() { return this._width; }
        set width(value) { this._width = value; page.drawn.push(this.id + " width=" + value); }
        get height() { return 150; }
        set height(value) { page.drawn.push(this.id + " height=" + value); }
        getContext() { return new CanvasRenderingContext2D(this); }
    }
    class CanvasRenderingContext2D {
        constructor(canvas) {
            this.canvas = canvas;
            this._fillStyle = "#000000";
        }
        get fillStyle() { return this._fillStyle; }
        set fillStyle(value) { this._fillStyle = value; page.drawn.push(this.canvas.id + " fillStyle=" + value); }
        getImageData() { page.drawn.push(this.canvas.id + " getImageData()"); return {}; }
        createLinearGradient() { return new CanvasGradient(); }
    }
    for (const name of ["clearRect", "fillRect", "fill", "setTransform", "save", "restore", "drawImage", "setLineDash"]) {
        CanvasRenderingContext2D.prototype[name] = function (...args) {
            page.drawn.push(this.canvas.id + " " + name + "(" + args.map(describe).join(",") + ")");
        };
    }
    class CanvasGradient {
        addColorStop() { }
    }
    class DOMMatrixReadOnly {
        constructor(values = [1, 0, 0, 1, 0, 0]) {
            [this.a, this.b, this.c, this.d, this.e, this.f] = values;
            this.is2D = true;
        }
        toString() { return "matrix(" + [this.a, this.b, this.c, this.d, this.e, this.f].join(", ") + ")"; }
    }
    class DOMMatrix extends DOMMatrixReadOnly {
        static fromMatrix(other) { return new DOMMatrix([other.a, other.b, other.c, other.d, other.e, other.f]); }
    }
    class Path2D {
        constructor() { this.recipe = []; }
        // What the real path keeps of another is a copy of its outline, not
        // the other path itself.
        addPath(other, matrix) { this.recipe.push(["addPath", [...other.recipe], matrix]); }
        moveTo(x, y) { this.recipe.push(["moveTo", x, y]); }
        lineTo(x, y) { this.recipe.push(["lineTo", x, y]); }
    }
    const context = {
        HTMLCanvasElement, CanvasRenderingContext2D, CanvasGradient, CanvasPattern: class { }, DOMMatrixReadOnly, DOMMatrix, Path2D, WeakRef,
        requestAnimationFrame(callback) { page.frameCallbacks.push(callback); return page.frameCallbacks.length; },
    };
    context.globalThis = context;
    vm.createContext(context);
    vm.runInContext(SCRIPT, context);
    page.window = context;
    page.visible = new context.HTMLCanvasElement("main", true).getContext("2d");
    page.offscreen = new context.HTMLCanvasElement("bitmap", false).getContext("2d");
    // Runs `draw` inside one animation frame; returns what reached the
    // canvases in it.
    page.frame = (draw) => {
        page.drawn = [];
        page.window.requestAnimationFrame(draw);
        page.frameCallbacks.shift()(0);
        return page.drawn;
    };
    return page;
}

// A frame as the player's canvas renderer draws one: background, then a
// shape's path placed with a matrix in a path of its own.
function playerFrame(page, shape, x, colour = "#ff0000") {
    const context = page.visible;
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.fillStyle = "#2050a0";
    context.fillRect(0, 0, 640, 480);
    const placed = new page.window.Path2D();
    placed.addPath(shape, new page.window.DOMMatrix([1, 0, 0, 1, x, 0]));
    context.fillStyle = colour;
    context.fill(placed);
}

function shapePath(page) {
    const shape = new page.window.Path2D();
    shape.moveTo(0, 0);
    shape.lineTo(10, 0);
    shape.lineTo(10, 10);
    return shape;
}

test("a frame that draws what the canvas shows is left out; a changed one is drawn whole and in order", () => {
    const page = startPage();
    const shape = shapePath(page);
    const first = page.frame(() => playerFrame(page, shape, 5));
    assert.deepEqual(first, [
        "main setTransform(1,0,0,1,0,0)", "main fillStyle=#2050a0", "main fillRect(0,0,640,480)",
        "main fillStyle=#ff0000", "main fill(path)",
    ]);
    // The same drawing with fresh paths and matrices of the same values.
    assert.deepEqual(page.frame(() => playerFrame(page, shape, 5)), []);
    assert.deepEqual(page.frame(() => playerFrame(page, shape, 5)), []);
    // The shape moved, or its colour changed: drawn.
    assert.deepEqual(page.frame(() => playerFrame(page, shape, 6)), first);
    assert.equal(page.frame(() => playerFrame(page, shape, 6, "#00ff00")).length, 5);
    // Back to a drawing shown two frames ago: drawn, since it is not what
    // the canvas shows now.
    assert.equal(page.frame(() => playerFrame(page, shape, 5)).length, 5);
    // A frame that draws nothing leaves the canvas as it is.
    assert.deepEqual(page.frame(() => { }), []);
    assert.deepEqual(page.frame(() => playerFrame(page, shape, 5)), []);
    assert.deepEqual({ ...page.window.brindlewickFrames.counts }, { frames: 8, painted: 4, skipped: 3, direct: 0 });
});

test("a frame that changes an offscreen canvas is drawn as it comes, in the player's order", () => {
    const page = startPage();
    const shape = shapePath(page);
    page.frame(() => playerFrame(page, shape, 5));
    const drawn = page.frame(() => {
        page.visible.fillRect(0, 0, 640, 480);
        page.offscreen.fillRect(1, 1, 2, 2);
        page.visible.drawImage(page.offscreen.canvas, 0, 0);
    });
    assert.deepEqual(drawn, ["main fillRect(0,0,640,480)", "bitmap fillRect(1,1,2,2)", 'main drawImage({"id":"bitmap","isConnected":false,"_width":300},0,0)']);
    // The bitmap may have changed under the same calls: the next frame is
    // drawn too, then it is known again.
    const frame = () => { page.visible.fillRect(0, 0, 640, 480); page.visible.drawImage(page.offscreen.canvas, 0, 0); };
    assert.equal(page.frame(frame).length, 2);
    assert.deepEqual(page.frame(frame), []);
});

test("reading the canvas or its state, and changing a path already drawn, draw what waits first", () => {
    const page = startPage();
    const shape = shapePath(page);
    let seen = null;
    const drawn = page.frame(() => {
        page.visible.fillStyle = "#123456";
        seen = page.visible.fillStyle;
        page.visible.getImageData(0, 0, 1, 1);
        page.visible.fillRect(0, 0, 1, 1);
    });
    assert.equal(seen, "#123456");
    assert.deepEqual(drawn, ["main fillStyle=#123456", "main getImageData()", "main fillRect(0,0,1,1)"]);

    page.frame(() => playerFrame(page, shape, 5));
    assert.deepEqual(page.frame(() => playerFrame(page, shape, 5)), []);
    // The shape's own path changes: the same calls now draw something else.
    shape.lineTo(0, 10);
    assert.equal(page.frame(() => playerFrame(page, shape, 5)).length, 5);
});

test("drawing outside an animation frame and resizing the canvas are done at once and paint the next frame", () => {
    const page = startPage();
    const shape = shapePath(page);
    page.frame(() => playerFrame(page, shape, 5));
    page.drawn = [];
    page.visible.fillRect(0, 0, 5, 5);
    assert.deepEqual(page.drawn, ["main fillRect(0,0,5,5)"]);
    assert.equal(page.frame(() => playerFrame(page, shape, 5)).length, 5);
    page.drawn = [];
    page.visible.canvas.width = 800;
    assert.deepEqual(page.drawn, ["main width=800"]);
    assert.equal(page.frame(() => playerFrame(page, shape, 5)).length, 5);
    assert.deepEqual(page.frame(() => playerFrame(page, shape, 5)), []);
});

test("a list argument is compared by its items, and a frame that throws still ends", () => {
    const page = startPage();
    page.frame(() => page.visible.setLineDash([2, 3]));
    assert.deepEqual(page.frame(() => page.visible.setLineDash([2, 3])), []);
    assert.deepEqual(page.frame(() => page.visible.setLineDash([2, 4])), ["main setLineDash([2,4])"]);
    assert.throws(() => page.frame(() => { page.visible.fillRect(0, 0, 1, 1); throw new Error("player"); }));
    // What the frame drew before it failed is on the canvas.
    assert.deepEqual(page.drawn, ["main fillRect(0,0,1,1)"]);
    assert.deepEqual(page.frame(() => page.visible.fillRect(0, 0, 2, 2)), ["main fillRect(0,0,2,2)"]);
});

test("a path made from another does not keep that one alive; once it is gone, a frame made the same way is painted", async () => {
    const page = startPage();
    // The player keeps the placed path and lets the shape's own path go.
    const placeShape = () => {
        const shape = shapePath(page);
        const placed = new page.window.Path2D();
        placed.addPath(shape, new page.window.DOMMatrix([1, 0, 0, 1, 5, 0]));
        return { placed, shape: new WeakRef(shape) };
    };
    const drawPlaced = (placed) => {
        page.visible.fillStyle = "#ff0000";
        page.visible.fill(placed);
    };
    const first = placeShape();
    assert.equal(page.frame(() => drawPlaced(first.placed)).length, 2);
    assert.deepEqual(page.frame(() => drawPlaced(first.placed)), []);
    // A weak reference holds until the current job ends.
    await new Promise(setImmediate);
    collectGarbage();
    assert.equal(first.shape.deref(), undefined, "the recipe keeps the shape's path alive");
    // The same path still draws nothing new.
    assert.deepEqual(page.frame(() => drawPlaced(first.placed)), []);
    // A placed path made the same way from another shape's path cannot be
    // told from the first one any more, so it is painted.
    const second = placeShape();
    assert.equal(page.frame(() => drawPlaced(second.placed)).length, 2);
});
