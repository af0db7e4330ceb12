#!/usr/bin/env bash
# Builds the whole program and its test suite with clang's address and undefined-behaviour
# sanitizers, any report fatal, and runs every test (the sanitizers preset, in build/sanitizers).
# The dialog's end-to-end tests on a display (ctest label "display") are left out: it drives the wxWidgets/GTK program, whose libraries
# are not built with the sanitizers and report leaks of their own. The dialog's logic tests run.
#
# Usage: scripts/test-sanitizers.sh     (JOBS: parallel jobs, default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset sanitizers >/dev/null
cmake --build --preset sanitizers -j"${JOBS:-2}"
ctest --preset sanitizers -j"${JOBS:-2}"
