// Keeps the player from painting a frame that looks exactly like the one
// on screen.
//
// The player runs every frame of a movie at the movie's frame rate and
// draws each one afresh on its canvas, even when nothing moved: a still
// picture at 24 frames a second is painted 24 times a second, and every
// painting makes the web view composite and present the page again. Under
// software rendering that is most of a core for nothing.
//
// This script sits between the player and the 2D canvas it draws on (the
// player's canvas renderer). The drawing of the visible canvas during one
// animation frame is recorded instead of being done; when the frame ends,
// the recording is played onto the canvas unless it is the same, call for
// call and argument for argument, as the last one played: then the canvas
// already shows it. The movie's frames all still run, at their rate, with
// their scripts and sounds; only a painting that would change no pixel is
// left out. Whatever the player draws that a recording cannot stand for (a
// bitmap or path it changed, an offscreen canvas, a read of the canvas or
// of its state, drawing outside an animation frame, a resized canvas) plays
// the frame at once, as it comes, and the next frame is painted whole.
"use strict";

(function () {
    const Context = globalThis.CanvasRenderingContext2D;
    if (typeof Context !== "function" || typeof globalThis.requestAnimationFrame !== "function")
        return;
    const proto = Context.prototype;

    // Calls that only draw or change the drawing state, and return nothing.
    const DRAWING_CALLS = [
        "arc", "arcTo", "beginPath", "bezierCurveTo", "clearRect", "clip", "closePath", "drawImage", "ellipse",
        "fill", "fillRect", "fillText", "lineTo", "moveTo", "quadraticCurveTo", "rect", "resetTransform",
        "restore", "rotate", "roundRect", "save", "scale", "setLineDash", "setTransform", "stroke", "strokeRect",
        "strokeText", "transform", "translate",
    ];
    const STATE_PROPERTIES = [
        "direction", "fillStyle", "filter", "font", "fontKerning", "globalAlpha", "globalCompositeOperation",
        "imageSmoothingEnabled", "imageSmoothingQuality", "letterSpacing", "lineCap", "lineDashOffset", "lineJoin",
        "lineWidth", "miterLimit", "shadowBlur", "shadowColor", "shadowOffsetX", "shadowOffsetY", "strokeStyle",
        "textAlign", "textBaseline", "textRendering", "wordSpacing",
    ];

    const SET = 1;
    const CALL = 2;
    // Inside an animation frame: the drawing of the visible canvas waits in
    // `recording` (context, kind, name or setter, function, arguments).
    let inFrame = false;
    let recording = [];
    // This frame is being drawn as it comes.
    let drawingThrough = false;
    // What the canvas shows: the recording last played, or null when that
    // is not known.
    let shown = null;
    const counts = { frames: 0, painted: 0, skipped: 0, direct: 0 };

    function play(list) {
        for (const [context, kind, , action, args] of list) {
            if (kind === SET)
                action.call(context, args[0]);
            else
                action.apply(context, args);
        }
    }

    // From here to the end of the frame everything is drawn as it comes.
    function drawThrough() {
        if (inFrame && !drawingThrough) {
            drawingThrough = true;
            play(recording);
            recording = [];
        }
        shown = null;
    }

    // Paths: how each was made, as a list of [call, arguments], for the
    // ones the player builds anew for every frame (a shape's path placed
    // with a matrix); a long path is known by its identity alone. A path
    // that a recording has used must not change under it.
    //
    // A path that a recipe was made from (the shape's path in addPath) is
    // held there by a weak reference: the player often keeps only the path
    // it made from it, and a strong one would keep the other path, its
    // whole outline, alive beside it for as long as that one lives. Once it
    // is gone, the recipe matches nothing and the frame is painted.
    const NativePath = globalThis.Path2D;
    const MAX_RECIPE = 64;
    const recipes = new WeakMap();
    const usedPaths = new WeakSet();
    const Matrix = globalThis.DOMMatrixReadOnly;

    function isMatrix(value) {
        return typeof Matrix === "function" && value instanceof Matrix;
    }

    const Weak = globalThis.WeakRef;

    function isPath(value) {
        return typeof NativePath === "function" && value instanceof NativePath;
    }

    // An argument as it is when the call is made: matrices and lists are
    // copied, since the player may change them afterwards.
    function snapshot(value) {
        if (isMatrix(value))
            return DOMMatrix.fromMatrix(value);
        if (Array.isArray(value))
            return value.map(snapshot);
        if (isPath(value))
            usedPaths.add(value);
        return value;
    }

    // An argument as a recipe keeps it: as snapshot() does, but a path by a
    // weak reference where the engine has them.
    function ingredient(value) {
        if (isPath(value)) {
            usedPaths.add(value);
            return typeof Weak === "function" ? new Weak(value) : value;
        }
        if (Array.isArray(value))
            return value.map(ingredient);
        return snapshot(value);
    }

    function sameValue(a, b, depth) {
        if (Object.is(a, b))
            return true;
        if (depth > 4 || typeof a !== "object" || typeof b !== "object" || a === null || b === null)
            return false;
        if (typeof Weak === "function" && a instanceof Weak) {
            if (!(b instanceof Weak))
                return false;
            const pathA = a.deref();
            const pathB = b.deref();
            return pathA !== undefined && pathB !== undefined && sameValue(pathA, pathB, depth + 1);
        }
        if (Array.isArray(a))
            return Array.isArray(b) && sameList(a, b, depth + 1);
        if (isMatrix(a))
            return isMatrix(b) && a.is2D === b.is2D && a.toString() === b.toString();
        if (isPath(a)) {
            const recipeA = recipes.get(a);
            const recipeB = recipes.get(b);
            return Array.isArray(recipeA) && Array.isArray(recipeB) && sameList(recipeA, recipeB, depth + 1);
        }
        return false;
    }

    function sameList(a, b, depth) {
        if (a.length !== b.length)
            return false;
        for (let i = 0; i < a.length; ++i) {
            if (!sameValue(a[i], b[i], depth))
                return false;
        }
        return true;
    }

    function sameArguments(a, b) {
        return sameList(a, b, 0);
    }

    function sameDrawing(a, b) {
        if (a === null || b === null || a.length !== b.length)
            return false;
        for (let i = 0; i < a.length; ++i) {
            const [contextA, kindA, nameA, , argsA] = a[i];
            const [contextB, kindB, nameB, , argsB] = b[i];
            if (contextA !== contextB || kindA !== kindB || nameA !== nameB || !sameArguments(argsA, argsB))
                return false;
        }
        return true;
    }

    function endFrame() {
        inFrame = false;
        ++counts.frames;
        if (drawingThrough) {
            drawingThrough = false;
            ++counts.direct;
            return;
        }
        const list = recording;
        recording = [];
        if (list.length === 0)
            return;
        if (sameDrawing(list, shown)) {
            ++counts.skipped;
            return;
        }
        play(list);
        shown = list;
        ++counts.painted;
    }

    function isVisible(context) {
        const canvas = context.canvas;
        return canvas !== undefined && canvas !== null && canvas.isConnected === true;
    }

    // Whether a drawing call on `context` waits in the recording; otherwise
    // it is done at once, and what it changes (an offscreen canvas, which
    // the visible one may show) makes the next frame paint.
    function records(context) {
        if (!isVisible(context)) {
            drawThrough();
            return false;
        }
        if (!inFrame || drawingThrough) {
            shown = null;
            return false;
        }
        return true;
    }

    for (const name of DRAWING_CALLS) {
        const original = proto[name];
        if (typeof original !== "function")
            continue;
        proto[name] = function (...args) {
            if (!records(this))
                return original.apply(this, args);
            recording.push([this, CALL, name, original, args.map(snapshot)]);
            return undefined;
        };
    }
    for (const name of STATE_PROPERTIES) {
        const descriptor = Object.getOwnPropertyDescriptor(proto, name);
        if (!descriptor || typeof descriptor.set !== "function" || typeof descriptor.get !== "function")
            continue;
        Object.defineProperty(proto, name, {
            configurable: true,
            enumerable: descriptor.enumerable,
            get() {
                // The state as the player set it: what waits is done first.
                if (inFrame && !drawingThrough && recording.length > 0)
                    drawThrough();
                return descriptor.get.call(this);
            },
            set(value) {
                if (!records(this)) {
                    descriptor.set.call(this, value);
                    return;
                }
                recording.push([this, SET, name, descriptor.set, [value]]);
            },
        });
    }
    // Calls that make something without touching the canvas.
    const MAKING_CALLS = [
        "createConicGradient", "createImageData", "createLinearGradient", "createPattern", "createRadialGradient",
        "getContextAttributes", "isContextLost",
    ];
    // Every other call of a context reads the canvas or its state (pixels,
    // text metrics, the transform, hit tests) or changes its pixels: what
    // waits is done first, and the frame is drawn as it comes.
    for (const name of Object.getOwnPropertyNames(proto)) {
        if (name === "constructor" || DRAWING_CALLS.includes(name) || STATE_PROPERTIES.includes(name) || MAKING_CALLS.includes(name))
            continue;
        const descriptor = Object.getOwnPropertyDescriptor(proto, name);
        if (!descriptor || typeof descriptor.value !== "function")
            continue;
        const original = descriptor.value;
        const changesPixels = name === "putImageData" || name === "reset";
        proto[name] = function (...args) {
            if (changesPixels || isVisible(this))
                drawThrough();
            return original.apply(this, args);
        };
    }
    // Things a recording refers to by identity must not change under it.
    function changesWhatIsDrawn(type, names) {
        if (typeof type !== "function")
            return;
        for (const name of names) {
            const original = type.prototype[name];
            if (typeof original !== "function")
                continue;
            type.prototype[name] = function (...args) {
                drawThrough();
                return original.apply(this, args);
            };
        }
    }
    if (typeof NativePath === "function") {
        const RecordedPath = class Path2D extends NativePath {
            constructor(...args) {
                super(...args);
                recipes.set(this, [["new", args.map(ingredient)]]);
            }
        };
        for (const name of ["addPath", "arc", "arcTo", "bezierCurveTo", "closePath", "ellipse", "lineTo", "moveTo", "quadraticCurveTo", "rect", "roundRect"]) {
            const original = NativePath.prototype[name];
            if (typeof original !== "function")
                continue;
            NativePath.prototype[name] = function (...args) {
                if (usedPaths.has(this))
                    drawThrough();
                const recipe = recipes.get(this);
                if (Array.isArray(recipe))
                    recipes.set(this, recipe.length < MAX_RECIPE ? (recipe.push([name, args.map(ingredient)]), recipe) : null);
                return original.apply(this, args);
            };
        }
        globalThis.Path2D = RecordedPath;
    }
    changesWhatIsDrawn(globalThis.CanvasGradient, ["addColorStop"]);
    changesWhatIsDrawn(globalThis.CanvasPattern, ["setTransform"]);
    // A canvas whose size is set is cleared.
    for (const name of ["width", "height"]) {
        const descriptor = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, name);
        if (!descriptor || typeof descriptor.set !== "function")
            continue;
        Object.defineProperty(HTMLCanvasElement.prototype, name, {
            configurable: true,
            enumerable: descriptor.enumerable,
            get: descriptor.get,
            set(value) {
                drawThrough();
                descriptor.set.call(this, value);
            },
        });
    }

    const requestFrame = globalThis.requestAnimationFrame;
    globalThis.requestAnimationFrame = function (callback) {
        return requestFrame.call(globalThis, (time) => {
            inFrame = true;
            drawingThrough = false;
            recording = [];
            try {
                return callback(time);
            } finally {
                endFrame();
            }
        });
    };

    globalThis.brindlewickFrames = { counts };
})();
