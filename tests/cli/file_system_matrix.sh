#!/usr/bin/env bash
# The Reliability section's promises, kept on one file system a user may have: mounted here from
# an image file (loop device, tmpfs or FUSE), then driven with the real tolvane. Each row prints
# PASSED or FAILED with the reason, and its cell for the file-system table of docs/reliability.md
# goes into RESULTS (tests/cli/file_system_table.py makes the table from every file system's
# RESULTS).
# Needs root and the file system's tools; skips (status 77) and says why where any is missing or
# the mount is refused.
# Usage: file_system_matrix.sh FS TOLVANE CHECK_IMAGE RESULTS
#   FS: ext4 xfs btrfs tmpfs fat32 exfat ntfs fuse2fs
set -u
fs=$1
tolvane=$(realpath "$2")
check_image=$(realpath "$3")
results=$4
mkdir -p "$(dirname "$results")" && rm -f "$results"

skip() {
  echo "SKIPPED: $fs: $*"
  exit 77
}

# What each file system is expected to do where they differ: whether it folds case, whether it
# takes names beyond ASCII, what it says when it is full, and whether it lives in memory alone
# (then nothing is synced: a power loss takes it all anyway).
# How a batch is made durable: one syncfs where it is known to reach the disk (the kernel's own
# block-device file systems), else each file synced before its name; whether the file system is
# known to drop every sync (then tolvane warns once a run).
case_blind=no
ascii_only=no
in_memory=no
syncs=each
drops_syncs=no
full_error="No space left on device"
case $fs in
  ext4) tools="mkfs.ext4 losetup" syncs=together ;;
  xfs) tools="mkfs.xfs losetup" syncs=together ;;
  btrfs) tools="mkfs.btrfs losetup" syncs=together ;;
  tmpfs) tools="mount" in_memory=yes syncs=none ;;
  fat32)
    tools="mkfs.vfat fusefat fusermount" case_blind=yes ascii_only=yes drops_syncs=yes
    full_error="Operation not permitted"
    ;;
  exfat) tools="mkfs.exfat mount.exfat-fuse losetup fusermount" case_blind=yes ;;
  ntfs) tools="mkntfs ntfs-3g fusermount" ;;
  fuse2fs) tools="mkfs.ext4 fuse2fs fusermount" ;;
  *)
    echo "unknown file system: $fs" >&2
    exit 2
    ;;
esac
[ "$(id -u)" = 0 ] || skip "mounting a file system needs root"
for tool in $tools python3 strace; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/install-deps.sh)"
done
case $fs in fat32 | exfat | ntfs | fuse2fs) [ -c /dev/fuse ] || skip "this machine has no /dev/fuse" ;; esac

work=$(mktemp -d)
disk=$work/disk
img=$work/disk.img
loop=
mkdir "$disk" "$work/src"
cleanup() {
  cd /
  if grep -qs " $disk " /proc/mounts; then
    case $fs in
      fat32 | exfat | ntfs | fuse2fs) fusermount -u "$disk" || umount -l "$disk" ;;
      *) umount "$disk" || umount -l "$disk" ;;
    esac
  fi
  [ -z "$loop" ] || losetup -d "$loop"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Sparse image files, large enough for a 64 MiB image and a little more (XFS takes no less than
# 300 MiB; btrfs keeps two copies of its metadata).
mounted=
case $fs in
  ext4)
    truncate -s 100M "$img" && mkfs.ext4 -q -F "$img" && mount -o loop "$img" "$disk" && mounted=1
    ;;
  xfs) truncate -s 300M "$img" && mkfs.xfs -q "$img" && mount -o loop "$img" "$disk" && mounted=1 ;;
  btrfs)
    truncate -s 200M "$img" && mkfs.btrfs -q "$img" >/dev/null 2>&1 &&
      mount -o loop "$img" "$disk" && mounted=1
    ;;
  tmpfs) mount -t tmpfs -o size=100m tmpfs "$disk" && mounted=1 ;;
  fat32)
    truncate -s 100M "$img" && mkfs.vfat -F 32 "$img" >/dev/null &&
      fusefat -o rw+ "$img" "$disk" >/dev/null 2>&1 && mounted=1
    ;;
  exfat)
    truncate -s 100M "$img" && mkfs.exfat "$img" >/dev/null && loop=$(losetup -f --show "$img") &&
      mount.exfat-fuse "$loop" "$disk" >/dev/null 2>&1 && mounted=1
    ;;
  ntfs) truncate -s 100M "$img" && mkntfs -q -F -f "$img" >/dev/null 2>&1 && ntfs-3g "$img" "$disk" && mounted=1 ;;
  fuse2fs)
    truncate -s 100M "$img" && mkfs.ext4 -q -F "$img" && fuse2fs -o rw "$img" "$disk" >/dev/null &&
      mounted=1
    ;;
