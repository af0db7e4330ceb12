#include "cli/handheld_names.h"

#include "cli/printable_name.h"
#include "cli/texts.h"

std::string SharedNameText(const std::vector<std::string>& files, const std::string& name_field,
                           bool name_all) {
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
