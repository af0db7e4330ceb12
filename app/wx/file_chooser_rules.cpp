/*
 * Stateless string helpers: one pair turns a filter into a wxWidgets wildcard, the other completes
 * a chosen path and splits it. An extension must be added before the split, or the name returned
 * lacks it.
 */
#include "app/wx/file_chooser_rules.h"

#include <algorithm>

namespace tolvane::app {

std::string CaseBlindPattern(std::string_view pattern) {
  std::string blind;
  for (const char c : pattern) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      const char other = static_cast<char>(lower ? c - 'a' + 'A' : c - 'A' + 'a');
      // Lower case comes first whichever case came in: "g" and "G" both give "[gG]".
      blind += '[';
      blind += lower ? c : other;
      blind += lower ? other : c;
      blind += ']';
    } else {
      blind += c;
    }
  }
  return blind;
}

std::string WildcardFromFilter(std::string_view filter) {
  // The Windows form ends with an empty pair; wxWidgets would take that as one more filter.
  while (filter.ends_with('|')) {
    filter.remove_suffix(1);
  }
  // Fields alternate: description, patterns. Only the patterns change.
  std::string wildcard;
  bool is_pattern = false;
  for (std::size_t start = 0;; is_pattern = !is_pattern) {
    // Without a further '|', find returns npos and min cuts it to the size, which marks the last
    // field: "GIF|*.gif" ends its fields at 3 and 9.
    const std::size_t end = std::min(filter.find('|', start), filter.size());
    const std::string_view field = filter.substr(start, end - start);
    wildcard += is_pattern ? CaseBlindPattern(field) : std::string(field);
    if (end == filter.size()) {
      return wildcard;
    }
    wildcard += '|';
    start = end + 1;
  }
}

static std::size_t FileNameOffset(const std::string& path) {
  const std::size_t separator = path.rfind('/');
  return separator == std::string::npos ? 0 : separator + 1;
}

std::string WithDefaultExtension(const std::string& path, std::string_view default_extension) {
  const std::size_t name_offset = FileNameOffset(path);
  // Searching from the name on keeps a dot in a folder, as in "/a.b/c", from counting; a leading
  // dot in the name does count.
  const bool has_extension = path.find('.', name_offset) != std::string::npos;
  // An offset equal to the size means an empty path or a trailing '/', so there is no name to
  // extend.
  if (default_extension.empty() || name_offset == path.size() || has_extension) {
    return path;
  }
  return path + "." + std::string(default_extension);
}

FileChooserChoice ChoiceFromPath(const std::string& path) {
  const std::size_t name_offset = FileNameOffset(path);
  return {path, name_offset, path.substr(name_offset)};
}

}  // namespace tolvane::app
