#include "app/wx/file_chooser_rules.h"

std::string WildcardFromFilter(std::string_view filter) {
  // The Windows form ends with an empty pair; wxWidgets would take that as one more filter.
  while (filter.ends_with('|')) {
    filter.remove_suffix(1);
  }
  return std::string(filter);
}

static std::size_t FileNameOffset(const std::string& path) {
  const std::size_t separator = path.rfind('/');
  return separator == std::string::npos ? 0 : separator + 1;
}

std::string WithDefaultExtension(const std::string& path, std::string_view default_extension) {
  const std::size_t name_offset = FileNameOffset(path);
  const bool has_extension = path.find('.', name_offset) != std::string::npos;
  if (default_extension.empty() || name_offset == path.size() || has_extension) {
    return path;
  }
  return path + "." + std::string(default_extension);
}

FileChooserChoice ChoiceFromPath(const std::string& path) {
  const std::size_t name_offset = FileNameOffset(path);
  return {path, name_offset, path.substr(name_offset)};
}
