#!/usr/bin/env bash
# Makes the Windows packages for users:
#   - the zip: TolvaneDesktop.exe and tolvane.exe for 32-bit and 64-bit Windows, each in its own
#     folder, with a README.txt and the LICENSE.txt;
#   - two installers, TolvaneDesktop-VERSION-win64.msi and -win32.msi, built with wixl (Debian
#     package wixl, from msitools) from packaging/TolvaneDesktop.wxs.in: per user, the same
#     programs and LICENSE.txt, a Start-menu entry, and "Open with" for .gif and .inf.
#
#   scripts/package-windows.sh [WIN32_BUILD_DIR WIN64_BUILD_DIR]
#
# It brings the two programs of the two builds up to date and takes them from there: by default
# the win32 and win64 presets' builds, build/win32 and build/win64 (the ones
# scripts/test-windows.sh tests), configured here; or two build directories
# given in the same order, 32-bit first, as scripts/test-windows.sh takes them. The packages go
# to build/ (TOLVANE_PACKAGE_DIR chooses another directory);
# the last three lines printed are the paths of the zip, the 64-bit and the 32-bit installer.
# TOLVANE_JOBS sets the build's parallel jobs (default 2).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${TOLVANE_JOBS:-2}
out_dir=${TOLVANE_PACKAGE_DIR:-$top/build}

fail() {
  echo "package-windows.sh: $*" >&2
  exit 1
}

command -v wixl >/dev/null || fail "wixl is missing (scripts/install-deps.sh)"

case $# in
  0)
    win32_build=$top/build/win32
    win64_build=$top/build/win64
    for preset in win32 win64; do
      echo "+ configuring the $preset preset"
      (cd "$top" && cmake --preset "$preset" >/dev/null)
    done
    ;;
  2)
    win32_build=$(cd "$1" && pwd)
    win64_build=$(cd "$2" && pwd)
    ;;
  *)
    sed -n '2,16s/^# \{0,1\}//p' "$0" >&2
    exit 2
    ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=
# Builds, installs and checks one architecture's programs; `pattern` is what `file` must say.
stage() {
  local build=$1 folder=$2 pattern=$3
  [ -f "$build/CMakeCache.txt" ] || fail "$build is not a CMake build directory"
  local build_version
  build_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  [ -n "$build_version" ] || fail "$build: no project version in CMakeCache.txt"
  if [ -z "$version" ]; then
    version=$build_version
  elif [ "$version" != "$build_version" ]; then
    fail "the builds are of different versions: $version and $build_version"
  fi

  echo "+ building tolvane and TolvaneDesktop in $build"
  cmake --build "$build" -j"$jobs" --target tolvane TolvaneDesktop >/dev/null
  # Installed rather than picked out of the build tree, so that only what users get is taken.
  cmake --install "$build" --prefix "$work/install-$folder" --strip >/dev/null
  mkdir -p "$work/stage/$folder"
  local exe
  for exe in TolvaneDesktop.exe tolvane.exe; do
    [ -f "$work/install-$folder/bin/$exe" ] || fail "$build installed no bin/$exe"
    cp "$work/install-$folder/bin/$exe" "$work/stage/$folder/"
    file -b "$work/stage/$folder/$exe" | grep -q "$pattern" ||
      fail "$build/$exe is not a $pattern program: $(file -b "$work/stage/$folder/$exe")"
  done
}

stage "$win32_build" win32 '^PE32 executable.*Intel 80386'
stage "$win64_build" win64 '^PE32+ executable.*x86-64'

name=TolvaneDesktop-$version-windows
mv "$work/stage" "$work/$name"
# Windows line ends, so that even an old Notepad shows the lines.
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$top/doc/README-windows.txt" \
  >"$work/$name/README.txt"
sed -e 's/$/\r/' "$top/LICENSE" >"$work/$name/LICENSE.txt"

mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
zip=$out_dir/$name.zip
rm -f "$zip"
(cd "$work" && cmake -E tar cf "$zip" --format=zip -- "$name")
echo "+ wrote $zip"

# Each installer from its own build's WiX source (which carries that build's version), with the
# files staged above. wixl takes the files' paths relative to the source's folder.
msis=()
for pair in "$win64_build:win64:x64" "$win32_build:win32:x86"; do
  IFS=: read -r build folder arch <<<"$pair"
  wxs=$build/packaging/TolvaneDesktop.wxs
  [ -f "$wxs" ] || fail "$build has no packaging/TolvaneDesktop.wxs (configure it again)"
  files=$work/msi-$folder
  mkdir -p "$files"
  cp "$work/$name/$folder/"*.exe "$work/$name/LICENSE.txt" "$files/"
  msi=$out_dir/TolvaneDesktop-$version-$folder.msi
  rm -f "$msi"
  wixl -a "$arch" -D Arch="$arch" \
    -D BinDir="$(realpath --relative-to="$(dirname "$wxs")" "$files")" \
    -D ResDir="$(realpath --relative-to="$(dirname "$wxs")" "$top/res")" \
    -o "$msi" "$wxs" || fail "wixl could not build $msi"
  echo "+ wrote $msi"
  msis+=("$msi")
done

echo "$zip"
printf '%s\n' "${msis[@]}"
