#pragma once

// What the dialog tells the user, in French: why a file could not be packed, and which images
// of the folder will take each other's place on the handheld.

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "pack/file_packer.h"

namespace tolvane::app {

// What the system says went wrong, in the few kinds the dialog explains in words of its own.
enum class SystemReason {
  Other,
  NotFound,
  AccessDenied,
  ReadOnlyDisk,
  DiskFull,
  QuotaFull,
  FileTooLarge,
  NameRefused,
  NameTooLong,
  LinkLoop,  // symbolic links that lead to each other, never to a file
};

// For an errno value (std::errc, and the system's own codes on POSIX).
SystemReason ClassifyErrno(int value);
// For any error the packer reports; the platform's own codes are known in its own file.
SystemReason ClassifySystemError(const std::error_code& error);
// The system's own words for an error, as UTF-8 on one line, without a closing full stop.
std::string SystemReasonText(const std::error_code& error);

// What the dialog found out about a failure, besides the packer's outcome.
struct PackFailure {
  std::string source_path;  // as given to the packer
  pack::PackOutcome outcome;
  bool source_is_folder = false;  // a folder stands at source_path
  // The source's folder could not be entered (to write the image there), and the source could
  // not be opened either: the folder is what keeps the file out of reach.
  std::string unreachable_folder;
  std::string image_folder;  // the folder the image was to go into, as shown to the user
};

// "Impossible de transformer « Sud.gif » : le fichier n'existe pas."
std::string PackFailureText(const PackFailure& failure);

// The image took its name, but its folder's sync then failed (PackedFolderNotSynced).
std::string FolderNotSyncedText(const PackFailure& failure);

// The chosen file's folder could not be made the working directory, where the image goes.
std::string FolderOutOfReachText(const std::string& source_path, const std::string& folder);

// After `image_name` was written: its Name field `name_field` (Windows-1252) is also that of
// `other_images` (their file names), already in the folder.
std::string HandheldNameClashText(const std::string& image_name, const std::string& name_field,
                                  const std::vector<std::string>& other_images);

// After `image_name` was written: the file's name had characters the handheld cannot show, and
// its Name field `name_field` (Windows-1252) has '_' for each.
std::string HandheldNameReplacedText(const std::string& image_name, const std::string& name_field);

// After `image_name` was written from `source_name`, which was a valid image already.
std::string ImageOfAnImageText(const std::string& image_name, const std::string& source_name);

// A file name as a message shows it: valid UTF-8, with every byte that is not part of a UTF-8
// character and every control character shown as U+FFFD.
std::string ShownName(std::string_view name);

}  // namespace tolvane::app
