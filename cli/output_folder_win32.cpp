#include <filesystem>

#include "cli/output_folder.h"

// Windows decides on writing through access lists that no cheap query answers; a read-only
// folder is reported by the first file that cannot be created.
std::error_code OutputFolderError(const std::string& folder) {
  std::error_code error;
  const auto status = std::filesystem::status(folder, error);
  if (error) {
    return error;
  }
  if (status.type() != std::filesystem::file_type::directory) {
    return std::make_error_code(std::errc::not_a_directory);
  }
  return {};
}
