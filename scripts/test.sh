#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build and its tests (the dialog end to end
# under Xvfb among them), the Windows builds and their tests under Wine, the sanitizer builds, a
# bounded fuzz run of the image reader, and the packages. Stops at the first failing stage. Every
# build is one of CMakePresets.json, in build/PRESET.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# Each stage says how long the one before it took, and the run ends with every stage's time.
times=()
stage_name=
stage_started=$SECONDS
end_stage() {
  [ -n "$stage_name" ] && times+=("$(printf '%5d s  %s' $((SECONDS - stage_started)) "$stage_name")")
  stage_started=$SECONDS
}
stage() {
  end_stage
  stage_name=$*
  printf '\n=== %s\n' "$*"
}

stage "Packages"
scripts/install-deps.sh

stage "Formatting"
git ls-files -- '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror

stage "Linux build (warnings are errors)"
build="$top/build/test-linux"
cmake --preset test-linux >/dev/null
cmake --build --preset test-linux -j"$(nproc)"

stage "Linux tests"
# The end-to-end tests run alone (RUN_SERIAL); the others side by side.
ctest --preset test-linux -j"$(nproc)"

# Root may write where permission bits say no: the unit and command-line tests run again as an
# ordinary user, for whom they hold. The tests labelled root, mount or display (they need root or
# a display, and ran above) are left out: the test-linux-unprivileged preset.
stage "Linux tests as an unprivileged user"
if [ "$(id -u)" = 0 ]; then
  user=tolvane-tests
  id -u "$user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
  # The folders above the tree let that user through (a clone under /root is closed to others).
  path=
  for part in $(echo "${top#/}" | tr / ' '); do
    path=$path/$part
    runuser -u "$user" -- test -x "$path" || setfacl -m "u:$user:x" "$path"
  done
  # ctest keeps its logs in the build's Testing folder; the rest of the build is only read.
  mkdir -p "$build/Testing"
  chown -R "$user:" "$build/Testing"
  (cd "$top" && runuser -u "$user" -- env HOME=/nonexistent TMPDIR=/tmp \
    ctest --preset test-linux-unprivileged)
else
  echo "The tests above ran as $(id -un) already."
fi

# The Windows programs are built once, here (the win32 and win64 presets), and the Windows zip and
# installers are made from these builds.
stage "Windows builds and tests under Wine"
scripts/test-windows.sh

stage "Web page (WebAssembly under Node, Chromium and Firefox)"
scripts/test-web.sh

stage "Sanitizers (address, undefined behaviour)"
scripts/test-sanitizers.sh

stage "Fuzzing the image reader"
scripts/fuzz.sh 60

stage "Packages for users"
scripts/test-packages.sh

end_stage
echo
printf '%s\n' "${times[@]}"
echo "All tests passed in $SECONDS s."
