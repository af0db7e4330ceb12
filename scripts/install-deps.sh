#!/usr/bin/env bash
# Installs the Debian packages listed in packages.txt (or in the lists named, beside it) that are
# missing; does nothing when all are present. Runs apt-get as root, or through sudo.
#   scripts/install-deps.sh [LIST...]    e.g. packages-web.txt
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$@")
[ ${#lists[@]} -gt 0 ] || lists=(packages.txt)
mapfile -t wanted < <(cd "$here" && grep -h -v -E '^\s*(#|$)' "${lists[@]}")
missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# With the recommended packages, as the tests were run: Wine draws its text with fonts-wine.
$sudo apt-get install -y -qq "${missing[@]}"
