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
test_name=$fs
. "$(dirname "$0")/../lib/mounts.sh"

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
  ext4 | xfs | btrfs) syncs=together ;;
  tmpfs) in_memory=yes syncs=none ;;
  fat32)
    case_blind=yes ascii_only=yes drops_syncs=yes
    full_error="Operation not permitted"
    ;;
  exfat) case_blind=yes ;;
esac
need_mount "$fs"
need python3 strace

work=$(mktemp -d)
disk=$work/disk
img=$work/disk.img
mkdir "$disk" "$work/src"
cleanup() {
  cd /
  unmount_disk "$disk"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Sparse image files, large enough for a 64 MiB image and a little more (XFS takes no less than
# 300 MiB; btrfs keeps two copies of its metadata).
case $fs in xfs) size=300M ;; btrfs) size=200M ;; *) size=100M ;; esac
mounted=
if [ "$fs" = tmpfs ]; then
  mount_image tmpfs 100m "$disk" && mounted=1
else
  new_image "$fs" "$img" "$size" && mount_image "$fs" "$img" "$disk" && mounted=1
fi
[ -n "$mounted" ] || skip "the $fs file system could not be made or mounted here"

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
# Runs tolvane with its standard error in $work/err (less the warning that the file system drops
# syncs, which the durability row checks), its output in $work/out, its status in $status.
run() {
  "$tolvane" "$@" 2>"$work/err" >"$work/out"
  status=$?
  without_sync_warning "$work/err"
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
run pack -nv -C "$disk/n" "$src/sud"
if why=$(quiet_success && holds "$disk/n" sud.pdb && cmp "$disk/n/sud.pdb" "$work/sud.pdb.before") &&
  why="-v said [$(cat "$work/out")]" && [ "$(cat "$work/out")" = "$disk/n/sud.pdb (exists, left alone)" ]; then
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

# unpack -n leaves a file alone (and writes onto a free name, here from within its folder); -f,
# there too, replaces it.
mkdir "$disk/u"
cp "$disk/cartes/Nord.gif.pdb" "$disk/u/Nord.gif.pdb"
put "$src/sud" "$disk/u/Nord.gif"
run unpack -n -C "$disk/u" "$disk/u/Nord.gif.pdb"
if why=$(quiet_success && holds "$disk/u" Nord.gif Nord.gif.pdb && cmp "$disk/u/Nord.gif" "$src/sud") &&
  rm "$disk/u/Nord.gif" && cd "$disk/u" && run unpack -n -C . Nord.gif.pdb && cd "$work" &&
  why=$(quiet_success && holds "$disk/u" Nord.gif Nord.gif.pdb && cmp "$disk/u/Nord.gif" "$src/nord-2"); then
  row unpack_n yes
else
  row_fails unpack_n "$why"
fi
cd "$work" || exit 1
put "$src/sud" "$disk/u/Nord.gif"
cd "$disk/u" && run unpack -f Nord.gif.pdb
cd "$work" || exit 1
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
without_sync_warning "$work/err"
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

# Runs a pack of FILES into FOLDER under strace, into $work/trace; its status in $status. The leak
# checker of a sanitizer build cannot run under strace.
traced_pack() { # FOLDER FILES...
  local folder=$1
  shift
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
    strace -f -qq -y -o "$work/trace" \
    -e trace=openat,close,fsync,syncfs,rename,renameat,renameat2,linkat \
    "$tolvane" pack -C "$folder" "$@" 2>"$work/err" >/dev/null
  status=$?
}
# What the trace says is wrong with the names given to COUNT images, with EXPECTED_SYNCFS calls of
# syncfs; nothing when they are right. Nothing is synced where the disk lives in memory alone.
names_problem() { # COUNT EXPECTED_SYNCFS
  local problem names syncfs
  problem=$(unsynced_names "$work/trace" "$(is_fuse "$fs" && echo 1 || echo 0)")
  names=$(echo "$problem" | sed -n 's/^names //p')
  syncfs=$(echo "$problem" | sed -n 's/^syncfs //p')
  if [ "$in_memory" = no ] && echo "$problem" | grep -q unsynced; then
    echo "$problem" | grep unsynced | head -3
  elif [ "$names" -lt "$1" ]; then
    echo "$names names given in the trace, not $1"
  elif [ "$syncfs" != "$2" ]; then
    echo "$syncfs syncfs calls, not $2"
  fi
}

# 20 images, more than are synced file by file: the order of the syncs and names strace sees, each
# name given to a file synced before it, and the warning where the file system drops syncs, once.
# Then 2, which are synced file by file: a small run never syncs the whole file system, which would
# wait for other programs' data.
mkdir "$disk/durable" "$disk/durable-small" "$src/durable"
for i in $(seq -w 1 20); do head -c 3000 /dev/urandom >"$src/durable/d$i.gif"; done
traced_pack "$disk/durable" "$src"/durable/*.gif
# One letter a call: S syncfs, F fsync, N a name given.
order=$(grep -v -e '= -1' "$work/trace" | sed -nE 's/^[0-9]+ +([a-z0-9]+)\(.*/\1/p' |
  sed -e 's/^syncfs$/S/' -e 's/^fsync$/F/' -e 's/^rename.*$/N/' -e 's/^linkat$/N/' | grep -x '[SFN]' |
  tr -d '\n')
large_names=$(names_problem 20 "$([ $syncs = together ] && echo 1 || echo 0)")
large_status=$status
large_err=$(cat "$work/err")
traced_pack "$disk/durable-small" "$src/durable/d01.gif" "$src/durable/d02.gif"
without_sync_warning "$work/err"
small_names=$(names_problem 2 0)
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
if [ "$large_status" != 0 ] || [ "$large_err" != "$expected_err" ]; then
  row_fails durability "exit $large_status, $large_err"
elif [ "$order" != "$expected_order" ]; then
  row_fails durability "syncs and names in the order $order, not $expected_order"
elif ! why=$(holds "$disk/durable" $(cd "$src/durable" && printf '%s.pdb\n' *.gif)); then
  row_fails durability "20 images: $why"
elif [ -n "$large_names" ]; then
  row_fails durability "20 images: $large_names"
elif ! why=$(quiet_success && holds "$disk/durable-small" d01.gif.pdb d02.gif.pdb); then
  row_fails durability "2 images: $why"
elif [ -n "$small_names" ]; then
  row_fails durability "2 images: $small_names"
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
