#!/usr/bin/env bash
# Builds the whole program and its test suite with clang's address and undefined-behaviour
# sanitizers, any report fatal, and runs every test. The dialog's end-to-end test on an Xvfb
# display (ctest label "gui") is left out: it drives the wxWidgets/GTK program, whose libraries
# are not built with the sanitizers and report leaks of their own. The dialog's logic tests run.
#
# Usage: scripts/test-sanitizers.sh [BUILD_DIR]     (default: build/sanitizers)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/sanitizers}
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j"${JOBS:-2}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure --timeout 600 -LE gui -j"${JOBS:-2}"