esac
[ -n "$mounted" ] || skip "the $fs file system could not be made or mounted here"

failures=0
row_started=$SECONDS
declare -A cell
row() { # ID CELL: the row passed
  cell[$1]=$2
  echo "PASSED: $fs: $1: $2 ($((SECONDS - row_started)) s)"
  row_started=$SECONDS
}
row_fails() { # ID REASON
  cell[$1]="fails: $(echo "$2" | head -3 | tr '\t\n' '  ')"
  failures=$((failures + 1))
  echo "FAILED: $fs: $1: $2 ($((SECONDS - row_started)) s)"
  row_started=$SECONDS
}

# Exactly these entries in FOLDER, hidden ones among them, or says what differs. A FUSE daemon
# keeps a file removed while open as .fuse_hidden* until it hears of the close, which comes a
# moment after the program ends: it is given a second to go.
holds() { # FOLDER NAME...
  local folder=$1
  shift
  local expected actual tries=0
  while ls -A "$folder" | grep -q '^\.fuse_hidden' && [ $tries -lt 20 ]; do
    sleep 0.05
    tries=$((tries + 1))
  done
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
  actual=$(ls -A "$folder" | LC_ALL=C sort)
  [ "$expected" = "$actual" ] || {
    echo "$folder holds [$(echo $actual)], not [$(echo $expected)]"
    return 1
  }
}
image_of() { # IMAGE SOURCE NAME: a complete image of SOURCE, or says what differs
  python3 "$check_image" "$1" "$2" "$3"
}
# Where the file system drops syncs, the warning that says so is taken out of $work/err (the
# durability row checks it).
without_sync_warning() {
  if [ $drops_syncs = yes ]; then
    grep -v "^tolvane: warning: .* is on a file system that passes no sync on to its disk: " \
      "$work/err" >"$work/err.rest"
    mv "$work/err.rest" "$work/err"
  fi
}
# Runs tolvane with its standard error in $work/err, its status in $status.
run() {
  "$tolvane" "$@" 2>"$work/err" >/dev/null
  status=$?
  without_sync_warning
}
quiet_success() { # what: exit 0 and no message
  [ "$status" = 0 ] && [ ! -s "$work/err" ] || {
    echo "exit $status, $(cat "$work/err")"
    return 1
  }
}

# fusefat cannot write over a file: it is removed first.
put() { # SOURCE DESTINATION
  rm -f "$2" && cp "$1" "$2"
}

