#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace tolvane::disk {

// The last component of a path, as this platform separates them.
std::string_view LastPathComponent(std::string_view path);
// `name` inside `directory`; `name` alone when `directory` is empty.
std::string JoinPath(std::string_view directory, std::string_view name);
// The folder that holds the last component of `path`, as a path that can be opened: "." when
// `path` has no folder part, the root itself for a name in the root.
std::string DirectoryOf(std::string_view path);

// The longest path, in bytes, that this platform's file functions take (PATH_MAX less its
// terminating zero on POSIX). A file's own name has a limit of its own, the file system's.
extern const std::size_t kMaxPathLength;

// The reason the calling thread's last system call failed (errno, or GetLastError on Windows).
std::error_code LastSystemError();

}  // namespace tolvane::disk
