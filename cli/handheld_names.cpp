/*
 * Builds the sentences that tell the user about handheld names: which files share one, which
 * characters were lost in one, and what to do about it. The functions return text and print
 * nothing. Filled puts the values into a translated pattern, so the order of words is left to the
 * translation. The Name field goes through QuotedNameField, so every message shows it in the same
 * form.
 */
#include "cli/handheld_names.h"

#include "cli/printable_name.h"
#include "cli/texts.h"

namespace tolvane::cli {

std::string SharedNameText(const std::vector<std::string>& files, const std::string& name_field,
                           bool name_all) {
  // With every file named there is nothing left to count, so this wording has no number.
  if (name_all || files.size() <= kNamesShown) {
    return Filled(Tr("{0} share the handheld name {1}: {2}"),
                  {QuotedList(files), QuotedNameField(name_field), Tr(kOneDatabasePerName)});
  }
  // Past kNamesShown files, so always more than one.
  return Filled(Tr("{0} images share the handheld name {1}: {2}: {3}"),
                {std::to_string(files.size()), QuotedNameField(name_field),
                 QuotedList(files, kNamesShown), Tr(kOneDatabasePerName)});
}

std::string QuotedNameField(const std::string& name_field) {
  return Filled(Tr("'{0}'"), {PrintableNameField(name_field)});
}

std::string LostCharactersText(std::string_view file, const std::string& name_field) {
  return About(
      Quoted(file),
      Filled(Tr("characters with no Windows-1252 form became '_' in its handheld name {0}"),
             {QuotedNameField(name_field)}));
}

std::string NameGroupText(const std::vector<std::string>& files, const std::string& name_field,
                          const std::vector<std::string>& in_folder, std::size_t shown) {
  const auto list = [shown](const std::vector<std::string>& names) {
    return QuotedList(names, shown);
  };
  const std::size_t count = files.size();
  // One file is named in the subject itself, "'a' gets"; several are only counted there, "2 files
  // get", and listed after the colon.
  const std::string subject = count == 1 ? Filled(Tr("{0} gets"), {Quoted(files.front())})
                                         : Filled(TrPlural("{0} file gets", "{0} files get", count),
                                                  {std::to_string(count)});
  const std::string name = QuotedNameField(name_field);
  if (in_folder.empty()) {
    return Filled(Tr("{0} the same handheld name {1}: {2}"), {subject, name, list(files)});
  }
  const std::string listed =
      count > 1 ? Filled(Tr("{0}; in the folder: {1}"), {list(files), list(in_folder)})
                : list(in_folder);
  // Two numbers meet in this sentence: the verb in `subject` already agrees with `count`, so the
  // plural here follows the folder's images alone.
  return Filled(TrPlural("{0} the handheld name {1} of {2} image already in the folder: {3}",
                         "{0} the handheld name {1} of {2} images already in the folder: {3}",
                         in_folder.size()),
                {subject, name, std::to_string(in_folder.size()), listed});
}

std::string RenameTheFilesText() {
  return About(Tr(kOneDatabasePerName), Tr(kRenameTheFiles));
}

}  // namespace tolvane::cli
