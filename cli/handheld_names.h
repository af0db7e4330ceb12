#pragma once

// How the command line speaks of handheld names (pack/handheld_names.h finds who shares one).

#include <string>
#include <vector>

#include "format/translation.h"

// The Name field as a message shows it, quoted.
std::string QuotedNameField(const std::string& name_field);

// "'a.pdb' and 'b.pdb' share the handheld name 'N': ...", for a warning.
std::string SharedNameText(const std::vector<std::string>& files, const std::string& name_field);

// The words that say why a shared name matters.
inline constexpr const char* kOneDatabasePerName =
    stream_db::TrLater("the handheld keeps one database per name");
