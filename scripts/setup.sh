#!/usr/bin/env bash
# Installs what the build needs, then configures and builds into build/.
# Safe to run again: each step is skipped when there is nothing to do.
# Run by ./run and ./test.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

say() { printf '==> %s\n' "$*"; }

# Debian packages: building, the desktop libraries, audio, crypto, tests.
packages=(
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev python3
    libgtk-3-dev libwebkit2gtk-4.1-dev
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-tools
    libcrypto++-dev libssl-dev
    googletest libgtest-dev libbenchmark-dev
    xvfb openbox xdotool x11-utils
)
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing Debian packages: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "Run as root (or with sudo) to install: ${missing[*]}" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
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

if [ ! -f build/CMakeCache.txt ]; then
    say "configuring build/"
    cmake --preset default
fi
say "building build/"
cmake --build --preset default
