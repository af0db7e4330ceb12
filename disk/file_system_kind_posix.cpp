/*
 * Classifies file systems by what a sync does on them. Three functions look at the statfs type
 * number alone; MountDropsSyncs instead searches the mount table for a device and compares its
 * mount type with the known sync droppers.
 */
#include "disk/file_system_kind_posix.h"

#include <sys/sysmacros.h>

#include <fstream>
#include <string>

namespace tolvane::disk {
namespace {

constexpr unsigned long kExt234Magic = 0xEF53;
constexpr unsigned long kXfsMagic = 0x58465342;
constexpr unsigned long kBtrfsMagic = 0x9123683E;
constexpr unsigned long kF2fsMagic = 0xF2F52010;
constexpr unsigned long kVfatMagic = 0x4D44;  // MSDOS_SUPER_MAGIC, vfat and msdos alike
constexpr unsigned long kExfatMagic = 0x2011BAB0;
constexpr unsigned long kNtfs3Magic = 0x7366746E;
constexpr unsigned long kFuseMagic = 0x65735546;
constexpr unsigned long kTmpfsMagic = 0x01021994;
constexpr unsigned long kRamfsMagic = 0x858458F6;

// Mount types, as mountinfo names them, of the daemons known to drop every sync.
constexpr const char* kSyncDroppers[] = {"fuse.fusefat"};

}  // namespace

bool SyncFileSystemReachesDisk(unsigned long f_type) {
  switch (f_type) {
    case kExt234Magic:
    case kXfsMagic:
    case kBtrfsMagic:
    case kF2fsMagic:
    case kVfatMagic:
    case kExfatMagic:
    case kNtfs3Magic:
      return true;
    // An unlisted kind counts as not known to reach the disk.
    default:
      return false;
  }
}

bool LivesInMemoryOnly(unsigned long f_type) {
  return f_type == kTmpfsMagic || f_type == kRamfsMagic;
}

bool IsFuse(unsigned long f_type) {
  return f_type == kFuseMagic;
}

bool MountDropsSyncs(dev_t device) {
  // Each line: ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS...] - TYPE SOURCE OPTIONS.
  std::ifstream mounts("/proc/self/mountinfo");
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  for (std::string line; std::getline(mounts, line);) {
    // Start of the third field: in "36 35 8:1 / /mnt ..." it is 6. Without a second space, npos +
    // 1 wraps to 0. The compared text includes the space after the numbers, so 8:1 does not match
    // 8:16.
    const auto numbers = line.find(' ', line.find(' ') + 1) + 1;
    if (numbers == 0 || line.compare(numbers, wanted.size() + 1, wanted + " ") != 0) {
      continue;
    }
    // The number of tags varies, so the type is found by the separator, not by counting fields.
    const auto type = line.find(" - ");
    if (type == std::string::npos) {
      continue;
    }
    const std::string kind = line.substr(type + 3, line.find(' ', type + 3) - (type + 3));
    for (const char* dropper : kSyncDroppers) {
      if (kind == dropper) {
        return true;
      }
    }
  }
  // Also the answer when the mount table cannot be opened.
  return false;
}

}  // namespace tolvane::disk
