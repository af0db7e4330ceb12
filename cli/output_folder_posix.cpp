/*
 * Tells why a folder cannot take new files, asking the system through access().
 */
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "cli/output_folder.h"

std::error_code OutputFolderError(const std::string& folder) {
  std::error_code error;
  const auto status = std::filesystem::status(folder, error);
  if (error) {
    return error;
  }
  if (status.type() != std::filesystem::file_type::directory) {
    return std::make_error_code(std::errc::not_a_directory);
  }
  // Creating a file takes both write and search permission on its folder.
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    return {errno, std::generic_category()};
  }
  return {};
}
