#!/usr/bin/env bash
# Runs the movie host benchmarks against a build folder (default: build/)
# and prints their figures. Usage: bench/moviehost/run.sh [BUILD_DIR] [--runs N]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
shift || true
exec python3 "$here/bench.py" "$build" "$@"
