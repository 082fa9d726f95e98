#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/. Safe
# to run again: each step is skipped when there is nothing to do.
#
#   scripts/setup.sh           what building and running the application
#                              needs (./run); builds the application only
#   scripts/setup.sh --tests   that and what the tests, benchmarks and
#                              fuzzing need (./test); builds everything
#
# Missing Debian packages are installed with apt-get: as root directly,
# otherwise with sudo when sudo needs no password. Failing both, it prints
# the apt-get line to run and exits with status 1.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

say() { printf '==> %s\n' "$*"; }

mode=app
case "${1:-}" in
    "") ;;
    --tests) mode=tests ;;
    -h|--help)
        sed -n '2,13s/^# \{0,1\}//p' "$0"
        exit 0 ;;
    *)
        echo "usage: $0 [--tests]" >&2
        exit 2 ;;
esac

# Building and running: the compiler and build tools, the desktop
# libraries, the GStreamer plug-ins the application plays and records
# with, Crypto++, zlib (the movie host reads compressed movies' headers),
# nlohmann-json (the page's bridge messages), CLI11 (the tool's options),
# libsndfile (the tool reads voice recordings), Python (the SWF writer
# makes the movies), espeak-ng (the voices of the sample course's lessons;
# the sample's build alone needs it), rsvg-convert (the icon's PNG sizes)
# and npm (the Flash player runtime).
app_packages=(
    build-essential cmake ninja-build pkg-config python3 espeak-ng librsvg2-bin
    libgtk-3-dev libwebkit2gtk-4.1-dev
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-pulseaudio
    libcrypto++-dev zlib1g-dev libcli11-dev nlohmann-json3-dev libsndfile1-dev
)
command -v npm >/dev/null 2>&1 || app_packages+=(nodejs npm)

# The tests, benchmarks and fuzzing: clang and its sanitizer runtimes,
# GoogleTest, Google Benchmark, OpenSSL (a benchmark compares with it), the
# X server, window manager and X tools of the end-to-end tests, the Wayland
# compositors (weston, and mutter on a D-Bus session bus of its own) the
# window is tested on, the screenshot tools (xwd, gdk-pixbuf-pixdata), the
# GStreamer tools, the sound servers the recording tests start (PulseAudio,
# and PipeWire with pipewire-pulse, WirePlumber and a D-Bus daemon for its
# session bus), and the validators and lintian of the install tests.
test_packages=(
    clang libclang-rt-14-dev
    googletest libgtest-dev libbenchmark-dev libssl-dev
    xvfb openbox xdotool x11-utils x11-apps weston mutter dbus-daemon libgdk-pixbuf2.0-bin gstreamer1.0-tools
    pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber
    desktop-file-utils appstream lintian
)

packages=("${app_packages[@]}")
[ "$mode" = tests ] && packages+=("${test_packages[@]}")

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing Debian packages: ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        as_root=()
    elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
        as_root=(sudo -n)
    else
        {
            echo "These Debian packages are missing. Install them as root, then run this again as yourself:"
            echo
            echo "    sudo apt-get install --no-install-recommends ${missing[*]}"
        } >&2
        exit 1
    fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
else
    say "Debian packages: all present"
fi

# The Flash player runtime (Ruffle) from npm, exactly as package-lock.json pins it.
if [ -f package-lock.json ]; then
    if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
        say "installing npm packages (npm ci)"
        npm ci --no-audit --no-fund
    else
        say "npm packages: up to date"
    fi
fi

# The application alone builds without the test tools; the tests need the
# full build. A build/ configured by either keeps its settings until the
# other asks for more.
cached() { sed -n "s/^$1:[A-Z]*=//p" build/CMakeCache.txt 2>/dev/null; }
if [ "$mode" = tests ]; then
    if [ "$(cached BRINDLEWICK_BUILD_TESTS)" != ON ] || [ "$(cached BRINDLEWICK_BUILD_BENCH)" != ON ]; then
        say "configuring build/ (application, tools, tests and benchmarks)"
        cmake --preset default -DBRINDLEWICK_BUILD_TESTS=ON -DBRINDLEWICK_BUILD_BENCH=ON
    fi
elif [ ! -f build/CMakeCache.txt ]; then
    say "configuring build/ (application and tools)"
    cmake --preset app
fi
say "building build/"
cmake --build build
