/*
 * Answers the stored-name lookup from the live file system: each Status is a fresh stat and each
 * List a full pass over the folder, with nothing kept between calls.
 */
#include <dirent.h>
#include <sys/stat.h>

#include "disk/path.h"
#include "disk/stored_name.h"

namespace tolvane::disk {
namespace {

class PosixDirectoryAccess final : public DirectoryAccess {
 public:
  std::optional<NameStatus> Status(const std::string& directory, const std::string& name) override {
    struct stat st;
    // stat follows links, so a symbolic link gets the identity of the file it leads to.
    if (::stat(JoinPath(directory, name).c_str(), &st) != 0) {
      return std::nullopt;
    }
    // An inode number is unique only within its device, so the identity needs both.
    return NameStatus{
        {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
        static_cast<std::uint64_t>(st.st_size),
        std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
  }

  std::optional<std::vector<ListedName>> List(const std::string& directory) override {
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) {
      return std::nullopt;
    }
    std::vector<ListedName> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") {
        // The name is copied because a later readdir may overwrite the entry.
        names.push_back({std::string(name), static_cast<std::uint64_t>(entry->d_ino)});
      }
    }
    ::closedir(dir);
    return names;
  }
};

}  // namespace

std::unique_ptr<DirectoryAccess> MakeRealDirectoryAccess() {
  return std::make_unique<PosixDirectoryAccess>();
}

}  // namespace tolvane::disk
