#!/usr/bin/env bash
# Builds the packages users get and checks them as users would use them:
#   - the man page: groff finds nothing to warn about, and it names this version;
#   - the Debian package (the deb preset, in build/deb): its control fields and file list, its
#     copyright file (from LICENSE), changelog and gzipped man pages, and no lintian error; it is
#     installed with apt-get, then /usr/bin/tolvane packs files whose images are checked byte by
#     byte, `man -w` finds the page, the desktop entry validates, TolvaneDesktop is linked and
#     opens its window on a private Xvfb display; then the package is removed again (unless it
#     was installed before this script ran, in which case it stays, at this version);
#   - the Windows zip (scripts/package-windows.sh, from the win32 and win64 preset builds, the
#     ones scripts/test-windows.sh tested): both
#     architectures' two programs, self-contained, and the 64-bit tolvane.exe packing under Wine;
#   - the web zip (build/TolvaneDesktop-VERSION-web.zip, of the site scripts/build-web.sh writes):
#     the site whole (tests/web/browser_test.js has a file:// copy of that site pack in Chromium and
#     Firefox);
#   - the Windows installers made beside it: installed, run and uninstalled under Wine by
#     tests/win32/msi_wine.sh.
# Installs what it needs through scripts/install-deps.sh; runs apt-get as root, or through sudo.
# Exits non-zero at the first failed check. TOLVANE_JOBS sets the build's parallel jobs (2).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=${TOLVANE_JOBS:-2}
export TOLVANE_JOBS=$jobs

# The display helpers; this script's own fail, below, stops at the first failed check.
# shellcheck source=tests/lib/desktop.sh
source "$top/tests/lib/desktop.sh"
step() { printf '\n--- %s\n' "$*"; }
ok() { printf '  ok: %s\n' "$*"; }
fail() {
  printf '  FAILED: %s\n' "$*" >&2
  exit 1
}

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || fail "apt-get needs root or sudo"
  sudo="sudo"
fi

work=$(mktemp -d)
package=tolvane-desktop
we_installed=no
cleanup() {
  desk_cleanup
  if [ "$we_installed" = yes ]; then
    echo "+ removing $package (after a failure)"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "$package" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

is_installed() {
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'
}

# Sources for the images: 5000 bytes make two blocks, a full one and 904 bytes.
mkdir -p "$work/src"
head -c 5000 /dev/urandom >"$work/src/map.gif"
: >"$work/src/empty.inf"
head -c 4095 /dev/urandom >"$work/src/one-short.gif"
head -c 4096 /dev/urandom >"$work/src/one-full.gif"

# Checks the image of map.gif that a `tolvane` wrote, byte by byte against the layout, with the
# tests' one image checker. BEFORE and AFTER bound the Unix time of packing.
check_map_image() {  # IMAGE BEFORE AFTER WHAT
  python3 "$top/tests/lib/check_image.py" "$1" "$work/src/map.gif" map.gif "$2" "$3" ||
    fail "$4 is not the image of map.gif"
}

step "Installing what the checks need"
scripts/install-deps.sh
version=$(sed -n 's/^project(TolvaneDesktop VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
ok "version $version"

step "Debian package: the deb preset in build/deb, cpack -G DEB"
build=$top/build/deb
cmake --preset deb >/dev/null
cmake --build --preset deb -j"$jobs" >/dev/null
rm -f "$build"/${package}_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$build/${package}_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack made no $deb"
ok "built $deb"

step "Man pages, as the build configures them"
# The English page and its French translation; -k reads the French one's UTF-8.
for page in "$build/man/tolvane.1" "$build/man/fr/tolvane.1"; do
  warnings=$(groff -k -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
  grep -q "^\.TH TOLVANE 1 \"[^\"]*\" \"TolvaneDesktop $version\"" "$page" ||
    fail "$page does not name version $version in .TH"
done
ok "tolvane.1 and fr/tolvane.1 render without warnings and name $version"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^\>@]+@[^\>]+\>$ ]] ||
  fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
