#!/usr/bin/env bash
# Runs each libFuzzer harness of a fuzz build briefly over a copy of its
# seed corpus (the committed corpus is never written to).
#   tests/fuzz/run-short.sh BUILD_DIR [RUNS]
# Exits non-zero when a harness crashes or finds a fault; its crash input is
# kept in BUILD_DIR/fuzz-artifacts/.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [RUNS]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
runs=${2:-20000}
here=$(cd "$(dirname "$0")" && pwd)
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

work=$(mktemp -d "${TMPDIR:-/tmp}/brindlewick-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT

status=0
for harness in index lipsync entry-name confinement bridge-json scheme-url; do
    binary="$build/tests/fuzz/brindlewick-fuzz-$harness"
    if [ ! -x "$binary" ]; then
        echo "missing $binary: configure with -DBRINDLEWICK_BUILD_FUZZ=ON and build first" >&2
        exit 2
    fi
    corpus="$work/$harness"
    mkdir -p "$corpus"
    cp "$here/corpus/$harness/." "$corpus/" -R
    echo "==> fuzzing $harness ($runs runs)"
    if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$binary" -runs="$runs" -max_total_time=60 -max_len=20000 -timeout=10 \
        -artifact_prefix="$artifacts/$harness-" "$corpus" >"$work/$harness.log" 2>&1; then
        echo "!! $harness failed; last lines of its log:" >&2
        tail -n 40 "$work/$harness.log" >&2
        status=1
    else
        grep -E '^#[0-9]+.*DONE' "$work/$harness.log" || tail -n 1 "$work/$harness.log"
    fi
done
exit $status
