#!/usr/bin/env bash
# Runs the sound benchmark against a build folder (default: build/) under an
# Xvfb and sound servers of its own and prints its figures.
# Usage: bench/sound/run.sh [BUILD_DIR] [--runs N] [--servers pulseaudio,pipewire]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
shift || true
exec python3 "$here/sound.py" "$build" "$@"
