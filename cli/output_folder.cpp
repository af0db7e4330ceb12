/*
 * Checks that the path leads to a folder, then leaves the question of access to FolderAccessError.
 */
#include "cli/output_folder.h"

#include <filesystem>

std::error_code OutputFolderError(const std::string& folder) {
  std::error_code error;
  const auto status = std::filesystem::status(folder, error);
  if (error) {
    return error;
  }
  if (status.type() != std::filesystem::file_type::directory) {
    return std::make_error_code(std::errc::not_a_directory);
  }
  return FolderAccessError(folder);
}
