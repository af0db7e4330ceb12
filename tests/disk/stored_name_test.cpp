/*
 * Checks how the spelling a folder stores is found for a file opened under a name that may differ
 * in letter case, and how a folder is found to ignore case. The choice among listed entries is
 * tested first, on plain tables. The lookup then runs against in-memory folders of three kinds,
 * which count the questions put to them. A test adds files, takes the id of the given spelling
 * from Status as opening the file would, and hands that id to Find. The counts matter as much as
 * the names, since listing a large folder is the cost to avoid.
 */
#include "disk/stored_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace tolvane::disk {
namespace {

TEST(StoredNameTest, PicksTheDirectorysSpellingOfTheOpenedFile) {
  // The two ids differ in their second number only, so a comparison of the first number alone
  // would confuse the files.
  const FileId file{3, 42};
  const FileId other{3, 43};
  struct Case {
    const char* what;
    std::string given;
    std::vector<DirectoryEntry> entries;
    std::optional<std::string> stored;
  };
  // The rows set an order of preference among entries with the opened file's id: the exact
  // spelling, then one that differs in letter case only, then any other link. An entry with
  // another id is not taken, even when its name matches exactly.
  const Case cases[] = {
      {"exact spelling", "Nord.gif", {{"a", other}, {"Nord.gif", file}}, "Nord.gif"},
      {"case-insensitive directory",
       "NORD.GIF",
       {{"nord.txt", other}, {"Nord.gif", file}},
       "Nord.gif"},
      {"exact spelling wins over another link to the same file",
       "plan",
       {{"copie", file}, {"PLAN", file}, {"plan", file}},
       "plan"},
      {"letter case wins over another link", "PLAN", {{"copie", file}, {"Plan", file}}, "Plan"},
      {"any other link when the spelling differs more",
       "carte-e.gif",
       {{"carte-é.gif", file}},
       "carte-é.gif"},
      {"same name, other file", "Nord.gif", {{"Nord.gif", other}}, std::nullopt},
      {"empty directory", "Nord.gif", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PickStoredName(c.given, file, c.entries), c.stored) << c.what;
  }
}

}  // namespace
}  // namespace tolvane::disk

namespace tolvane::disk {
namespace {

enum class FolderKind {
  CaseSensitive,
  CaseInsensitive,           // one identity per file, as kernel file systems give
  CaseInsensitiveOwnInodes,  // one identity per spelling, as FUSE FAT gives
};

// Files added without a size or time are alike in both, so only their names and ids can tell them
// apart. Rows that need a visible difference set these fields.
struct FakeFile {
  std::string name;  // as the folder stores it
  std::uint64_t size = 3000;
  std::int64_t modified = 1700000000;
};

// Folders of one kind, answering as such a file system would, and counting what is asked.
class FakeDirectories : public DirectoryAccess {
 public:
  explicit FakeDirectories(FolderKind kind) : kind_(kind) {}

  // The position is taken before the file is appended, so the first file gets 0. The key must also
  // be made before the name is moved away. In a folder that ignores case, a second file with an
  // equal key would take over the key, while both stay listed.
  void Add(const std::string& directory, FakeFile file) {
    keys_[directory][KeyOf(file.name)] = folders_[directory].size();
    folders_[directory].push_back({std::move(file), next_index_++});
  }
  void RefuseListing(const std::string& directory) { unlistable_.push_back(directory); }

  // Finds the file as the folder compares names, but makes the id from the spelling asked for, not
  // the stored one. A name that is not there counts as a question too.
  std::optional<NameStatus> Status(const std::string& directory, const std::string& name) override {
    ++statuses;
    const auto& keys = keys_[directory];
    const auto found = keys.find(KeyOf(name));
    if (found == keys.end()) {
      return std::nullopt;
    }
    const auto& [file, index] = folders_[directory][found->second];
    return NameStatus{IdOf(directory, name, index), file.size, file.modified};
  }

  std::optional<std::vector<ListedName>> List(const std::string& directory) override {
    // Counted before the refusal, so that a failed attempt to list shows up in the count as well.
    ++listings[directory];
    if (std::find(unlistable_.begin(), unlistable_.end(), directory) != unlistable_.end()) {
      return std::nullopt;
    }
    std::vector<ListedName> names;
    // With an inode per spelling, the listed number matches no id that Status gives, since those
    // start at 1001. The stored name then has to be found by its spelling. IdOf is not called for
    // such a folder, so listing it hands out no ids.
    for (const auto& [file, index] : folders_[directory]) {
      // FUSE FAT lists no inode numbers at all (all bits set).
      const std::uint64_t listed = kind_ == FolderKind::CaseInsensitiveOwnInodes
                                       ? 0xFFFFFFFF
                                       : IdOf(directory, file.name, index).index;
      names.push_back({file.name, listed});
    }
    return names;
  }

  // Counts over all folders together, and includes the calls a test makes itself.
  int statuses = 0;
  std::map<std::string, int> listings;

 private:
  struct Entry {
    FakeFile file;
    std::uint64_t index;
  };

