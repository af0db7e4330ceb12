#!/bin/sh
# tolvane pack on a FAT card, as handheld users keep their maps: a FAT image mounted through FUSE,
# where each spelling of a name has its own inode number. Packing NORD.GIF must still give the
# name the card stores, Nord.gif. Needs root, /dev/fuse, fusefat, dosfstools and mtools; skips
# (status 77) and says why where any is missing or the mount is refused.
# Usage: fat_card_test.sh PATH-TO-TOLVANE
set -eu
tolvane=$1

skip() {
  echo "SKIPPED: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "mounting the FAT image needs root"
[ -c /dev/fuse ] || skip "this machine has no /dev/fuse"
for tool in mkfs.vfat mcopy fusefat fusermount; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/install-deps.sh)"
done

work=$(mktemp -d)
card=$work/card
mkdir "$card" "$work/out" "$work/files"
cleanup() {
  cd /
  if grep -qs " $card " /proc/mounts; then
    fusermount -u "$card"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The Name field: the stored name's bytes in Windows-1252, then zero bytes to 32.
expect_name_field() { # IMAGE NAME-AS-PRINTF-FORMAT
  printf "$2" >"$work/expected"
  head -c $((32 - $(wc -c <"$work/expected"))) /dev/zero >>"$work/expected"
  if ! head -c 32 "$1" | cmp -s - "$work/expected"; then
    fail "$1: Name field is $(head -c 32 "$1" | od -An -c | tr -s ' ')"
  fi
}

expect_files() { # FOLDER NAME... : exactly these files
  folder=$1
  shift
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
  actual=$(ls -A "$folder" | LC_ALL=C sort)
  [ "$expected" = "$actual" ] || fail "$folder holds [$actual], not [$expected]"
}

truncate -s 8M "$work/card.img"
mkfs.vfat "$work/card.img" >/dev/null
# fusefat creates no names beyond ASCII; mtools writes them into the image before it is mounted.
printf 'GIF89a nord' >"$work/files/Nord.gif"
printf 'GIF89a ete' >"$work/files/Carte-été.gif"
printf 'GIF89a tuile' >"$work/files/Tuile-03.Gif"
printf '12' >"$work/files/2024_07"
LC_ALL=C.UTF-8 mcopy -i "$work/card.img" "$work/files/Nord.gif" "$work/files/Carte-été.gif" \
  "$work/files/2024_07" ::
LC_ALL=C.UTF-8 mmd -i "$work/card.img" ::Cartes
LC_ALL=C.UTF-8 mcopy -i "$work/card.img" "$work/files/Tuile-03.Gif" ::Cartes/
fusefat -o rw+ "$work/card.img" "$card" >/dev/null 2>&1 || skip "fusefat could not mount the image"

# On the card itself, in its own folder.
cd "$card"
if "$tolvane" pack NORD.GIF; then
  expect_files "$card" Nord.gif Carte-été.gif 2024_07 Cartes Nord.gif.pdb
  expect_name_field "$card/Nord.gif.pdb" 'Nord.gif'
else
  fail "tolvane pack NORD.GIF on the card failed"
fi

# From the card to the disk, one run: accented, another folder, a name without letters; then
# another spelling of an accented name, in a run of its own.
if "$tolvane" pack -C "$work/out" nord.gif 'CARTE-ÉTÉ.GIF' cartes/TUILE-03.GIF 2024_07 &&
  "$tolvane" pack -C "$work/out" carte-été.GIF; then
  expect_files "$work/out" Nord.gif.pdb Carte-été.gif.pdb Tuile-03.Gif.pdb 2024_07.pdb
  expect_name_field "$work/out/Nord.gif.pdb" 'Nord.gif'
  expect_name_field "$work/out/Carte-été.gif.pdb" 'Carte-\351t\351.gif'
  expect_name_field "$work/out/Tuile-03.Gif.pdb" 'Tuile-03.Gif'
  expect_name_field "$work/out/2024_07.pdb" '2024_07'
else
  fail "tolvane pack -C out of the card's files failed"
fi

# The card pulled after the 10th of 30 images took its name: those 10 are on the card, whole, and
# reported in place (their folder's sync fails); the others are reported not written.
cd /
fusermount -u "$card"
shim=${2:-}
if [ -n "$shim" ]; then
  truncate -s 8M "$work/pulled.img"
  mkfs.vfat "$work/pulled.img" >/dev/null
  mkdir "$work/pull"
  for i in $(seq 1 30); do head -c $((1000 + i)) /dev/urandom >"$work/pull/t$i.gif"; done
  fusefat -o rw+ "$work/pulled.img" "$card" >/dev/null 2>&1 || skip "fusefat could not mount the image"
  daemon=$(pgrep -n -f "^fusefat .*$work/pulled.img")
  status=0
  env LD_PRELOAD="$shim" TOLVANE_FAULT=pull-card TOLVANE_FAULT_PID="$daemon" TOLVANE_FAULT_COUNT=10 \
    "$tolvane" pack -v -C "$card" "$work"/pull/*.gif >"$work/pulled.out" 2>"$work/pulled.err" || status=$?
  fusermount -u "$card" 2>/dev/null || umount -l "$card"
  in_place=$(grep -c ': the image is in place, but its folder could not be synced: ' "$work/pulled.err" || true)
  not_written=$(grep -c -E ': cannot (create|write) the image ' "$work/pulled.err" || true)
  if [ "$status" != 1 ] || [ "$in_place" != 10 ] || [ "$not_written" != 20 ] ||
    [ "$(wc -l <"$work/pulled.out")" != 10 ]; then
    fail "pulled card: exit $status, $in_place in place, $not_written not written, $(wc -l <"$work/pulled.out") named by -v: $(head -3 "$work/pulled.err")"
  fi
  fusefat -o rw+ "$work/pulled.img" "$card" >/dev/null 2>&1 || skip "fusefat could not mount the image again"
  for image in $(sed 's|.*/||' "$work/pulled.out"); do
    source=$work/pull/${image%.pdb}
    # A complete image of a source of S bytes in one block: 80 + 16 + S bytes, its data last.
    if [ "$(stat -c %s "$card/$image" 2>/dev/null)" != $((96 + $(stat -c %s "$source"))) ] ||
      ! tail -c "$(stat -c %s "$source")" "$card/$image" | cmp -s - "$source"; then
      fail "pulled card: $image, reported in place, is not whole on the card"
    fi
  done
  fusermount -u "$card"
fi
[ "$failures" = 0 ] || exit 1
echo "PASSED: FAT card names"
