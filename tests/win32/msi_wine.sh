#!/usr/bin/env bash
# Installs and uninstalls the Windows installers under Wine, quietly, as a user without
# administrator rights would, in a Wine prefix of its own:
#   - msiexec /i WIN64_MSI: the two programs and LICENSE.txt, byte for byte those of the zip, in
#     %LOCALAPPDATA%\Programs\TolvaneDesktop; the Start-menu shortcut to TolvaneDesktop.exe; the
#     "Open with" keys for .gif and .inf, while each extension's default program stays what it
#     was; both installed programs run and give the package's version;
#   - with WIN32_MSI: installed over the 64-bit one, it replaces it (one upgrade code), and its
#     files are the 32-bit ones (not run: this kernel runs no 32-bit programs);
#   - upgrades, against two packages made here from packaging/TolvaneDesktop.wxs.in with the same
#     programs: WIN64_MSI replaces a rebuild of its own version (the same first three numbers),
#     a package of the next patch level replaces WIN64_MSI, and WIN64_MSI then refuses to go
#     over it;
#   - msiexec /x: no file, folder or registry key is left that was not there before, and what
#     another program had registered for .gif is still there.
#
#   msi_wine.sh ZIP_FOLDER WIN64_MSI [WIN32_MSI]
#
# ZIP_FOLDER is the unpacked Windows zip (win64\, win32\, LICENSE.txt). Needs wine, wine64 and
# msitools (msiinfo, and wixl for the packages of the upgrades); exits 77 (skipped) when a tool
# it needs is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../scripts/wine-run.sh
expected=$(realpath "$1")
msi64=$(realpath "$2")
msi32=${3:+$(realpath "$3")}
# shellcheck source=tests/lib/desktop.sh
source "$here/../lib/desktop.sh"
need wine wineserver msiinfo wixl python3 file iconv

desk_work
export TOLVANE_WINEPREFIX=$work/prefix
on_exit 'WINEPREFIX=$TOLVANE_WINEPREFIX wineserver -k'
# No menu entries or file types for the Linux desktop: Wine would make them for the shortcut
# and the "Open with" keys, outside the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"

wine_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
wine() { "$wine_run" "$@" </dev/null | tr -d '\r'; }

# msiexec MODE MSI: quiet, with a log that is shown when it fails.
msiexec() {
  local status=0
  wine msiexec "$1" "$(wine_path "$2")" /qn /l*v "$(wine_path "$work/msiexec.log")" || status=$?
  if ((status)); then
    tr -d '\r' <"$work/msiexec.log" | tail -30
    fail "msiexec $1 $(basename "$2") exited $status"
    return 1
  fi
}

# The value of one registry value (empty when it is set to nothing), or "<none>".
reg_value() {  # reg_value KEY NAME ('' for the default value)
  local out
  if [[ -z $2 ]]; then
    out=$(wine reg query "$1" /ve 2>/dev/null) || { echo '<none>'; return; }
  else
    out=$(wine reg query "$1" /v "$2" 2>/dev/null) || { echo '<none>'; return; }
  fi
  # "    NAME    REG_SZ    VALUE": the value, or nothing when it is empty. A key's default
  # value that was never set shows as "(value not set)".
  out=$(sed -n 's/^    .*    REG_[A-Z_]*    \{0,1\}//p' <<<"$out" | head -1)
  [[ -z $2 && $out == '(value not set)' ]] && out='<none>'
  echo "$out"
}
expect_value() {  # expect_value KEY NAME EXPECTED
  local got
  got=$(reg_value "$1" "$2")
  [[ $got == "$3" ]] || fail "$1 [${2:-(Default)}] is '$got', not '$3'"
}
key_exists() { wine reg query "$1" >/dev/null 2>&1; }

# What is there: every file and folder of the prefix's drive C, and every key of the two hives.
snapshot() {  # snapshot NAME
  (cd "$TOLVANE_WINEPREFIX/drive_c" && find . | LC_ALL=C sort) >"$work/$1.files"
  local hive
  for hive in HKCU HKLM; do
    wine reg export "$hive" "$(wine_path "$work/$1.$hive.reg")" /y >/dev/null
    iconv -f UTF-16LE -t UTF-8 "$work/$1.$hive.reg" | tr -d '\r' | grep '^\[' | LC_ALL=C sort \
      >"$work/$1.$hive.keys"
  done
  wine reg export 'HKCU\Software\Classes' "$(wine_path "$work/$1.classes.reg")" /y >/dev/null
}

