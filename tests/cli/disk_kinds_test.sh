#!/bin/sh
# tolvane on one kind of disk, mounted from an image file it makes (as root), or on the test's own
# temporary folder ("local"): two spellings of one name in one run, -n where the file system can
# neither rename without replacing nor link (FAT, exFAT), and the order of the syncs, traced with
# strace: every image's data is synced before its name is given, and a small run never syncs the
# whole file system (which would wait for other programs' data). Skips (status 77), saying why,
# where the kind cannot be mounted here.
# Usage: disk_kinds_test.sh KIND PATH-TO-TOLVANE, KIND one of local, fat, exfat, ntfs, fuse2fs.
set -eu
kind=$1
tolvane=$2

skip() {
  echo "SKIPPED ($kind): $*"
  exit 77
}
need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/install-deps.sh)"
  done
}
if [ "$kind" != local ]; then
  [ "$(id -u)" = 0 ] || skip "mounting a disk image needs root"
  [ -c /dev/fuse ] || skip "this machine has no /dev/fuse"
  need fusermount
fi

work=$(mktemp -d)
disk=$work/disk
loop=
mkdir "$disk" "$work/a" "$work/b" "$work/src"
cleanup() {
  cd /
  if grep -qs " $disk " /proc/mounts; then
    fusermount -u "$disk" || umount "$disk" || true
  fi
  [ -z "$loop" ] || losetup -d "$loop" || true
  rm -rf "$work"
}
trap cleanup EXIT

case $kind in
  local) folds_case=no ;;
  fat)
    need mkfs.vfat fusefat
    truncate -s 40M "$work/disk.img"
    mkfs.vfat -F 32 "$work/disk.img" >/dev/null 2>&1
    fusefat -o rw+ "$work/disk.img" "$disk" >/dev/null 2>&1 || skip "fusefat could not mount the image"
    folds_case=yes
    ;;
  exfat)
    need mkfs.exfat mount.exfat-fuse losetup
    truncate -s 16M "$work/disk.img"
    mkfs.exfat "$work/disk.img" >/dev/null 2>&1
    loop=$(losetup -f --show "$work/disk.img" 2>/dev/null) || skip "no loop device could be set up"
    mount.exfat-fuse "$loop" "$disk" >/dev/null 2>&1 || skip "exfat-fuse could not mount the image"
    folds_case=yes
    ;;
  ntfs)
    need mkntfs ntfs-3g
    truncate -s 16M "$work/disk.img"
    mkntfs -q -F -f "$work/disk.img" >/dev/null 2>&1
    ntfs-3g "$work/disk.img" "$disk" >/dev/null 2>&1 || skip "ntfs-3g could not mount the image"
    folds_case=no
    ;;
  fuse2fs)
    need mkfs.ext4 fuse2fs
    truncate -s 16M "$work/disk.img"
    mkfs.ext4 -q -F "$work/disk.img" >/dev/null 2>&1
    fuse2fs -o rw "$work/disk.img" "$disk" >/dev/null 2>&1 || skip "fuse2fs could not mount the image"
    folds_case=no
    ;;
  *)
    echo "unknown kind $kind"
    exit 2
    ;;
esac
grep -qs " $disk " /proc/mounts || [ "$kind" = local ] || skip "the mount did not appear"

failures=0
fail() {
  echo "FAILED ($kind): $*"
  failures=$((failures + 1))
}
# An image of a small file ends with the file's bytes.
expect_image_of() { # IMAGE SOURCE
  if ! tail -c "$(wc -c <"$2")" "$1" | cmp -s - "$2"; then
    fail "$1 is not the image of $2"
  fi
}

cd "$work"
printf 'GIF89a from a' >a/Nord.gif
printf 'GIF89a from b, longer' >b/NORD.GIF
printf 'GIF89a sud' >src/Sud.gif

# fusefat passes no sync on to its card, and tolvane says so after a run that wrote there: that
# warning is expected on the FAT card and nowhere else, and set aside before each check.
without_sync_warning() {
  if [ "$kind" = fat ]; then
    grep -v "^tolvane: warning: .* is on a file system that passes no sync on to its disk: " err >err.rest || true
    mv err.rest err
  fi
}

# Two spellings of one name in one run: on a case-blind disk the second fails and the first image
# is kept; on a case-sensitive one, both are written.
status=0
"$tolvane" pack -C disk a/Nord.gif b/NORD.GIF 2>err || status=$?
without_sync_warning
if [ "$folds_case" = yes ]; then
  [ "$status" = 1 ] || fail "two spellings in one run: exit $status, not 1"
  expected="tolvane: b/NORD.GIF: 'disk/NORD.GIF.pdb' was already written by this run from a/Nord.gif"
  [ "$(cat err)" = "$expected" ] || fail "two spellings in one run said [$(cat err)]"
  [ "$(ls disk)" = Nord.gif.pdb ] || fail "two spellings in one run left [$(ls disk)]"
  expect_image_of disk/Nord.gif.pdb a/Nord.gif
else
  [ "$status" = 0 ] && [ ! -s err ] || fail "two spellings in one run: exit $status, [$(cat err)]"
  expect_image_of disk/Nord.gif.pdb a/Nord.gif
  expect_image_of disk/NORD.GIF.pdb b/NORD.GIF
fi

