#include "cli/handheld_names.h"

#include "cli/printable_name.h"
#include "format/text_encoding.h"

std::string SharedNameText(const std::vector<std::string>& files, const std::string& name_field,
                           bool name_all) {
  const std::string shared = " share the handheld name " + QuotedNameField(name_field);
  if (name_all || files.size() <= kNamesShown) {
    return stream_db::JoinedList(files, " and ", Quoted) + shared + ": " + kOneDatabasePerName;
  }
  return std::to_string(files.size()) + " images" + shared + ": " +
         stream_db::JoinedList(files, " and ", Quoted, kNamesShown) + ": " + kOneDatabasePerName;
}

std::string QuotedNameField(const std::string& name_field) {
  return '\'' + PrintableNameField(name_field) + '\'';
}