# The target, working folder, description and icon of a shell link (.lnk), one a line.
read_shortcut() {
  python3 - "$1" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert struct.unpack_from("<I", data, 0)[0] == 0x4C, "not a shell link"
flags = struct.unpack_from("<I", data, 0x14)[0]
pos = 0x4C
if flags & 0x1:  # HasLinkTargetIDList
    pos += 2 + struct.unpack_from("<H", data, pos)[0]
target = ""
if flags & 0x2:  # HasLinkInfo: the local base path, in the ANSI code page
    size, _, _, _, base = struct.unpack_from("<IIIII", data, pos)
    target = data[pos + base:data.index(b"\0", pos + base)].decode("cp1252")
    pos += size
strings = {}
for bit, name in ((0x4, "name"), (0x8, "relative"), (0x10, "workdir"), (0x20, "arguments"),
                  (0x40, "icon")):
    if flags & bit:
        count = struct.unpack_from("<H", data, pos)[0]
        unicode = flags & 0x80
        width = 2 if unicode else 1
        raw = data[pos + 2:pos + 2 + count * width]
        strings[name] = raw.decode("utf-16-le" if unicode else "cp1252")
        pos += 2 + count * width
print(target)
print(strings.get("workdir", ""))
print(strings.get("name", ""))
print(strings.get("icon", ""))
print(strings.get("arguments", ""))
EOF
}

# The version of each product installed for the user, as Windows Installer records it (a word
# of the first three numbers), separated by spaces.
installed_versions() {
  wine reg query 'HKCU\Software\Microsoft\Installer\Products' /s /v Version 2>/dev/null |
    sed -n 's/^    Version    REG_DWORD    //p' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}
version_word() {  # version_word A.B.C[.D]
  local a b c
  IFS=. read -r a b c _ <<<"$1"
  printf '0x%x' $(((a << 24) | (b << 16) | c))
}

