#pragma once

// Letter case, the one way the whole program compares names as a folder that ignores case does
// (a FAT or exFAT card, a Windows disk): the packer's "already written by this run" and the
// lookup of a file's stored name fold names alike.

#include <string>
#include <string_view>

namespace tolvane::disk {

// `name` with ASCII and Latin-1 letters (as UTF-8) in lower case, every other byte as it is. Two
// names a case-insensitive folder takes for one fold to the same string.
std::string FoldLetterCase(std::string_view name);

// `name` with the case of each ASCII letter turned over: "Nord.gif" gives "nORD.GIF". A probe: the
// one spelling of a name that a case-insensitive folder answers for and a case-sensitive one
// (short of a file of that very spelling) does not.
std::string WithLetterCaseChanged(std::string_view name);

}  // namespace tolvane::disk
