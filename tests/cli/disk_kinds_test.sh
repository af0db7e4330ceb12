#!/bin/sh
# tolvane on the test's own temporary folder, as most maps are packed: two spellings of one name
# in one run, -n and -f, and the order of the syncs, traced with strace: every image's data is
# synced before its name is given, and a small run never syncs the whole file system (which would
# wait for other programs' data), a larger one does once. The same checks on each file system
# mounted from an image file are rows of file_system_matrix.sh, which needs root.
# Usage: disk_kinds_test.sh PATH-TO-TOLVANE
set -eu
tolvane=$1
test_name=local
. "$(dirname "$0")/../lib/mounts.sh"

work=$(mktemp -d)
disk=$work/disk
mkdir "$disk" "$work/a" "$work/b" "$work/src"
cleanup() {
  cd /
  rm -rf "$work"
}
trap cleanup EXIT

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

# Two spellings of one name in one run: on a case-sensitive disk, both are written.
status=0
"$tolvane" pack -C disk a/Nord.gif b/NORD.GIF 2>err || status=$?
[ "$status" = 0 ] && [ ! -s err ] || fail "two spellings in one run: exit $status, [$(cat err)]"
expect_image_of disk/Nord.gif.pdb a/Nord.gif
expect_image_of disk/NORD.GIF.pdb b/NORD.GIF

# -n onto a free name writes the image; onto an image, leaves it.
status=0
"$tolvane" pack -n -C disk src/Sud.gif 2>err || status=$?
[ "$status" = 0 ] && [ ! -s err ] || fail "pack -n onto a free name: exit $status, [$(cat err)]"
expect_image_of disk/Sud.gif.pdb src/Sud.gif
status=0
printf 'GIF89a other' >b/Nord.gif
"$tolvane" pack -nv -C disk b/Nord.gif >out 2>err || status=$?
[ "$status" = 0 ] && [ ! -s err ] || fail "pack -n onto an image: exit $status, [$(cat err)]"
[ "$(cat out)" = "disk/Nord.gif.pdb (exists, left alone)" ] || fail "pack -n onto an image said [$(cat out)]"
expect_image_of disk/Nord.gif.pdb a/Nord.gif
# unpack -n onto a free name, then onto that file; -f replaces it.
status=0
(cd disk && "$tolvane" unpack -n -C . Sud.gif.pdb) 2>err || status=$?
[ "$status" = 0 ] && [ ! -s err ] || fail "unpack -n onto a free name: exit $status, [$(cat err)]"
cmp -s disk/Sud.gif src/Sud.gif || fail "unpack -n did not give the file back"
rm -f disk/Sud.gif
printf 'changed' >disk/Sud.gif
status=0
(cd disk && "$tolvane" unpack -n Sud.gif.pdb) 2>err || status=$?
[ "$status" = 0 ] && [ "$(cat disk/Sud.gif)" = changed ] || fail "unpack -n replaced a file"
status=0
(cd disk && "$tolvane" unpack -f Sud.gif.pdb) 2>err || status=$?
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
    problem=$(unsynced_names trace.$run 0)
    count=$(ls disk/$run | wc -l)
    [ "$count" = "$(echo $files | wc -w)" ] || fail "the $run run left $count images"
    echo "$problem" | grep -q unsynced && fail "$run run: $(echo "$problem" | grep unsynced | head -3)"
    names=$(echo "$problem" | sed -n 's/^names //p')
    [ "$names" -ge "$count" ] || fail "$run run: $names names given in the trace, not $count"
    syncfs=$(echo "$problem" | sed -n 's/^syncfs //p')
    # syncfs only for a large group.
    expected_syncfs=0
    [ $run = large ] && expected_syncfs=1
    [ "$syncfs" = "$expected_syncfs" ] || fail "$run run: $syncfs syncfs calls, not $expected_syncfs"
  done
else
  echo "strace is not installed: the order of the syncs is not checked"
fi

[ "$failures" = 0 ] || exit 1
echo "PASSED: $test_name"