# -n onto a free name writes the image; onto an image, leaves it.
status=0
"$tolvane" pack -n -C disk src/Sud.gif 2>err || status=$?
without_sync_warning
[ "$status" = 0 ] && [ ! -s err ] || fail "pack -n onto a free name: exit $status, [$(cat err)]"
expect_image_of disk/Sud.gif.pdb src/Sud.gif
status=0
printf 'GIF89a other' >b/Nord.gif
"$tolvane" pack -nv -C disk b/Nord.gif >out 2>err || status=$?
without_sync_warning
[ "$status" = 0 ] && [ ! -s err ] || fail "pack -n onto an image: exit $status, [$(cat err)]"
[ "$(cat out)" = "disk/Nord.gif.pdb (exists, left alone)" ] || fail "pack -n onto an image said [$(cat out)]"
expect_image_of disk/Nord.gif.pdb a/Nord.gif
# unpack -n onto a free name, then onto that file; -f replaces it.
status=0
(cd disk && "$tolvane" unpack -n -C . Sud.gif.pdb) 2>err || status=$?
without_sync_warning
[ "$status" = 0 ] && [ ! -s err ] || fail "unpack -n onto a free name: exit $status, [$(cat err)]"
cmp -s disk/Sud.gif src/Sud.gif || fail "unpack -n did not give the file back"
rm -f disk/Sud.gif # fusefat does not truncate a file opened with O_TRUNC
printf 'changed' >disk/Sud.gif
status=0
(cd disk && "$tolvane" unpack -n Sud.gif.pdb) 2>err || status=$?
without_sync_warning
[ "$status" = 0 ] && [ "$(cat disk/Sud.gif)" = changed ] || fail "unpack -n replaced a file"
status=0
(cd disk && "$tolvane" unpack -f Sud.gif.pdb) 2>err || status=$?
without_sync_warning
[ "$status" = 0 ] && cmp -s disk/Sud.gif src/Sud.gif || fail "unpack -f did not replace the file"

# The order of the syncs, in a small run and a larger one (more than 16 images).
if command -v strace >/dev/null 2>&1; then
  for i in $(seq 1 20); do
    printf 'GIF89a tile %s' "$i" >"src/t$i.gif"
  done
  mkdir disk/small disk/large
  for run in small large; do
    if [ $run = small ]; then files="src/t1.gif src/t2.gif"; else files=$(ls src/t*.gif); fi
    # shellcheck disable=SC2086
    # (LeakSanitizer, in a sanitizer build, cannot run under ptrace.)
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" strace -f -y -o trace.$run -e trace=openat,close,fsync,syncfs,linkat,renameat,renameat2 \
      "$tolvane" pack -C disk/$run $files 2>err || fail "the $run traced run failed: [$(cat err)]"
    # Each image's name comes from a file (a descriptor, or a hidden name) synced before, on its
    # own or by a syncfs after it was opened (except through FUSE, which syncfs does not reach).
    problem=$(awk -v fuse="$([ "$kind" = local ] && echo 0 || echo 1)" '
      / openat\(/ && / = [0-9]+</ { match($0, / = [0-9]+</); s = substr($0, RSTART + 3);
                   fd = s; sub(/<.*/, "", fd); path = s; sub(/^[0-9]+</, "", path); sub(/>[^>]*$/, "", path);
                   open_path[fd] = path; delete synced_fd[fd] }
      / fsync\(/ { match($0, /fsync\([0-9]+<[^>]*>/); s = substr($0, RSTART + 6, RLENGTH - 6);
                   fd = s; sub(/<.*/, "", fd); path = s; sub(/^[0-9]+</, "", path); sub(/>$/, "", path);
                   synced_fd[fd] = 1; synced[path] = 1 }
      / close\(/ { match($0, /close\([0-9]+/); fd = substr($0, RSTART + 6, RLENGTH - 6);
                   delete synced_fd[fd]; delete open_path[fd] }
      / syncfs\(/ && / = 0/ { syncfs++; if (!fuse) for (fd in open_path) { synced_fd[fd] = 1; synced[open_path[fd]] = 1 } }
      / renameat2?\(/ && /tolvane-/ { match($0, /\(([0-9]+)<[^>]*>, "[^"]*"/);
                   s = substr($0, RSTART + 1, RLENGTH - 1); dir = s; sub(/^[0-9]+</, "", dir);
                   sub(/>.*/, "", dir); name = s; sub(/.*, "/, "", name); sub(/"$/, "", name);
                   names++; if (!((dir "/" name) in synced)) print "renamed unsynced " name }
      / linkat\(/ && / = 0/ && /AT_EMPTY_PATH/ { match($0, /linkat\([0-9]+/); fd = substr($0, RSTART + 7, RLENGTH - 7);
                   names++; if (!(fd in synced_fd)) print "linked unsynced descriptor " fd }
      / linkat\(AT_FDCWD, "\/proc\/self\/fd\// && / = 0/ { match($0, /fd\/[0-9]+/); fd = substr($0, RSTART + 3, RLENGTH - 3);
                   names++; if (!(fd in synced_fd)) print "linked unsynced descriptor " fd }
      END { print "names " names + 0; print "syncfs " syncfs + 0 }' trace.$run)
    count=$(ls disk/$run | wc -l)
    [ "$count" = "$(echo $files | wc -w)" ] || fail "the $run run left $count images"
    echo "$problem" | grep -q unsynced && fail "$run run: $(echo "$problem" | grep unsynced | head -3)"
    names=$(echo "$problem" | sed -n 's/^names //p')
    [ "$names" -ge "$count" ] || fail "$run run: $names names given in the trace, not $count"
    syncfs=$(echo "$problem" | sed -n 's/^syncfs //p')
    # syncfs only for a large group on a disk it reaches, never through FUSE.
    expected_syncfs=0
    [ $run = large ] && [ "$kind" = local ] && expected_syncfs=1
    [ "$syncfs" = "$expected_syncfs" ] || fail "$run run: $syncfs syncfs calls, not $expected_syncfs"
  done
else
  echo "strace is not installed: the order of the syncs is not checked"
fi

[ "$failures" = 0 ] || exit 1
echo "PASSED ($kind)"