src=$work/src
head -c 9000 /dev/urandom >"$src/nord-1"
head -c 5000 /dev/urandom >"$src/nord-2"
head -c 300 /dev/urandom >"$src/sud"
head -c $((64 << 20)) /dev/urandom >"$src/Big.gif"
mkdir "$src/a" "$src/b" "$src/many"
cp "$src/nord-1" "$src/a/Nord.gif"
cp "$src/nord-2" "$src/b/NORD.GIF"
for i in $(seq -w 1 40); do
  head -c $((10#$i * 100)) /dev/urandom >"$src/many/tuile-$i.gif"
done

# pack, on the disk itself, beside the file.
mkdir "$disk/cartes"
cp "$src/nord-1" "$disk/cartes/Nord.gif"
cd "$disk/cartes" || exit 1
run pack Nord.gif
if why=$(quiet_success && holds . Nord.gif Nord.gif.pdb && image_of Nord.gif.pdb "$src/nord-1" Nord.gif); then
  row pack yes
else
  row_fails pack "$why"
fi

# An image replaced by another with other bytes.
put "$src/nord-2" Nord.gif
run pack Nord.gif
if why=$(quiet_success && holds . Nord.gif Nord.gif.pdb && image_of Nord.gif.pdb "$src/nord-2" Nord.gif); then
  row replace yes
else
  row_fails replace "$why"
fi
cd "$work" || exit 1

# -n onto a free name: written; onto an image: left alone, not an error.
mkdir "$disk/n"
run pack -n -C "$disk/n" "$src/sud"
if why=$(quiet_success && holds "$disk/n" sud.pdb && image_of "$disk/n/sud.pdb" "$src/sud" sud); then
  row pack_n_free yes
else
  row_fails pack_n_free "$why"
fi
cp "$disk/n/sud.pdb" "$work/sud.pdb.before" 2>/dev/null
cp "$src/nord-1" "$src/sud"
run pack -n -C "$disk/n" "$src/sud"
if why=$(quiet_success && holds "$disk/n" sud.pdb && cmp "$disk/n/sud.pdb" "$work/sud.pdb.before"); then
  row pack_n_image yes
else
  row_fails pack_n_image "$why"
fi

# Two spellings of one name in one run: a case-blind disk keeps the first image and refuses the
# second; a case-sensitive one takes both.
mkdir "$disk/dup"
run pack -C "$disk/dup" "$src/a/Nord.gif" "$src/b/NORD.GIF"
if [ $case_blind = yes ]; then
  expected_err="tolvane: $src/b/NORD.GIF: '$disk/dup/NORD.GIF.pdb' was already written by this run from $src/a/Nord.gif"
  if [ "$status" != 1 ] || [ "$(cat "$work/err")" != "$expected_err" ]; then
    row_fails two_spellings "exit $status, $(cat "$work/err")"
  elif ! why=$(holds "$disk/dup" Nord.gif.pdb && image_of "$disk/dup/Nord.gif.pdb" "$src/nord-1" Nord.gif); then
    row_fails two_spellings "$why"
  else
    row two_spellings "second fails, first kept"
  fi
else
  if why=$(quiet_success && holds "$disk/dup" Nord.gif.pdb NORD.GIF.pdb &&
    image_of "$disk/dup/Nord.gif.pdb" "$src/nord-1" Nord.gif && image_of "$disk/dup/NORD.GIF.pdb" "$src/nord-2" NORD.GIF); then
    row two_spellings "both written"
  else
    row_fails two_spellings "$why"
  fi
fi

# unpack -n leaves a file alone (and writes onto a free name); -f replaces it.
mkdir "$disk/u"
cp "$disk/cartes/Nord.gif.pdb" "$disk/u/Nord.gif.pdb"
put "$src/sud" "$disk/u/Nord.gif"
run unpack -n -C "$disk/u" "$disk/u/Nord.gif.pdb"
if why=$(quiet_success && holds "$disk/u" Nord.gif Nord.gif.pdb && cmp "$disk/u/Nord.gif" "$src/sud") &&
  rm "$disk/u/Nord.gif" && run unpack -n -C "$disk/u" "$disk/u/Nord.gif.pdb" &&
  why=$(quiet_success && holds "$disk/u" Nord.gif Nord.gif.pdb && cmp "$disk/u/Nord.gif" "$src/nord-2"); then
  row unpack_n yes
else
  row_fails unpack_n "$why"
fi
put "$src/sud" "$disk/u/Nord.gif"
run unpack -f -C "$disk/u" "$disk/u/Nord.gif.pdb"
if why=$(quiet_success && holds "$disk/u" Nord.gif Nord.gif.pdb && cmp "$disk/u/Nord.gif" "$src/nord-2"); then
  row unpack_f yes
else
  row_fails unpack_f "$why"
fi

# SIGTERM at four moments of a 64 MiB pack over an older image: at its first write, half way
# through its data, at the sync of its data (where there is one) and as it takes its name. The run
# drops an image under way and keeps one that is complete: what is left is the older image or the
# complete new one, and no hidden file.
mkdir "$disk/big"
why=
moments="write:when=1 write:when=32 fsync,fdatasync,syncfs:when=1 linkat,renameat,renameat2:when=1"
[ "$in_memory" = yes ] && moments=${moments/fsync,fdatasync,syncfs:when=1 /}
for moment in $moments; do
  cp "$src/sud" "$src/old.gif"
  "$tolvane" pack -C "$disk/big" "$src/old.gif" 2>/dev/null && mv "$disk/big/old.gif.pdb" "$disk/big/Big.gif.pdb"
  cp "$disk/big/Big.gif.pdb" "$work/big.before"
  # The subshell, not this shell, tells of the signal that ends strace.
  (strace -f -qq -o /dev/null -e trace="${moment%%:*}" -e inject="${moment%%:*}:signal=TERM:${moment#*:}" \
    "$tolvane" pack -C "$disk/big" "$src/Big.gif" 2>"$work/err"; exit $?) 2>/dev/null
  status=$?
  # A signal as the last image takes its name may come when nothing is left to say.
  if [ "$status" != 143 ] || grep -vqE "^tolvane: (interrupted: |warning: .* passes no sync on to its disk)" "$work/err"; then
    why="$why; at $moment: exit $status, $(cat "$work/err")"
  elif ! left=$(holds "$disk/big" Big.gif.pdb); then
    why="$why; at $moment: $left"
  elif cmp -s "$disk/big/Big.gif.pdb" "$work/big.before"; then
    :
  elif [ "${moment%%:*}" = write ]; then
    why="$why; at $moment: the older image was replaced before the new one was complete"
  elif ! left=$(image_of "$disk/big/Big.gif.pdb" "$src/Big.gif" Big.gif | head -3); then
    why="$why; at $moment: neither the older image nor the new one: $left"
  fi
done
if [ -z "$why" ]; then
  if [ "$in_memory" = yes ]; then row sigterm "yes (no sync: it lives in memory)"; else row sigterm yes; fi
else
  row_fails sigterm "${why#; }"
fi

# 40 files under a limit of 16 open files, with only the three standard ones open as the program
# starts, as from a shell (ctest leaves some of its own open).
mkdir "$disk/many"
(
  for fd in $(ls /proc/$BASHPID/fd); do
    [ "$fd" -gt 2 ] && eval "exec $fd>&-"
  done 2>/dev/null
  ulimit -n 16
  "$tolvane" pack -C "$disk/many" "$src"/many/*.gif 2>"$work/err" >/dev/null
)
status=$?
without_sync_warning
why=$(quiet_success && holds "$disk/many" $(cd "$src/many" && printf '%s.pdb\n' *.gif))
for f in "$src"/many/*.gif; do
  [ -n "$why" ] && break
  name=${f##*/}
  why=$(image_of "$disk/many/$name.pdb" "$f" "$name")
done
if [ -z "$why" ]; then
  row open_files yes
else
  row_fails open_files "$why"
fi

# A name beyond ASCII: fusefat refuses to create it, and then nothing is left.
mkdir "$disk/accent"
cp "$src/sud" "$src/Carte-été.gif"
run pack -C "$disk/accent" "$src/Carte-été.gif"
if [ $ascii_only = yes ]; then
  expected_err="tolvane: $src/Carte-été.gif: cannot (create|write) the image '$disk/accent/Carte-été.gif.pdb': [^:]*"
  if [ "$status" = 1 ] && [ "$(wc -l <"$work/err")" = 1 ] && grep -qxE "$expected_err" "$work/err" &&
    why=$(holds "$disk/accent"); then
    row accent "refused: $(sed "s|^.*': ||" "$work/err") (fusefat makes no such name)"
  else
    row_fails accent "${why:-exit $status, $(cat "$work/err")}"
  fi
else
  if why=$(quiet_success && holds "$disk/accent" Carte-été.gif.pdb &&
    image_of "$disk/accent/Carte-été.gif.pdb" "$src/Carte-été.gif" Carte-été.gif); then
    row accent yes
  else
    row_fails accent "$why"
  fi
fi

# 20 images, more than are synced file by file: the order of the syncs and names strace sees, and
# the warning where the file system drops syncs, once.
mkdir "$disk/durable" "$src/durable"
for i in $(seq -w 1 20); do head -c 3000 /dev/urandom >"$src/durable/d$i.gif"; done
# The leak checker of a sanitizer build cannot run under strace.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
  strace -f -qq -o "$work/trace" -e trace=fsync,syncfs,rename,renameat,renameat2,linkat \
  "$tolvane" pack -C "$disk/durable" "$src"/durable/*.gif 2>"$work/err" >/dev/null
status=$?
# One letter a call: S syncfs, F fsync, N a name given.
order=$(grep -v -e '= -1' "$work/trace" | sed -nE 's/^[0-9]+ +([a-z0-9]+)\(.*/\1/p' |
  sed -e 's/^syncfs$/S/' -e 's/^fsync$/F/' -e 's/^rename.*$/N/' -e 's/^linkat$/N/' | tr -d '\n')
warning="tolvane: warning: '$disk/durable' is on a file system that passes no sync on to its disk: the images written there are durable only once it is unmounted"
case $syncs in
  together) expected_order="S$(printf 'N%.0s' $(seq 20))F" cell="one syncfs, then the names, then the folder synced" ;;
  each) expected_order="$(printf 'FN%.0s' $(seq 20))F" cell="each file synced, then named at once; then the folder synced" ;;
  none) expected_order="$(printf 'N%.0s' $(seq 20))" cell="nothing synced (it lives in memory)" ;;