  // In a folder that ignores case, NORD.GIF and Nord.gif both become nord.gif and so reach the
  // same file. Elsewhere they stay two names.
  std::string KeyOf(const std::string& name) const {
    return kind_ == FolderKind::CaseSensitive ? name : FoldLetterCase(name);
  }

  // With one identity per file, the spelling plays no part. Otherwise a spelling gets its number
  // when first asked about and keeps it: the new entry is already counted in the size, so the
  // first gets 1001 and the next 1002.
  FileId IdOf(const std::string& directory, const std::string& spelling, std::uint64_t index) {
    if (kind_ != FolderKind::CaseInsensitiveOwnInodes) {
      return {7, index};
    }
    const auto [it, added] = spelling_ids_.try_emplace(directory + '/' + spelling, 0);
    if (added) {
      it->second = 1000 + spelling_ids_.size();
    }
    return {7, it->second};
  }

  FolderKind kind_;
  std::map<std::string, std::vector<Entry>> folders_;
  // The inner value is a position in the folder's vector in folders_, which stays valid because
  // files are only ever appended.
  std::map<std::string, std::map<std::string, std::size_t>> keys_;  // name as the folder compares
  std::map<std::string, std::uint64_t> spelling_ids_;
  std::vector<std::string> unlistable_;
  // Shared by all folders, so files in different folders never get the same index.
  std::uint64_t next_index_ = 1;
};

TEST(StoredNameLookupTest, FindsTheStoredNameOnEveryKindOfFolder) {
  using enum FolderKind;
  struct Case {
    const char* what;
    FolderKind kind;
    std::vector<FakeFile> files;
    std::string given;
    std::optional<std::string> stored;
    int listings;
  };
  // A listing is expected only where the other spelling leaves doubt. Nord.gif beside a nORD.GIF
  // of equal size and time needs one even though their ids differ, because a folder with an inode
  // per spelling would answer the same way. Where the other spelling is absent, or the name has no
  // letters to change, none is needed.
  const Case cases[] = {
      {"case-sensitive", CaseSensitive, {{"Nord.gif"}, {"Sud.gif"}}, "Nord.gif", "Nord.gif", 0},
      {"case-sensitive, the other spelling is another file",
       CaseSensitive,
       {{"Nord.gif", 10}, {"NORD.GIF", 20}},
       "NORD.GIF",
       "NORD.GIF",
       0},
      {"case-sensitive, the other spelling is a file just like it",
       CaseSensitive,
       {{"Nord.gif"}, {"nORD.GIF"}},
       "Nord.gif",
       "Nord.gif",
       1},
      {"case-insensitive", CaseInsensitive, {{"Sud.gif"}, {"Nord.gif"}}, "NORD.GIF", "Nord.gif", 1},
      {"case-insensitive, the stored spelling given",
       CaseInsensitive,
       {{"Nord.gif"}},
       "Nord.gif",
       "Nord.gif",
       1},
      {"case-insensitive, accented",
       CaseInsensitive,
       {{"Carte-été.gif"}},
       "CARTE-ÉTÉ.GIF",
       "Carte-été.gif",
       1},
      {"each spelling its own inode",
       CaseInsensitiveOwnInodes,
       {{"Sud.gif"}, {"Nord.gif"}, {"nord.txt"}},
       "NORD.GIF",
       "Nord.gif",
       1},
      {"each spelling its own inode, accented",
       CaseInsensitiveOwnInodes,
       {{"Île du Nord.gif"}},
       "île DU NORD.GIF",
       "Île du Nord.gif",
       1},
      {"each spelling its own inode, the stored spelling given",
       CaseInsensitiveOwnInodes,
       {{"Nord.gif"}},
       "Nord.gif",
       "Nord.gif",
       1},
      {"a name with no letters", CaseInsensitive, {{"2024-07_01"}}, "2024-07_01", "2024-07_01", 0},
      {"letters beyond ASCII only", CaseInsensitiveOwnInodes, {{"été"}}, "ÉTÉ", "été", 1},
      {"a name with no letters, case-sensitive", CaseSensitive, {{"42"}}, "42", "42", 0},
  };
  for (const auto& c : cases) {
    FakeDirectories directories(c.kind);
    for (const auto& file : c.files) {
      directories.Add("cartes", file);
    }
    const auto opened = directories.Status("cartes", c.given);
    ASSERT_TRUE(opened) << c.what;
    // A new lookup for each row, so that nothing remembered from an earlier folder can hide a
    // listing.
    StoredNameLookup lookup(directories);
    EXPECT_EQ(lookup.Find("cartes", c.given, opened->id), c.stored) << c.what;
    EXPECT_EQ(directories.listings["cartes"], c.listings) << c.what;
  }
}

TEST(StoredNameLookupTest, NothingWhenTheFolderThatMustBeListedCannotBe) {
  FakeDirectories directories(FolderKind::CaseInsensitive);
  directories.Add("cartes", {"Nord.gif"});
  directories.RefuseListing("cartes");
  const auto opened = directories.Status("cartes", "NORD.GIF");
  StoredNameLookup lookup(directories);
  EXPECT_EQ(lookup.Find("cartes", "NORD.GIF", opened->id), std::nullopt);
  // Asked again on purpose: the failure has to be remembered like a listing, or each file of a
  // batch would try the folder anew and the count would be 2.
  EXPECT_EQ(lookup.Find("cartes", "NORD.GIF", opened->id), std::nullopt);
  EXPECT_EQ(directories.listings["cartes"], 1);
}

TEST(StoredNameLookupTest, ABatchListsEachFolderOnceAtMost) {
  using enum FolderKind;
  for (const FolderKind kind : {CaseSensitive, CaseInsensitive, CaseInsensitiveOwnInodes}) {
    constexpr int kFiles = 500;
    FakeDirectories directories(kind);
    for (const std::string folder : {"nord", "sud"}) {
      for (int i = 0; i < kFiles; ++i) {
        directories.Add(folder, {"Tuile-" + std::to_string(i) + ".gif"});
      }
    }
    // One lookup serves both folders and all 1000 files. What it remembers has to be kept by
    // folder, since both hold the same names.
    StoredNameLookup lookup(directories);
    for (const std::string folder : {"nord", "sud"}) {
      for (int i = 0; i < kFiles; ++i) {
        const std::string given = "TUILE-" + std::to_string(i) + ".GIF";
        const std::string stored = "Tuile-" + std::to_string(i) + ".gif";
        // In a case-sensitive folder the upper-case spelling names no file, so Status would find
        // nothing to open.
        const std::string name = kind == CaseSensitive ? stored : given;
        const auto opened = directories.Status(folder, name);
        ASSERT_TRUE(opened);
        ASSERT_EQ(lookup.Find(folder, name, opened->id), stored);
      }
    }
    const int listings = kind == CaseSensitive ? 0 : 1;
    EXPECT_EQ(directories.listings["nord"], listings);
    EXPECT_EQ(directories.listings["sud"], listings);
    // A few questions per file, however many files the folder holds.
    EXPECT_LE(directories.statuses, 2 * kFiles * 5);
  }
}

TEST(FolderFoldsLetterCaseTest, ToldByTheOtherSpellingOfANamePresent) {
  using enum FolderKind;
  struct Case {
    const char* what;
    FolderKind kind;
    std::vector<FakeFile> files;
    std::string present;
    bool folds;
  };
  // The row with an inode per spelling must say true although the two ids differ, so unequal ids
  // cannot prove a case-sensitive folder. Size and time decide there: 100 against 200 bytes, or
  // times 1 and 2 at equal size, mean two files.
  const Case cases[] = {
      {"case-sensitive", CaseSensitive, {{"Nord.gif.pdb"}}, "Nord.gif.pdb", false},
      {"case-insensitive", CaseInsensitive, {{"Nord.gif.pdb"}}, "Nord.gif.pdb", true},
      {"case-insensitive, an inode per spelling (FUSE FAT, exFAT)",
       CaseInsensitiveOwnInodes,
       {{"Nord.gif.pdb"}},
       "Nord.gif.pdb",
       true},
      // Another file of that very spelling is told apart by its size or its time.
      {"case-sensitive, another file of the other spelling",
       CaseSensitive,
       {{"Nord.gif.pdb", 100}, {"nORD.GIF.PDB", 200}},
       "Nord.gif.pdb",
       false},
      {"case-sensitive, another file of the other spelling and size",
       CaseSensitive,
       {{"Nord.gif.pdb", 100, 1}, {"nORD.GIF.PDB", 100, 2}},
       "Nord.gif.pdb",
       false},
      {"a name without letters tells nothing", CaseInsensitive, {{"2024_07"}}, "2024_07", false},
  };
  for (const Case& c : cases) {
    FakeDirectories directories(c.kind);
    for (const auto& file : c.files) {
      directories.Add("carte", file);
    }
    EXPECT_EQ(FolderFoldsLetterCase(directories, "carte", c.present), c.folds) << c.what;
    // Enough for one question about each of the two spellings. The test asks none itself.
    EXPECT_LE(directories.statuses, 2) << c.what;
  }
}

TEST(FoldLetterCaseTest, FoldsAsciiAndLatin1LettersAlike) {
  EXPECT_EQ(FoldLetterCase("NORD.GIF"), "nord.gif");
  // In UTF-8 these letters share the first byte C3, and the small letter's second byte is 0x20
  // higher: 89 becomes A9. The same step would turn the multiplication sign, C3 97, into the
  // division sign, C3 B7, so it has to be left out.
  EXPECT_EQ(FoldLetterCase("CARTE-\xC3\x89T\xC3\x89.GIF"), "carte-\xC3\xA9t\xC3\xA9.gif");  // É
  EXPECT_EQ(FoldLetterCase("\xC3\x97"), "\xC3\x97");  // the multiplication sign has no case
  EXPECT_EQ(FoldLetterCase("\xC3"), "\xC3");          // a byte cut short stays as it is
  // Changes each letter to its other case instead of folding, so the result differs from any name
  // that has an ASCII letter.
  EXPECT_EQ(WithLetterCaseChanged("Nord.gif.pdb"), "nORD.GIF.PDB");
}

}  // namespace
}  // namespace tolvane::disk
