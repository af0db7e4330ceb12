#pragma once

// The page's warnings about handheld names, worded as `tolvane pack` words them: images whose Name
// fields agree are one database on the handheld, and characters Windows-1252 cannot show become
// '_'. In English and in French, for the page's two languages.

#include <string>
#include <string_view>
#include <vector>

namespace stream_db::web {

// The Name field (8-bit Windows-1252) as UTF-8 text, control characters shown as U+FFFD.
std::string ShownNameField(std::string_view name_field);

struct Warnings {
  std::vector<std::string> english;
  std::vector<std::string> french;
};

class HandheldGroups {
 public:
  // `file` (a file's name, UTF-8) was packed into an image of handheld name `name_field`.
  void Add(std::string_view file, std::string name_field, bool characters_replaced);
  void Clear() { *this = {}; }
  // One warning per file whose name lost characters, one per name that several images share,
  // then, when there is any of the latter, what to do.
  Warnings Current() const;

 private:
  struct Group {
    std::string name_field;
    std::vector<std::string> files;
  };
  std::vector<Group> groups_;  // in the order their names first came
  std::vector<std::pair<std::string, std::string>> replaced_;  // file, name field
};

}  // namespace stream_db::web
