#!/usr/bin/env bash
# Plays the sample course of a build (default: build/) with random button
# presses and prints the memory curve of the application and its web
# process. Usage: bench/soak/run.sh [BUILD_DIR] [--minutes N] [--interval S] [--seed N]
# [--buttons KEY,...|none] [--env NAME=VALUE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 -B "$here/soak.py" "$@"
