#include "cli/handheld_names.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "cli/printable_name.h"
#include "disk/path.h"
#include "format/stream_db_format.h"
#include "read/stream_db_reader.h"

namespace {

bool IsImageName(std::string name) {
  if (name.size() < 4) {
    return false;
  }
  std::transform(name.end() - 4, name.end(), name.end() - 4, [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return name.compare(name.size() - 4, 4, ".pdb") == 0;
}

std::string Quoted(const std::string& file) {
  return '\'' + PrintableName(file) + '\'';
}

}  // namespace

void HandheldNames::Add(const std::string& file, const std::string& name_field) {
  auto& files = files_[name_field];
  if (files.empty()) {
    order_.push_back(name_field);
  }
  // The same file given twice is one database, not two.
  if (std::find(files.begin(), files.end(), file) == files.end()) {
    files.push_back(file);
  }
}

const std::vector<std::string>& HandheldNames::FilesNamed(const std::string& name_field) const {
  static const std::vector<std::string> kNone;
  const auto found = files_.find(name_field);
  return found == files_.end() ? kNone : found->second;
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
  std::string text;
  for (std::size_t i = 0; i < files.size(); ++i) {
    text += i == 0 ? "" : i + 1 == files.size() ? " and " : ", ";
    text += Quoted(files[i]);
  }
  return text + " share the handheld name " + QuotedNameField(name_field) + ": " +
         kOneDatabasePerName;
}

std::string QuotedNameField(const std::string& name_field) {
  return '\'' + PrintableNameField(name_field) + '\'';
}

HandheldNames ImagesInFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  HandheldNames names;
  std::error_code error;
  fs::directory_iterator entries(folder.empty() ? fs::path(".") : fs::path(folder), error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const std::string file_name = entries->path().filename().string();
    if (!IsImageName(file_name)) {
      continue;
    }
    // What the listing says the entry is may have changed: the opened file itself is asked.
    std::error_code open_error;
    const auto image = stream_db::OpenImageFile(entries->path().string(), open_error);
    std::array<std::byte, stream_db::kNameSize> field;
    std::error_code read_error;
    if (!image || image->Read(0, field, read_error) != field.size()) {
      continue;
    }
    const auto* bytes = reinterpret_cast<const char*>(field.data());
    const std::string name(bytes, std::find(bytes, bytes + field.size(), '\0'));
    names.Add(stream_db::JoinPath(folder, file_name), name);
  }
  return names;
}