[ "$(field Description | wc -l)" -ge 2 ] || fail "no long description"
depends=$(field Depends)
for needed in libc6 libstdc++6 libwxgtk3.2-1 libwxbase3.2-1; do
  [[ ", $depends," == *", $needed "* ]] || fail "Depends lacks $needed: $depends"
done
ok "control: $package $version, Depends: $depends"

# Exactly these files, nothing else (no test program, no library headers): every man page of
# doc/, gzipped, and of doc/LANG/ in man/LANG/.
expected_files=$(
  {
    printf '%s\n' ./usr/bin/TolvaneDesktop ./usr/bin/tolvane \
      ./usr/share/applications/tolvane-desktop.desktop \
      ./usr/share/doc/tolvane-desktop/changelog.gz ./usr/share/doc/tolvane-desktop/copyright \
      ./usr/share/mime/packages/tolvane-desktop.xml
    for size in 16 24 32 48 64 128 256; do
      echo "./usr/share/icons/hicolor/${size}x$size/apps/tolvane-desktop.png"
    done
    for page in doc/*.1; do echo "./usr/share/man/man1/$(basename "$page").gz"; done
    for page in doc/*/*.1; do
      echo "./usr/share/man/$(basename "$(dirname "$page")")/man1/$(basename "$page").gz"
    done
    for po in po/*.po; do echo "./usr/share/locale/$(basename "$po" .po)/LC_MESSAGES/tolvane.mo"; done
  } | sort
)
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$files" = "$expected_files" ] || fail "the package holds:
$files"
ok "holds the two programs, the desktop entry and MIME type, the icons, the man pages, the catalogues, copyright and changelog"

mkdir -p "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
doc=$work/deb/usr/share/doc/$package
grep -qx 'Copyright: 2026 the TolvaneDesktop developers' "$doc/copyright" &&
  grep -qx 'License: Expat' "$doc/copyright" ||
  fail "the copyright file does not carry LICENSE's notice: $(cat "$doc/copyright")"
# The licence text itself, line for line, as LICENSE has it.
diff <(sed -n '/^Permission/,$p' LICENSE | sed 's/^$/./') \
  <(sed -n '/^ Permission/,$p' "$doc/copyright" | sed 's/^ //') >/dev/null ||
  fail "the copyright file's licence text differs from LICENSE"
zcat "$doc/changelog.gz" | head -1 | grep -q "^$package ($version) " ||
  fail "the changelog does not start with $package ($version)"
for page in doc/*.1 doc/*/*.1; do
  relative=${page#doc/}
  if [[ $relative == */* ]]; then
    gz=$work/deb/usr/share/man/${relative%%/*}/man1/$(basename "$page").gz
  else
    gz=$work/deb/usr/share/man/man1/$relative.gz
  fi
  cmp -s <(zcat "$gz") "$build/man/$relative" || fail "$gz is not $page"
  # gzip -9n: maximum compression, and neither the file's name nor its time inside.
  [[ $(file -b "$gz") == "gzip compressed data, max compression, from Unix"* ]] ||
    fail "$(basename "$gz"): $(file -b "$gz")"
done
ok "copyright from LICENSE, changelog for $version, man pages gzipped with -9n"

step "lintian $deb"
# Errors fail the test; warnings are shown. Exit status 2 or more: lintian itself failed.
lintian_status=0
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
sed -e '/running with root privileges/d' -e 's/^/  /' "$work/lintian.log"
[ "$lintian_status" -lt 2 ] || fail "lintian could not check the package (status $lintian_status)"
! grep -q '^E: ' "$work/lintian.log" || fail "lintian finds errors in the package"
ok "lintian finds no error ($(grep -c '^W: ' "$work/lintian.log" || true) warnings)"

step "Installing the package: apt-get install -y $deb"
installed_before=no
if is_installed; then
  installed_before=yes
  echo "  ($package is already installed; it stays installed afterwards)"
fi
[ "$installed_before" = yes ] || we_installed=yes
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 ||
  fail "apt-get install: $(cat "$work/apt.log")"
is_installed || fail "$package is not installed after apt-get install"
[ "$(dpkg-query -W -f='${Version}' "$package")" = "$version" ] || fail "installed version"
ok "installed"

step "tolvane from the package"
tolvane=/usr/bin/tolvane
[ "$(dpkg -S "$tolvane" 2>/dev/null | cut -d: -f1)" = "$package" ] ||
  fail "$tolvane does not belong to $package"
got=$("$tolvane" --version)
[ "$got" = "tolvane (TolvaneDesktop) $version" ] || fail "tolvane --version says '$got'"
ok "$got"

mkdir -p "$work/linux"
before=$(date +%s)
(cd "$work/src" && "$tolvane" pack -C "$work/linux" map.gif empty.inf one-short.gif one-full.gif) ||
  fail "tolvane pack exited $?"
after=$(date +%s)
check_map_image "$work/linux/map.gif.pdb" "$before" "$after" "map.gif.pdb"
ok "map.gif (5000 bytes): 5112-byte image, header, record list and both blocks as laid out"
# 80 + 16n + S, with n = S / 4096 + 1 records: the checker works the sizes out.
for source in empty.inf one-short.gif one-full.gif; do
  python3 "$top/tests/lib/check_image.py" "$work/linux/$source.pdb" "$work/src/$source" "$source" ||
    fail "$source.pdb is not the image of $source"
done
ok "empty, 4095- and 4096-byte sources: images of 96, 4191 and 4208 bytes, DATAQbtz at 60"

"$tolvane" info "$work/linux/map.gif.pdb" >"$work/info.txt" || fail "tolvane info exited $?"
grep -q ': a valid file-stream image$' "$work/info.txt" || fail "tolvane info: $(cat "$work/info.txt")"
mkdir -p "$work/unpacked"
"$tolvane" unpack -C "$work/unpacked" "$work/linux/map.gif.pdb" || fail "tolvane unpack exited $?"
cmp -s "$work/unpacked/map.gif" "$work/src/map.gif" || fail "unpacked map.gif differs"
ok "info says valid; unpack gives back the 5000 bytes"

# The catalogue is found where the package puts it. LANGUAGE is honoured with any locale but C,
# so this needs no generated French locale.
got=$(LANGUAGE=fr LC_ALL=C.UTF-8 "$tolvane" info "$work/linux/map.gif.pdb" | head -1)
[[ $got == *$'\xc2\xa0: une image valide en flux de fichier' ]] || fail "tolvane info in French: $got"
got=$(LANGUAGE=fr LC_ALL=C.UTF-8 /usr/bin/TolvaneDesktop --help | head -1)
[[ $got == Utilisation* ]] || fail "TolvaneDesktop --help in French: $got"
ok "in French with LANGUAGE=fr: tolvane info and TolvaneDesktop --help"

step "Man page, desktop entry and icon from the package"
page=$(man -w tolvane 2>/dev/null) || fail "man -w tolvane finds nothing"
[[ $page == /usr/share/man/man1/tolvane.1* ]] || fail "man -w tolvane gives $page"
MANWIDTH=80 man tolvane 2>/dev/null | grep -q '^EXIT STATUS' || fail "man tolvane renders no EXIT STATUS"
ok "man -w tolvane: $page"
page=$(man -L fr -w tolvane 2>/dev/null) || fail "man -L fr -w tolvane finds nothing"
[[ $page == /usr/share/man/fr/man1/tolvane.1* ]] || fail "man -L fr -w tolvane gives $page"
MANWIDTH=80 man -L fr tolvane 2>/dev/null | grep -q '^CODE DE SORTIE' ||
  fail "man -L fr tolvane renders no CODE DE SORTIE"
page=$(man -L fr -w TolvaneDesktop 2>/dev/null) || fail "man -L fr -w TolvaneDesktop finds nothing"
[[ $page == /usr/share/man/fr/man1/TolvaneDesktop.1* ]] || fail "man -L fr -w TolvaneDesktop gives $page"
ok "man -L fr -w tolvane and TolvaneDesktop: the French pages"
entry=/usr/share/applications/tolvane-desktop.desktop
validate=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $validate"
[ -z "$validate" ] || fail "desktop-file-validate: $validate"
grep -qE '^Exec=TolvaneDesktop( %f)?$' "$entry" || fail "$entry does not run TolvaneDesktop"
grep -qx 'Icon=tolvane-desktop' "$entry" || fail "$entry names another icon"
icon=/usr/share/icons/hicolor/32x32/apps/tolvane-desktop.png
file -b "$icon" | grep -q '^PNG image data, 32 x 32' || fail "$icon: $(file -b "$icon")"
ok "$entry validates; its icon is a 32x32 PNG"

step "TolvaneDesktop from the package"
app=/usr/bin/TolvaneDesktop
[ -x "$app" ] || fail "$app is not installed"
[ "$(command -v TolvaneDesktop)" = "$app" ] || fail "TolvaneDesktop on PATH is $(command -v TolvaneDesktop)"
for program in "$app" "$tolvane"; do
  missing=$(ldd "$program" | grep 'not found' || true)
  [ -z "$missing" ] || fail "$program: $missing"
done
# Every library it needs comes from a package that Depends names.
for soname in $(objdump -p "$app" | awk '$1 == "NEEDED" {print $2}'); do
  path=$(ldd "$app" | awk -v l="$soname" '$1 == l {print $3}')
  owner=""
  for candidate in "$path" "${path#/usr}" "/usr$path"; do
    owner=$(dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1) && [ -n "$owner" ] && break
  done
  [ -n "$owner" ] || fail "$soname ($path) belongs to no package"
  [[ ", $depends," == *", $owner "* ]] || fail "$soname comes from $owner, which Depends lacks"
done
ok "ldd finds every library, each from a package Depends names"

start_xvfb "$work"
launch "$work/app.log" "$work" env GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 timeout 30 "$app"
x_wait_window '^TolvaneDesktop v1\.0$' 20 >/dev/null ||
  fail "TolvaneDesktop showed no window: $(cat "$work/app.log")"
kill -0 "$app_pid" 2>/dev/null || fail "TolvaneDesktop ended on its own: $(cat "$work/app.log")"
stop_program
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
ok "TolvaneDesktop opens its window and waits for the user"

if [ "$installed_before" = no ]; then
  step "Removing the package: apt-get remove -y $package"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "$package" >"$work/apt.log" 2>&1 ||
    fail "apt-get remove: $(cat "$work/apt.log")"
  we_installed=no
  ! is_installed || fail "$package is still installed"
  for path in "$tolvane" "$app" "$entry" "$icon" /usr/share/man/man1/tolvane.1.gz \
    /usr/share/man/fr/man1/tolvane.1.gz \
    /usr/share/doc/$package; do
    [ ! -e "$path" ] || fail "$path is left behind"
  done
  ok "removed, and none of its files is left"
fi

step "Web zip: scripts/build-web.sh, target web_zip"
# The web build that scripts/test.sh tested already (the web preset), brought up to date.
web_build=$top/build/web
scripts/build-web.sh >"$work/build-web.log" 2>&1 ||
  fail "build-web.sh: $(tail -20 "$work/build-web.log")"
cmake --build --preset web --target web_zip >/dev/null
web_zip=$top/build/TolvaneDesktop-$version-web.zip
cp "$web_build/TolvaneDesktop-$version-web.zip" "$web_zip"
folder=TolvaneDesktop-$version-web
mkdir -p "$work/web"
(cd "$work/web" && cmake -E tar xf "$web_zip")
# The site whole, as the build wrote it, and nothing else.
diff -r "$web_build/site" "$work/web/$folder" >&2 || fail "the web zip is not the site"
for file in index.html manifest.webmanifest service-worker.js tolvane-library.js icons/tolvane-desktop-512.png; do
  [ -f "$work/web/$folder/$file" ] || fail "the web zip has no $file"
done
grep -q "$version" "$work/web/$folder/index.html" || fail "the page does not name version $version"
ok "$(basename "$web_zip"): the site in $folder/, $(find "$work/web/$folder" -type f | wc -l) files"

step "Windows zip: scripts/package-windows.sh"
# From the win32 and win64 builds that scripts/test-windows.sh made and tested, when it ran first:
# the zip takes the programs that were tested instead of building them again.
scripts/package-windows.sh >"$work/package-windows.log" 2>&1 ||
  fail "package-windows.sh: $(cat "$work/package-windows.log")"
{ read -r zip; read -r msi64; read -r msi32; } < <(tail -3 "$work/package-windows.log")
[ "$zip" = "$top/build/TolvaneDesktop-$version-windows.zip" ] || fail "the zip is '$zip'"
cmake -E tar tvf "$zip"
folder=TolvaneDesktop-$version-windows
listed=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
expected="$folder/LICENSE.txt
$folder/README.txt
$folder/win32/TolvaneDesktop.exe
$folder/win32/tolvane.exe
$folder/win64/TolvaneDesktop.exe
$folder/win64/tolvane.exe"
[ "$listed" = "$expected" ] || fail "the zip holds:
$listed"
mkdir -p "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
for exe in TolvaneDesktop.exe tolvane.exe; do
  for arch in win32:'^PE32 executable.*Intel 80386' win64:'^PE32+ executable.*x86-64'; do
    program=$work/zip/$folder/${arch%%:*}/$exe
    description=$(file -b "$program")
    grep -q "${arch#*:}" <<<"$description" || fail "${arch%%:*}/$exe: $description"
    # Self-contained: Windows' own DLLs only, no MinGW runtime beside it.
    imports=$(x86_64-w64-mingw32-objdump -p "$program" | awk '/DLL Name:/ {print $3}')
    if grep -qiE '^(lib|mingw)' <<<"$imports"; then
      fail "${arch%%:*}/$exe needs $(grep -iE '^(lib|mingw)' <<<"$imports" | tr '\n' ' ')"
    fi
    echo "  ${arch%%:*}/$exe: $description; imports $(tr '\n' ' ' <<<"$imports")"
  done
done
grep -q "^TolvaneDesktop $version for Windows"$'\r'"$" "$work/zip/$folder/README.txt" ||
  fail "README.txt does not start with the version, in Windows lines"
ok "32-bit (PE32) and 64-bit (PE32+) TolvaneDesktop.exe and tolvane.exe, and README.txt"

# The 64-bit tolvane.exe packs under Wine the image the Linux one wrote, dates apart.
mkdir -p "$work/wine"
cp "$work/src/map.gif" "$work/wine/"
before=$(date +%s)
(cd "$work/wine" && "$top/scripts/wine-run.sh" "$work/zip/$folder/win64/tolvane.exe" pack map.gif) ||
  fail "win64/tolvane.exe pack exited $?"
after=$(date +%s)
check_map_image "$work/wine/map.gif.pdb" "$before" "$after" "win64 map.gif.pdb"
ok "win64/tolvane.exe under Wine packs map.gif into the same layout"

step "Windows installers: msiexec /i and /x under Wine"
for pair in "$msi64:win64:x64" "$msi32:win32:Intel"; do
  IFS=: read -r msi arch platform <<<"$pair"
  [ "$msi" = "$top/build/TolvaneDesktop-$version-$arch.msi" ] ||
    fail "the $arch installer is '$msi'"
  template=$(msiinfo suminfo "$msi" | sed -n 's/^Template: //p')
  [ "$template" = "$platform;1033" ] || fail "$(basename "$msi") is for '$template'"
  product_version=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p')
  [ "$product_version" = "$version" ] || fail "$(basename "$msi") is version '$product_version'"
done
# 77: msi_wine.sh lacks a tool, a skip said as such; any other status is a failure.
status=0
tests/win32/msi_wine.sh "$work/zip/$folder" "$msi64" "$msi32" || status=$?
case $status in
  0) ok "$(basename "$msi64") and $(basename "$msi32"): installed, run, replaced and removed cleanly" ;;
  77) echo "  SKIP: the installers under Wine (msi_wine.sh lacks a tool)" ;;
  *) fail "the installers under Wine (exit status $status)" ;;
esac

echo
echo "Package checks passed."
