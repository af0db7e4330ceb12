#pragma once

// How the command line speaks of handheld names (pack/handheld_names.h finds who shares one).

#include <cstddef>
#include <string>
#include <vector>

#include "format/translation.h"

// The Name field as a message shows it, quoted.
std::string QuotedNameField(const std::string& name_field);

// "'a.pdb' and 'b.pdb' share the handheld name 'N': ...", for a warning; "60 images share the
// handheld name 'N': 'a.pdb', 'b.pdb', 'c.pdb' and 57 more: ..." past kNamesShown files, unless
// `name_all`.
std::string SharedNameText(const std::vector<std::string>& files, const std::string& name_field,
                           bool name_all = false);

// How many files of a shared name a warning names, unless asked for all (-v).
inline constexpr std::size_t kNamesShown = 3;

// The words that say why a shared name matters.
inline constexpr const char* kOneDatabasePerName =
    stream_db::TrLater("the handheld keeps one database per name");
