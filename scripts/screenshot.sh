#!/usr/bin/env bash
# Takes a screenshot of the sample course running in the application, on a
# private 1024x768 Xvfb of its own, into docs/screenshot.png.
#
# Usage: scripts/screenshot.sh [--bundle BUNDLE] [--output PNG] [--press KEY]...
#   --bundle  the application bundle (default: build/Brindlewick.app)
#   --output  where the picture goes (default: docs/screenshot.png)
#   --press   a button of the sample course to press first, by its key in
#             sample/layout.py (default: lesson2); give --press none for the
#             start screen. When the last is a lesson, the picture is taken
#             while it speaks its word, the mouth open.
#
# Needs Xvfb, xdotool and ImageMagick's import. Everything it starts is
# stopped by its process id when it ends.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bundle="$top/build/Brindlewick.app"
output="$top/docs/screenshot.png"
presses=()
while [ $# -gt 0 ]; do
    case "$1" in
        --bundle) bundle=$2; shift 2 ;;
        --output) output=$2; shift 2 ;;
        --press) presses+=("$2"); shift 2 ;;
        -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "screenshot.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
[ ${#presses[@]} -gt 0 ] || presses=(lesson2)
program="$bundle/Contents/MacOS/brindlewick"
[ -x "$program" ] || { echo "screenshot.sh: no program at $program (build first)" >&2; exit 1; }
for tool in Xvfb xdotool import python3; do
    command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing (Debian: apt-get install xvfb xdotool imagemagick)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/brindlewick-screenshot.XXXXXX")
xvfb_pid=""
app_pid=""
stop() {
    local pid
    for pid in "$app_pid" "$xvfb_pid"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -9 "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap stop EXIT

# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
    local deadline=$((SECONDS + $2))
    until eval "$1"; do
        if [ $SECONDS -ge $deadline ]; then
            echo "screenshot.sh: timed out waiting for: $1" >&2
            [ -f "$work/app.log" ] && sed 's/^/  /' "$work/app.log" >&2
            return 1
        fi
        sleep 0.1
    done
}

# Xvfb picks a free display itself and writes its number to descriptor 3.
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 'grep -q "^[0-9][0-9]*$" "$work/display"' 10
display=":$(cat "$work/display")"

mkdir -p "$work/home" "$work/tmp" && mkdir -m 700 "$work/runtime"
env -i PATH="$PATH" HOME="$work/home" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime" \
    XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/home/.local/share" \
    DISPLAY="$display" GDK_BACKEND=x11 LANG=C.UTF-8 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory \
    "$program" </dev/null >"$work/app.log" 2>&1 &
app_pid=$!

traced() { grep -q "^brindlewick: trace: $1" "$work/app.log"; }
wait_for 'traced "sample course ready"' 60

# Without a window manager the window covers the whole screen, so the
# stage's points are the screen's.
for key in "${presses[@]}"; do
    [ "$key" = none ] && continue
    position=$(python3 -B -c 'import sys; sys.path.insert(0, sys.argv[1]); import layout
x, y = layout.BUTTONS_BY_KEY[sys.argv[2]].centre; print(int(x), int(y))' "$top/sample" "$key")
    DISPLAY="$display" xdotool mousemove --sync 0 0 mousemove --sync $position
    wait_for "traced 'over $key'" 10
    DISPLAY="$display" xdotool click 1
    wait_for "traced 'press $key'" 10
done
# Let what the presses started load and draw; keep the pointer off the buttons.
DISPLAY="$display" xdotool mousemove --sync 1010 10
last=${presses[${#presses[@]}-1]}
if [[ "$last" == lesson* ]]; then
    # A lesson speaks its letter, then its word: wait until the mouth has
    # been open for two frames more than the letter takes (its track's
    # first open run), in the word.
    frames=$(python3 -B -c 'import os, re, sys; sys.path.insert(0, sys.argv[1]); import layout
with open(os.path.join(sys.argv[2], "Contents/Resources/LipSync", layout.TRACKS[sys.argv[3]] + ".LIP"), "rb") as f:
    data = f.read()
codes = "".join("1" if code else "0" for code in data[20:20 + int.from_bytes(data[16:18], "little")])
print(len(re.search("1+", codes).group(0)) + 2)' "$top/sample" "$bundle" "$last")
    open_frames() { grep -cE "^brindlewick: trace: $last mouth [0-9.]+ [1-5] " "$work/app.log" || true; }
    wait_for '[ "$(open_frames)" -ge "$frames" ]' 20
else
    sleep 2
fi

mkdir -p "$(dirname "$output")"
import -display "$display" -window root "$output"
echo "screenshot.sh: wrote $output"
