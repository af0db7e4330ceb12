#pragma once

// How the command line speaks of handheld names (pack/handheld_names.h finds who shares one). The
// page speaks of them in the same words, from these same functions.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "format/translation.h"

namespace tolvane::cli {

// The Name field as a message shows it, quoted.
std::string QuotedNameField(const std::string& name_field);

// "'a.pdb' and 'b.pdb' share the handheld name 'N': ...", for a warning; "60 images share the
// handheld name 'N': 'a.pdb', 'b.pdb', 'c.pdb' and 57 more: ..." past kNamesShown (cli/texts.h)
// files, unless `name_all`.
std::string SharedNameText(const std::vector<std::string>& files, const std::string& name_field,
                           bool name_all = false);

// The words that say why a shared name matters.
inline constexpr const char* kOneDatabasePerName =
    format::TrLater("the handheld keeps one database per name");

// What to do about the names files share, after the warnings.
inline constexpr const char* kRenameTheFiles =
    format::TrLater("rename the files so that the first 31 bytes of their names differ");

// "'Nord€.gif': characters with no Windows-1252 form became '_' ...", for a warning.
std::string LostCharactersText(std::string_view file, const std::string& name_field);

// "2 files get the same handheld name 'N': 'a' and 'b'", or, where images already in the folder
// have it, "... the handheld name 'N' of 1 image already in the folder: ...". `files` are those
// packed, as given; the first `shown` of each list are named, the rest counted.
std::string NameGroupText(const std::vector<std::string>& files, const std::string& name_field,
                          const std::vector<std::string>& in_folder, std::size_t shown);

// "the handheld keeps one database per name: rename the files ...", after the warnings.
std::string RenameTheFilesText();

}  // namespace tolvane::cli
