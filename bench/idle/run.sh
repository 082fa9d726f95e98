#!/usr/bin/env bash
# Runs the idle benchmark against a build folder (default: build/) under an
# Xvfb of its own and prints its figures. Usage: bench/idle/run.sh [BUILD_DIR] [options]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
shift || true
exec python3 "$here/idle.py" "$build" "$@"
