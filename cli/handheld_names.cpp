#include "cli/handheld_names.h"

#include "cli/printable_name.h"
#include "cli/texts.h"

std::string SharedNameText(const std::vector<std::string>& files, const std::string& name_field) {
  return Filled(Tr("{0} share the handheld name {1}: {2}"),
                {QuotedList(files), QuotedNameField(name_field), Tr(kOneDatabasePerName)});
}

std::string QuotedNameField(const std::string& name_field) {
  return Filled(Tr("'{0}'"), {PrintableNameField(name_field)});
}
