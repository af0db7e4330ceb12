#pragma once

// What a file system does with a sync, told by its kind: by the `f_type` statfs gives, and for
// FUSE, where every daemon has the same one, by the mount's type in /proc/self/mountinfo.

#include <sys/types.h>

namespace tolvane::disk {

// Whether syncfs is known to put everything written to a file system of this kind on its disk:
// the kernel's own block-device file systems (ext2/3/4, XFS, btrfs, F2FS, and vfat, exfat and
// ntfs3, through which memory cards are mounted on a desktop). Not FUSE (the daemon is never
// told), nor network or layered file systems (9p, as WSL 2 shows Windows drives, CIFS, NFS,
// ecryptfs, overlay), where it may stop short of the disk.
bool SyncFileSystemReachesDisk(unsigned long f_type);

// Kept in memory alone (tmpfs, ramfs): a power loss takes it all, synced or not.
bool LivesInMemoryOnly(unsigned long f_type);

// FUSE, for fuse and fuseblk mounts alike.
bool IsFuse(unsigned long f_type);

// Whether the file system of device `device` (a folder's st_dev) is known to pass no sync on to
// its disk (fusefat, which keeps its image file open without O_SYNC and never syncs it): what is
// written there is durable only once it is unmounted.
bool MountDropsSyncs(dev_t device);

}  // namespace tolvane::disk
