#!/bin/sh
# A private map packed into a folder others may write: a group folder (setgid), a sticky one and a
# plain one open to all. Another user plants an image at its name first, open to all (0666); the
# real tolvane, as root and as an ordinary user, must make an image that is the packer's own and
# no more readable than the map (0600), whatever the planted entry's owner and mode were.
# Needs root, to make the users and the group; exits 77 (skipped) where it cannot.
set -u
tolvane=$1
if [ "$(id -u)" != 0 ]; then
  echo "needs root, to make users and a group" >&2
  exit 77
fi
suffix=$$
planter=tolvane-p$suffix
packer=tolvane-u$suffix
group=tolvane-g$suffix
top=
cleanup() {
  [ -n "$top" ] && rm -rf "$top"
  userdel "$planter" 2>/dev/null
  userdel "$packer" 2>/dev/null
  groupdel "$group" 2>/dev/null
}
trap cleanup EXIT
if ! groupadd "$group" 2>/dev/null ||
  ! useradd -M -N -g "$group" -s /usr/sbin/nologin "$planter" 2>/dev/null ||
  ! useradd -M -N -g "$group" -s /usr/sbin/nologin "$packer" 2>/dev/null; then
  echo "cannot make users and a group here" >&2
  exit 77
fi
top=$(mktemp -d)
chmod 755 "$top"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# as USER FOLDER-MODE: a map of USER's, an image planted by the other user, then the pack.
check() {
  as=$1 folder_mode=$2
  case_dir=$top/$as-$folder_mode
  mkdir -p "$case_dir/maps" "$case_dir/shared"
  chgrp "$group" "$case_dir/shared"
  chmod "$folder_mode" "$case_dir/shared"
  printf 'a private map\n' >"$case_dir/maps/secret.gif"
  chmod 600 "$case_dir/maps/secret.gif"
  if [ "$as" = user ]; then
    chown -R "$packer:$group" "$case_dir/maps"
    run="runuser -u $packer --"
  else
    run=
  fi
  runuser -u "$planter" -- sh -c "umask 0; echo planted >'$case_dir/shared/secret.gif.pdb'" ||
    { fail "$as, $folder_mode: the planter could not plant"; return; }
  image=$case_dir/shared/secret.gif.pdb
  err=$( (cd "$case_dir" && $run sh -c "umask 077; '$tolvane' pack -C shared maps/secret.gif") 2>&1)
  status=$?
  # In a sticky folder a user may not replace another's entry: the system refuses, and the entry
  # stays as it was, with nothing beside it.
  if [ "$as" = user ] && [ "$folder_mode" = 1777 ]; then
    [ "$status" = 1 ] || fail "$as, $folder_mode: exit $status, not 1"
    [ "$err" = "tolvane: maps/secret.gif: cannot write the image 'shared/secret.gif.pdb': Operation not permitted" ] ||
      fail "$as, $folder_mode: said '$err'"
    [ "$(cat "$image")" = planted ] || fail "$as, $folder_mode: the planted entry changed"
    [ "$(ls -A "$case_dir/shared")" = secret.gif.pdb ] || fail "$as, $folder_mode: files left"
    return
  fi
  if [ "$status" != 0 ] || [ -n "$err" ]; then
    fail "$as, $folder_mode: exit $status: $err"
    return
  fi
  owner=$(stat -c %U "$image")
  mode=$(stat -c %a "$image")
  want_owner=root
  [ "$as" = user ] && want_owner=$packer
  [ "$owner" = "$want_owner" ] || fail "$as, $folder_mode: the image is $owner's, not $want_owner's"
  [ "$mode" = 600 ] || fail "$as, $folder_mode: the image's mode is $mode, not 600"
  # 78 bytes of header, a record entry of 8, a gap of 2, a block header of 8, the map's 14 bytes.
  [ "$(stat -c %s "$image")" = 110 ] || fail "$as, $folder_mode: the image is not the map's"
  if runuser -u "$planter" -- cat "$image" >/dev/null 2>&1; then
    fail "$as, $folder_mode: the planter can read the image"
  fi
}

for as in root user; do
  for folder_mode in 2770 1777 777; do
    check "$as" "$folder_mode"
  done
done
[ "$failures" = 0 ] && echo "6 cases passed"
exit $((failures != 0))
