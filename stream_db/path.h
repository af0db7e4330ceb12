#pragma once

#include <string>
#include <string_view>

namespace stream_db {

// The last component of a path, as this platform separates them.
std::string_view LastPathComponent(std::string_view path);
// `name` inside `directory`; `name` alone when `directory` is empty.
std::string JoinPath(std::string_view directory, std::string_view name);

}  // namespace stream_db
