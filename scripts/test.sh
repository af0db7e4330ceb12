#!/usr/bin/env bash
# Builds everything and runs every test. Exits non-zero at the first failing stage.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
stage() { printf '\n=== %s\n' "$*"; }

stage "Packages"
scripts/install-deps.sh

stage "Formatting"
git ls-files -- '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

stage "Linux build (warnings are errors)"
build="$top/build/test-linux"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

stage "Linux tests"
ctest --test-dir "$build" --output-on-failure --timeout 600

echo
echo "All tests passed."
