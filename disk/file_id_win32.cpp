/*
 * Reads a file's identity from its open handle, trying the 128-bit id first and the older 64-bit
 * index second.
 */
#include "disk/file_id_win32.h"

#include <cstring>

namespace tolvane::disk {

FileId FileIdOfHandle(HANDLE handle) {
  FILE_ID_INFO id_info{};
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id_info, sizeof id_info)) {
    std::uint64_t low = 0, high = 0;
    std::memcpy(&low, id_info.FileId.Identifier, 8);
    std::memcpy(&high, id_info.FileId.Identifier + 8, 8);
    // An all-zero id counts as none and falls through to the index.
    if (low != 0 || high != 0) {
      return {id_info.VolumeSerialNumber, low, high};
    }
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(handle, &info)) {
    // High part 1 and low part 5 give 0x100000005.
    const std::uint64_t index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    if (index != 0) {
      return {info.dwVolumeSerialNumber, index, 0};
    }
  }
  return {};
}

}  // namespace tolvane::disk
