#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "stream_db/file_system.h"

namespace stream_db {

struct DirectoryEntry {
  std::string name;
  FileId id;  // of the file the entry leads to
};

// Among a directory's entries, the one that is the opened file: the spelling the path gave when
// the directory holds it exactly, else one that differs only in letter case, else any other name
// of the same file. Nothing when no entry is that file.
std::optional<std::string> PickStoredName(std::string_view given_name, const FileId& opened,
                                          std::span<const DirectoryEntry> entries);

}  // namespace stream_db
