#include "cli/handheld_names.h"

#include "cli/printable_name.h"
#include "format/text_encoding.h"

void HandheldNames::Add(const std::string& file, const std::string& name_field) {
  // The same file given twice is one database, not two.
  if (!added_.emplace(name_field, file).second) {
    return;
  }
  auto& files = files_[name_field];
  if (files.empty()) {
    order_.push_back(name_field);
  }
  files.push_back(file);
}

std::vector<HandheldNames::Clash> HandheldNames::Clashes() const {
  std::vector<Clash> clashes;
  for (const auto& name : order_) {
    const auto& files = files_.at(name);
    if (files.size() > 1) {
      clashes.push_back({name, files});
    }
  }
  return clashes;
}

std::string HandheldNames::Clash::Describe() const {
  return stream_db::JoinedList(files, " and ", Quoted) + " share the handheld name " +
         QuotedNameField(name_field) + ": " + kOneDatabasePerName;
}

std::string QuotedNameField(const std::string& name_field) {
  return '\'' + PrintableNameField(name_field) + '\'';
}