version=$(msiinfo export "$msi64" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p')
[[ -n $version ]] || { echo "msi_wine.sh: no ProductVersion in $msi64"; exit 1; }
version_word=$(version_word "$version")

begin "Wine prefix in $TOLVANE_WINEPREFIX"
wine cmd /c exit
local_app_data=$(wine cmd /c echo '%LOCALAPPDATA%')
app_data=$(wine cmd /c echo '%APPDATA%')
install_dir="$local_app_data\\Programs\\TolvaneDesktop"
install_unix=$(wine winepath -u "$install_dir")
start_menu=$(wine winepath -u "$app_data\\Microsoft\\Windows\\Start Menu\\Programs")
start_menu_lnk=$start_menu/TolvaneDesktop.lnk
echo "installing into $install_dir"

# Another program's registration of .gif, for this user: the installer must leave it as it is.
wine reg add 'HKCU\Software\Classes\.gif' /ve /d giffile /f >/dev/null
wine reg add 'HKCU\Software\Classes\.gif\OpenWithProgids' /v Paint.Picture /d '' /f >/dev/null
inf_default=$(reg_value 'HKCR\.inf' '')
snapshot before

classes='HKCU\Software\Classes'
app_key="$classes\\Applications\\TolvaneDesktop.exe"
progid_key="$classes\\TolvaneDesktop.Source"
command_line="\"$install_dir\\TolvaneDesktop.exe\" \"%1\""

# check_installed ARCH_FOLDER: the files of the zip's ARCH_FOLDER, the shortcut, the keys.
check_installed() {
  local folder=$1
  local listed
  listed=$(cd "$install_unix" 2>/dev/null && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
  [[ $listed == "./LICENSE.txt ./TolvaneDesktop.exe ./tolvane.exe " ]] ||
    fail "$install_dir holds: $listed"
  local exe
  for exe in TolvaneDesktop.exe tolvane.exe; do
    cmp -s "$install_unix/$exe" "$expected/$folder/$exe" ||
      fail "the installed $exe is not the zip's $folder\\$exe"
  done
  cmp -s "$install_unix/LICENSE.txt" "$expected/LICENSE.txt" || fail "LICENSE.txt differs"

  if [[ -f $start_menu_lnk ]]; then
    local shortcut
    mapfile -t shortcut < <(read_shortcut "$start_menu_lnk")
    [[ ${shortcut[0]} == "$install_dir\\TolvaneDesktop.exe" ]] ||
      fail "the shortcut leads to '${shortcut[0]}'"
    [[ ${shortcut[1]} == "$install_dir\\" || ${shortcut[1]} == "$install_dir" ]] ||
      fail "the shortcut starts in '${shortcut[1]}'"
    [[ -z ${shortcut[4]} ]] || fail "the shortcut passes '${shortcut[4]}'"
    [[ -n ${shortcut[2]} ]] || fail "the shortcut has no description"
    local icon=${shortcut[3]%,*}
    [[ $icon == *.ico && -f $(wine winepath -u "$icon") ]] ||
      fail "the shortcut's icon '$icon' is missing"
  else
    fail "no Start-menu shortcut $start_menu_lnk"
  fi

  expect_value "$app_key" FriendlyAppName TolvaneDesktop
  expect_value "$app_key\\shell\\open\\command" '' "$command_line"
  expect_value "$app_key\\SupportedTypes" .gif ''
  expect_value "$app_key\\SupportedTypes" .inf ''
  expect_value "$progid_key\\shell\\open\\command" '' "$command_line"
  expect_value "$classes\\.gif\\OpenWithProgids" TolvaneDesktop.Source ''
  expect_value "$classes\\.inf\\OpenWithProgids" TolvaneDesktop.Source ''
  # Offered, never the default: the other program keeps .gif, and .inf keeps its own.
  expect_value "$classes\\.gif" '' giffile
  expect_value "$classes\\.gif\\OpenWithProgids" Paint.Picture ''
  expect_value "$classes\\.inf" '' '<none>'
  expect_value 'HKCR\.inf' '' "$inf_default"
  # Per user: the machine's classes got nothing.
  key_exists 'HKLM\Software\Classes\Applications\TolvaneDesktop.exe' &&
    fail "HKLM has an Applications\\TolvaneDesktop.exe key"
  key_exists 'HKLM\Software\Classes\TolvaneDesktop.Source' && fail "HKLM has the ProgID"
  return 0
}

# check_removed: nothing of the package is left, and all that was there before still is.
check_removed() {
  snapshot after
  [[ ! -e $install_unix ]] || fail "$install_dir is left"
  [[ ! -e $start_menu_lnk ]] || fail "the Start-menu shortcut is left"
  # Windows Installer's own cache folders may stay, empty.
  diff "$work/before.files" "$work/after.files" >"$work/files.diff" || true
  local caches='> \./(users/[^/]+/AppData/Roaming/Microsoft|windows)/Installer'
  grep -v -x -E "$caches" "$work/files.diff" |
    sed -n -e 's/^> /  left: /p' -e 's/^< /  gone: /p' >"$work/left" || true
  # Wine adds keys of its own as it goes (display, devices): of the keys added, those of the
  # package or of Windows Installer's records count, but not the empty folders of those records.
  local records='Tolvane|\\Installer(\\|]$)|\\Uninstall(\\|]$)'
  local folders='Software\\Microsoft\\Installer(\\(Features|Products|UpgradeCodes))?'
  folders+='|Software\\Microsoft\\Windows\\CurrentVersion\\Installer'
  folders+='(\\UpgradeCodes|\\UserData(\\S-1-5-[0-9-]+(\\(Components|Products))?)?)?'
  folders+='|Software\\(Wow6432Node\\)?Microsoft\\Windows\\CurrentVersion\\Uninstall'
  local hive
  for hive in HKCU HKLM; do
    LC_ALL=C comm -13 "$work/before.$hive.keys" "$work/after.$hive.keys" | grep -i -E "$records" |
      grep -v -E "^\\[HKEY_[A-Z_]+\\\\($folders)]$" | sed 's/^/  left: /' >>"$work/left" || true
  done
  cmp -s "$work/before.classes.reg" "$work/after.classes.reg" ||
    echo "  HKCU\\Software\\Classes is not as it was" >>"$work/left"
  if [[ -s $work/left ]]; then
    cat "$work/left"
    fail "the uninstall did not give back the prefix as it was"
  fi
}

begin "msiexec /i $(basename "$msi64")"
if msiexec /i "$msi64"; then
  check_installed win64
  got=$(wine "$install_unix/tolvane.exe" --version) ||
    fail "the installed tolvane.exe --version failed"
  [[ $got == "tolvane (TolvaneDesktop) $version" ]] || fail "tolvane.exe --version says '$got'"
  got=$(wine "$install_unix/TolvaneDesktop.exe" --version) ||
    fail "the installed TolvaneDesktop.exe --version failed"
  [[ $got == "TolvaneDesktop $version" ]] || fail "TolvaneDesktop.exe --version says '$got'"
  echo "installed; both programs run and say $version"
fi

begin "msiexec /x $(basename "$msi64")"
msiexec /x "$msi64" && check_removed

if [[ -n $msi32 ]]; then
  begin "msiexec /i $(basename "$msi64"), then $(basename "$msi32") over it"
  if msiexec /i "$msi64" && msiexec /i "$msi32"; then
    check_installed win32
    file -b "$install_unix/TolvaneDesktop.exe" | grep -q '^PE32 executable.*Intel 80386' ||
      fail "the installed TolvaneDesktop.exe is not the 32-bit one"
    # One product for the upgrade code: the 64-bit one was removed.
    [[ $(installed_versions) == "$version_word" ]] ||
      fail "installed: $(installed_versions), not one $version_word"
    echo "the 32-bit package replaced the 64-bit one"
  fi
  begin "msiexec /x $(basename "$msi32")"
  msiexec /x "$msi32" && check_removed
fi

begin "Upgrades: a rebuild of $version, $(basename "$msi64"), then the next patch level"
# Two 64-bit packages of the same programs from the WiX source, with other versions: a rebuild
# (same version, another product code) and the next patch level. The next-patch bound is worked
# out here as CMake does it, so that these two packages are what CMake would make.
IFS=. read -r major minor patch _ <<<"$version"
newer=$major.$minor.$((patch + 1)).0
mkdir -p "$work/upgrades/files"
cp "$expected/win64/TolvaneDesktop.exe" "$expected/win64/tolvane.exe" "$expected/LICENSE.txt" \
  "$here/../../res/TolvaneDesktop.ico" "$work/upgrades/files/"
make_msi() {  # make_msi VERSION NEXT_PATCH_VERSION MSI
  sed -e "s/@PROJECT_VERSION@/$1/g" -e "s/@TOLVANE_NEXT_PATCH_VERSION@/$2/g" \
    "$here/../../packaging/TolvaneDesktop.wxs.in" >"$work/upgrades/TolvaneDesktop.wxs"
  wixl -a x64 -D Arch=x64 -D BinDir=files -D ResDir=files -o "$3" \
    "$work/upgrades/TolvaneDesktop.wxs" || fail "wixl could not build $(basename "$3")"
}
make_msi "$version" "$major.$minor.$((patch + 1))" "$work/upgrades/rebuild.msi"
make_msi "$newer" "$major.$minor.$((patch + 2))" "$work/upgrades/newer.msi"
if msiexec /i "$work/upgrades/rebuild.msi" && msiexec /i "$msi64"; then
  [[ $(installed_versions) == "$version_word" ]] ||
    fail "over a rebuild of $version, installed: $(installed_versions)"
  if msiexec /i "$work/upgrades/newer.msi"; then
    [[ $(installed_versions) == "$(version_word "$newer")" ]] ||
      fail "$newer over $version: installed $(installed_versions)"
    # Refused, so its msiexec fails: not counted as a failure of the test.
    status=0
    wine msiexec /i "$(wine_path "$msi64")" /qn || status=$?
    ((status)) || fail "$(basename "$msi64") went over $newer"
    [[ $(installed_versions) == "$(version_word "$newer")" ]] ||
      fail "after the refused downgrade, installed: $(installed_versions)"
    [[ -f $install_unix/tolvane.exe ]] || fail "the refused downgrade removed the programs"
    echo "a rebuild of $version replaced, $newer replaced $version, $version refused over $newer"
  fi
fi
begin "msiexec /x newer.msi ($newer)"
msiexec /x "$work/upgrades/newer.msi" && check_removed

begin "what another program registered for .gif is still there"
expect_value 'HKCU\Software\Classes\.gif' '' giffile
expect_value 'HKCU\Software\Classes\.gif\OpenWithProgids' Paint.Picture ''
expect_value 'HKCU\Software\Classes\.gif\OpenWithProgids' TolvaneDesktop.Source '<none>'

echo
report msi_wine.sh
