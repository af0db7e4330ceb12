#include "cli/handheld_names.h"

#include "cli/printable_name.h"
#include "format/text_encoding.h"

std::string SharedNameText(const std::vector<std::string>& files, const std::string& name_field) {
  return stream_db::JoinedList(files, " and ", Quoted) + " share the handheld name " +
         QuotedNameField(name_field) + ": " + kOneDatabasePerName;
}

std::string QuotedNameField(const std::string& name_field) {
  return '\'' + PrintableNameField(name_field) + '\'';
}
