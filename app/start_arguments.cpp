/*
 * Matches the command line against a few exact forms of one or two arguments; anything else, such
 * as "-x" or two paths, falls through to the default request.
 */
#include "app/start_arguments.h"

namespace tolvane::app {

StartRequest ParseStartArguments(const std::vector<std::string>& arguments) {
  // Without the empty test, "" would pass as a path, its [0] being the terminating NUL.
  const auto is_path = [](const std::string& argument) {
    return !argument.empty() && argument[0] != '-';
  };
  if (arguments.size() == 1) {
    if (arguments[0] == "--help" || arguments[0] == "-h") {
      return {StartRequest::Kind::Help, std::nullopt};
    }
    if (arguments[0] == "--version" || arguments[0] == "-V") {
      return {StartRequest::Kind::Version, std::nullopt};
    }
    if (is_path(arguments[0])) {
      return {StartRequest::Kind::Dialog, arguments[0]};
    }
  }
  // After "--" a name may begin with a dash.
  if (arguments.size() == 2 && arguments[0] == "--" && !arguments[1].empty()) {
    return {StartRequest::Kind::Dialog, arguments[1]};
  }
  return {};
}

}  // namespace tolvane::app
