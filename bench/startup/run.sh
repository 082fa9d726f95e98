#!/usr/bin/env bash
# Runs the startup benchmark against a build folder (default: build/) under an
# Xvfb of its own and prints its figures. Usage: bench/startup/run.sh [BUILD_DIR] [options]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
shift || true
exec python3 "$here/startup.py" "$build" "$@"