esac
expected_err=
if [ $drops_syncs = yes ]; then
  expected_err=$warning
  cell="$cell; fusefat passes no sync on: durable only once unmounted, which tolvane says"
fi
if [ "$status" != 0 ] || [ "$(cat "$work/err")" != "$expected_err" ]; then
  row_fails durability "exit $status, $(cat "$work/err")"
elif [ "$order" != "$expected_order" ]; then
  row_fails durability "syncs and names in the order $order, not $expected_order"
else
  row durability "$cell"
fi

# A full disk: all but 4 MiB taken, then the 64 MiB file packed. It fails, leaves nothing, and
# every image already there is intact. fusefat counts no free space and says "Operation not
# permitted" when it has none.
mkdir "$disk/full"
fill=$(($(stat -f -c '%a * %S' "$disk") - (4 << 20)))
if [ "$fill" -le 0 ] || ! fallocate -l "$fill" "$disk/filler" 2>/dev/null; then
  rm -f "$disk/filler"
  head -c 1G /dev/zero >"$disk/filler" 2>/dev/null
  truncate -s -4M "$disk/filler"
fi
every_file() { # the digest of every file on the disk but the filler
  (cd "$disk" && find . -type f ! -name filler -print0 | LC_ALL=C sort -z | xargs -0 md5sum)
}
every_file >"$work/files.before"
run pack -C "$disk/full" "$src/Big.gif"
expected_err="tolvane: $src/Big.gif: cannot write the image '$disk/full/Big.gif.pdb': $full_error"
if [ "$status" != 1 ] || [ "$(cat "$work/err")" != "$expected_err" ]; then
  row_fails full_disk "exit $status, $(cat "$work/err")"
elif ! why=$(holds "$disk/full" && every_file | diff "$work/files.before" -); then
  row_fails full_disk "$why"
elif [ "$full_error" = "No space left on device" ]; then
  row full_disk yes
else
  row full_disk "yes, as \`$full_error\`"
fi

for id in pack replace pack_n_free pack_n_image two_spellings unpack_n unpack_f sigterm open_files accent full_disk durability; do
  printf '%s\t%s\n' "$id" "${cell[$id]:-fails: not run}"
done >"$results"
[ "$failures" = 0 ] || exit 1
echo "PASSED: every row on $fs"
