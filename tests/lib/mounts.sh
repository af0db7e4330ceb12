# shellcheck shell=sh
# Sourced by the scripts that run tolvane on file systems mounted from image files
# (tests/cli/file_system_matrix.sh, fat_card_test.sh, disk_kinds_test.sh). Sourcing it only
# defines functions; the caller sets $test_name, which every message names. What they share:
#   - skip REASON...          exits 77 (skipped, for ctest's SKIP_RETURN_CODE), saying why
#   - need TOOL...            skips when one is missing; need_mount FS: root, /dev/fuse for a FUSE
#                             file system, and FS's own tools
#   - fail REASON...          a failed check, counted in $failures
#   - new_image FS IMAGE SIZE a sparse image file, made into an empty FS
#   - mount_image FS IMAGE DIR  mounts it (a loop device for exFAT, kept in $loop), or fails;
#                             for tmpfs, which takes no image, IMAGE is its size
#   - unmount_disk DIR        unmounts what mount_image mounted there, if it still is, and frees
#                             its loop device
#   - unsynced_names TRACE FUSE   what a trace of a pack says of the names it gave (below)
#   - without_sync_warning FILE   takes out of FILE the warning that the file system passes no
#                             sync on to its disk, on the file systems that do (fusefat)
# FS is one of ext4 xfs btrfs tmpfs fat32 exfat ntfs fuse2fs.

failures=0
loop=

skip() {
  echo "SKIPPED: $test_name: $*"
  exit 77
}

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/install-deps.sh)"
  done
}

is_fuse() {
  case $1 in fat32 | exfat | ntfs | fuse2fs) return 0 ;; *) return 1 ;; esac
}

need_mount() { # FS
  [ "$(id -u)" = 0 ] || skip "mounting a file system needs root"
  if is_fuse "$1"; then
    [ -c /dev/fuse ] || skip "this machine has no /dev/fuse"
    need fusermount
  fi
  case $1 in
    ext4) need mkfs.ext4 losetup ;;
    xfs) need mkfs.xfs losetup ;;
    btrfs) need mkfs.btrfs losetup ;;
    tmpfs) need mount ;;
    fat32) need mkfs.vfat fusefat ;;
    exfat) need mkfs.exfat mount.exfat-fuse losetup ;;
    ntfs) need mkntfs ntfs-3g ;;
    fuse2fs) need mkfs.ext4 fuse2fs ;;
    *)
      echo "unknown file system: $1" >&2
      exit 2
      ;;
  esac
}

fail() {
  echo "FAILED: $test_name: $*"
  failures=$((failures + 1))
}

new_image() { # FS IMAGE SIZE
  truncate -s "$3" "$2" || return 1
  case $1 in
    ext4 | fuse2fs) mkfs.ext4 -q -F "$2" ;;
    xfs) mkfs.xfs -q "$2" ;;
    btrfs) mkfs.btrfs -q "$2" >/dev/null 2>&1 ;;
    fat32) mkfs.vfat -F 32 "$2" >/dev/null 2>&1 ;;
    exfat) mkfs.exfat "$2" >/dev/null 2>&1 ;;
    ntfs) mkntfs -q -F -f "$2" >/dev/null 2>&1 ;;
  esac
}

mount_image() { # FS IMAGE DIR
  case $1 in
    ext4 | xfs | btrfs) mount -o loop "$2" "$3" ;;
    tmpfs) mount -t tmpfs -o "size=$2" tmpfs "$3" ;;
    fat32) fusefat -o rw+ "$2" "$3" >/dev/null 2>&1 ;;
    exfat)
      loop=$(losetup -f --show "$2" 2>/dev/null) && mount.exfat-fuse "$loop" "$3" >/dev/null 2>&1
      ;;
    ntfs) ntfs-3g "$2" "$3" >/dev/null 2>&1 ;;
    fuse2fs) fuse2fs -o rw "$2" "$3" >/dev/null 2>&1 ;;
  esac && grep -qs " $3 " /proc/mounts
}

unmount_disk() { # DIR
  if grep -qs " $1 " /proc/mounts; then
    fusermount -u "$1" 2>/dev/null || umount "$1" 2>/dev/null || umount -l "$1"
  fi
  if [ -n "$loop" ]; then
    losetup -d "$loop" || true
    loop=
  fi
}

without_sync_warning() { # FILE
  if [ "${drops_syncs:-no}" = yes ]; then
    grep -v "^tolvane: warning: .* is on a file system that passes no sync on to its disk: " \
      "$1" >"$1.rest" || true
    mv "$1.rest" "$1"
  fi
}

# Names given to files not synced before, from a trace of openat, close, fsync, syncfs, renames
# and linkat with the paths of descriptors (strace -y): each image's name must come from a file (a
# descriptor, or a hidden name) synced before, on its own or by a syncfs after it was opened
# (except through FUSE, FUSE=1, which syncfs does not reach). Then "names N" and "syncfs N".
unsynced_names() { # TRACE FUSE
  awk -v fuse="$2" '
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
    END { print "names " names + 0; print "syncfs " syncfs + 0 }' "$1"
}
