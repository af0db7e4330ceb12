#include "disk/stored_name.h"

#include <algorithm>
#include <unordered_map>

namespace tolvane::disk {
namespace {

// Whether two names' answers are one file: the same identity, or, where the file system numbers
// each spelling of a name on its own, the same size and time of change.
bool SameFileByStatus(const NameStatus& a, const NameStatus& b) {
  return a.id == b.id || (a.size == b.size && a.modified == b.modified);
}

struct FileIdHash {
  std::size_t operator()(const FileId& id) const {
    // Mixed in 64 bits, then hashed down to whatever size_t is (32 bits on i686).
    return std::hash<std::uint64_t>()(id.device ^ (id.index * 0x9E3779B97F4A7C15ull));
  }
};

}  // namespace

std::optional<std::string> PickStoredName(std::string_view given_name, const FileId& opened,
                                          std::span<const DirectoryEntry> entries) {
  const DirectoryEntry* case_match = nullptr;
  const DirectoryEntry* other_name = nullptr;
  const std::string folded_given = FoldLetterCase(given_name);
  for (const auto& entry : entries) {
    if (!(entry.id == opened)) {
      continue;
    }
    if (entry.name == given_name) {
      return entry.name;
    }
    if (!case_match && FoldLetterCase(entry.name) == folded_given) {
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

struct StoredNameLookup::Listing {
  std::vector<ListedName> entries;
  std::unordered_multimap<std::string, std::size_t> by_folded_name;
  std::unordered_multimap<std::uint64_t, std::size_t> by_listed_index;
  // Built the first time neither of the above leads to the file, by asking every entry once.
  std::optional<std::unordered_multimap<FileId, std::size_t, FileIdHash>> by_id;
};

bool FolderFoldsLetterCase(DirectoryAccess& directories, const std::string& directory,
                           const std::string& present_name) {
  const std::string other = WithLetterCaseChanged(present_name);
  if (other == present_name) {
    return false;  // no letter to tell by
  }
  const auto other_status = directories.Status(directory, other);
  if (!other_status) {
    return false;
  }
  const auto present_status = directories.Status(directory, present_name);
  return present_status && SameFileByStatus(*other_status, *present_status);
}

StoredNameLookup::StoredNameLookup(DirectoryAccess& directories) : directories_(directories) {}

StoredNameLookup::~StoredNameLookup() = default;

std::optional<std::string> StoredNameLookup::Find(const std::string& directory,
                                                  const std::string& given_name,
                                                  const FileId& opened) {
  if (!MayHoldOtherSpelling(directory, given_name)) {
    return given_name;  // the file was opened by this name, so the folder holds it as it is
  }
  Listing* listing = ListingOf(directory);
  if (!listing) {
    return std::nullopt;
  }
  return FindInListing(directory, *listing, given_name, opened);
}

bool StoredNameLookup::MayHoldOtherSpelling(const std::string& directory,
                                            const std::string& given_name) {
  if (case_sensitive_.count(directory)) {
    return false;  // as one of its files showed
  }
  const std::string other = WithLetterCaseChanged(given_name);
  if (other == given_name) {
    // No ASCII letter; only letters beyond ASCII could be spelt otherwise.
    return std::any_of(given_name.begin(), given_name.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  }
  const auto other_status = directories_.Status(directory, other);
  const auto given_status =
      other_status ? directories_.Status(directory, given_name) : std::nullopt;
  // A case-insensitive folder would have led the other spelling to the file.
  if (!other_status || (given_status && !SameFileByStatus(*other_status, *given_status))) {
    case_sensitive_.insert(directory);
    return false;
  }
  return true;
}

StoredNameLookup::Listing* StoredNameLookup::ListingOf(const std::string& directory) {
  const auto known = listings_.find(directory);
  if (known != listings_.end()) {
    return known->second.get();
  }
  std::unique_ptr<Listing> listing;
  if (auto entries = directories_.List(directory)) {
    listing = std::make_unique<Listing>();
    listing->entries = std::move(*entries);
    for (std::size_t i = 0; i < listing->entries.size(); ++i) {
      const ListedName& entry = listing->entries[i];
      listing->by_folded_name.emplace(FoldLetterCase(entry.name), i);
      listing->by_listed_index.emplace(entry.listed_index, i);
    }
  }
  return listings_.emplace(directory, std::move(listing)).first->second.get();
}

std::optional<std::string> StoredNameLookup::FindInListing(const std::string& directory,
                                                           Listing& listing,
                                                           const std::string& given_name,
                                                           const FileId& opened) {
  std::vector<std::size_t> spellings;
  const auto same_name = listing.by_folded_name.equal_range(FoldLetterCase(given_name));
  for (auto it = same_name.first; it != same_name.second; ++it) {
    spellings.push_back(it->second);
  }
  std::vector<std::size_t> candidates = spellings;
  const auto same_index = listing.by_listed_index.equal_range(opened.index);
  for (auto it = same_index.first; it != same_index.second; ++it) {
    if (std::find(candidates.begin(), candidates.end(), it->second) == candidates.end()) {
      candidates.push_back(it->second);
    }
  }
  auto pick = [&](const std::vector<std::size_t>& indices) {
    std::vector<DirectoryEntry> entries;
    for (const std::size_t i : indices) {
      const std::string& name = listing.entries[i].name;
      if (const auto status = directories_.Status(directory, name)) {
        entries.push_back({name, status->id});
      }
    }
    return PickStoredName(given_name, opened, entries);
  };
  if (auto found = pick(candidates)) {
    return found;
  }
  // No entry has the opened file's identity, as where each spelling has its own: the one entry
  // that matches the given name but for letter case is the file.
  for (const std::size_t i : spellings) {
    if (listing.entries[i].name == given_name) {
      return given_name;
    }
  }
  if (spellings.size() == 1) {
    return listing.entries[spellings.front()].name;
  }
  // The listing's inode numbers may not be those stat gives: ask every entry, once per folder.
  if (!listing.by_id) {
    listing.by_id.emplace();
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
      if (const auto status = directories_.Status(directory, listing.entries[i].name)) {
        listing.by_id->emplace(status->id, i);
      }
    }
  }
  std::vector<DirectoryEntry> same_file;
  const auto same_id = listing.by_id->equal_range(opened);
  for (auto it = same_id.first; it != same_id.second; ++it) {
    same_file.push_back({listing.entries[it->second].name, opened});
  }
  return PickStoredName(given_name, opened, same_file);
}

}  // namespace tolvane::disk
