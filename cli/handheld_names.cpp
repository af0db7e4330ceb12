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

std::string LostCharactersText(std::string_view file, const std::string& name_field) {
  return Quoted(file) + ": characters with no Windows-1252 form became '_' in its handheld name " +
         QuotedNameField(name_field);
}

std::string NameGroupText(const std::vector<std::string>& files, const std::string& name_field,
                          const std::vector<std::string>& in_folder, std::size_t shown) {
  const auto list = [shown](const std::vector<std::string>& names) {
    return stream_db::JoinedList(names, " and ", Quoted, shown);
  };
  std::string text = files.size() == 1 ? Quoted(files.front()) + " gets"
                                       : std::to_string(files.size()) + " files get";
  if (in_folder.empty()) {
    return text + " the same handheld name " + QuotedNameField(name_field) + ": " + list(files);
  }
  text += " the handheld name " + QuotedNameField(name_field) + " of " +
          std::to_string(in_folder.size()) + (in_folder.size() == 1 ? " image" : " images") +
          " already in the folder: ";
  if (files.size() > 1) {
    text += list(files) + "; in the folder: ";
  }
  return text + list(in_folder);
}
