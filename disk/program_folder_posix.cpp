/*
 * Follows the /proc/self/exe link to the executable and climbs two levels: /usr/bin/x with
 * "share/locale" gives /usr/share/locale, returned only if it is a folder.
 */
#include <filesystem>
#include <system_error>

#include "disk/program_folder.h"

namespace tolvane::disk {

std::string FolderBesideProgram(std::string_view relative) {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return {};
  }
  auto folder = program.parent_path().parent_path() / relative;
  return std::filesystem::is_directory(folder, error) ? folder.string() : std::string();
}

}  // namespace tolvane::disk
