/*
 * Finds the name under which a directory holds an opened file, matching identity before spelling,
 * so that an entry leading to another file is passed over even when its name fits.
 */
#include "stream_db/stored_name.h"

#include <algorithm>

namespace stream_db {
namespace {

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::optional<std::string> PickStoredName(std::string_view given_name, const FileId& opened,
                                          std::span<const DirectoryEntry> entries) {
  const DirectoryEntry* case_match = nullptr;
  const DirectoryEntry* other_name = nullptr;
  for (const auto& entry : entries) {
    if (!(entry.id == opened)) {
      continue;
    }
    if (entry.name == given_name) {
      return entry.name;
    }
    // Remembered rather than returned, because the exact spelling may still follow: with
    // "NORD.GIF" listed before "nord.gif", both the opened file, a given "nord.gif" must yield the
    // second.
    if (!case_match && EqualIgnoringAsciiCase(entry.name, given_name)) {
      case_match = &entry;
    }
    if (!other_name) {
      other_name = &entry;
    }
  }
  if (const auto* found = case_match ? case_match : other_name) {
    return found->name;
  }
  return std::nullopt;
}

}  // namespace stream_db
