#pragma once

// Palm OS keeps one database per name: an image whose Name field is already taken on the
// handheld replaces the database there, whatever its file was called on the desktop. The Name
// field holds 31 bytes, so long names that differ only further on clash.

#include <map>
#include <set>
#include <string>
#include <vector>

// Files (images, or the files packed into them) by the Name field they give, 8-bit
// Windows-1252, in the order added.
class HandheldNames {
 public:
  void Add(const std::string& file, const std::string& name_field);

  struct Clash {
    std::string name_field;
    std::vector<std::string> files;
    // "'a.pdb' and 'b.pdb' share the handheld name 'N': ...", for a warning.
    std::string Describe() const;
  };
  // Each name that more than one file gives, in the order the names first came.
  std::vector<Clash> Clashes() const;

 private:
  std::map<std::string, std::vector<std::string>> files_;
  std::set<std::pair<std::string, std::string>> added_;  // (name, file)
  std::vector<std::string> order_;
};

// The Name field as a message shows it, quoted.
std::string QuotedNameField(const std::string& name_field);

// The words that say why a shared name matters.
inline constexpr const char* kOneDatabasePerName = "the handheld keeps one database per name";
