#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disk/file_system.h"
#include "disk/letter_case.h"

namespace tolvane::disk {

struct DirectoryEntry {
  std::string name;
  FileId id;  // of the file the entry leads to
};

// Among a directory's entries, the one that is the opened file: the spelling the path gave when
// the directory holds it exactly, else one that differs only in letter case, else any other name
// of the same file. Nothing when no entry is that file.
std::optional<std::string> PickStoredName(std::string_view given_name, const FileId& opened,
                                          std::span<const DirectoryEntry> entries);

// What a name in a folder leads to, enough to tell two files apart where the file system's own
// identities cannot be trusted (FUSE FAT gives each spelling of a name its own inode number).
struct NameStatus {
  FileId id;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since 1970
};

struct ListedName {
  std::string name;
  std::uint64_t listed_index = 0;  // the inode number the listing gives, which stat may not
};

// The directory operations the stored-name lookup needs, so that tests can fake any kind of
// folder and count what is asked of it.
class DirectoryAccess {
 public:
  virtual ~DirectoryAccess() = default;
  // What `name` in `directory` leads to, following links; nothing when there is no such entry.
  virtual std::optional<NameStatus> Status(const std::string& directory,
                                           const std::string& name) = 0;
  // Every entry of `directory` but "." and ".."; nothing when it cannot be listed.
  virtual std::optional<std::vector<ListedName>> List(const std::string& directory) = 0;
};

// The machine's own directories (POSIX).
std::unique_ptr<DirectoryAccess> MakeRealDirectoryAccess();

// The name under which a folder stores an opened file, found in a few queries per file. A folder
// that cannot hold another spelling of the name (a case-sensitive one, or a name without
// letters) needs no listing: the given spelling is the stored one, and once a file has shown a
// folder to be case-sensitive, no later file there is asked about. Otherwise the folder is listed
// once for as long as the lookup lives, one run, and each later file is answered from what the
// listing taught.
class StoredNameLookup {
 public:
  explicit StoredNameLookup(DirectoryAccess& directories);
  ~StoredNameLookup();
  StoredNameLookup(const StoredNameLookup&) = delete;
  StoredNameLookup& operator=(const StoredNameLookup&) = delete;

  // Nothing when the folder holds no entry that can be told to be the file.
  std::optional<std::string> Find(const std::string& directory, const std::string& given_name,
                                  const FileId& opened);

 private:
  struct Listing;
  bool MayHoldOtherSpelling(const std::string& directory, const std::string& given_name);
  Listing* ListingOf(const std::string& directory);
  std::optional<std::string> FindInListing(const std::string& directory, Listing& listing,
                                           const std::string& given_name, const FileId& opened);

  DirectoryAccess& directories_;
  std::map<std::string, std::unique_ptr<Listing>> listings_;  // null: cannot be listed
  std::set<std::string> case_sensitive_;  // folders shown to be, by a file's other spelling
};

// Whether `directory` answers for `present_name`, a name with letters that is there, under its
// other-case spelling (WithLetterCaseChanged), and with the same file: then the folder ignores
// letter case. On FUSE FAT and exFAT each spelling has its own inode number, so the same size and
// time of change count as the same file; a case-sensitive folder would need a file of that very
// spelling, with that size and time to the nanosecond, to be taken for one.
bool FolderFoldsLetterCase(DirectoryAccess& directories, const std::string& directory,
                           const std::string& present_name);

}  // namespace tolvane::disk
