#include "cli/pack_refusal.h"

#include "cli/printable_name.h"
#include "cli/texts.h"
#include "disk/disk_error.h"

namespace tolvane::cli {

std::string PackRefusalText(const pack::PackOutcome& outcome, const std::string& earlier_source) {
  using pack::PackResult;
  if (outcome.result == PackResult::OutputWrittenThisRun) {
    return Filled(Tr("{0} was already written by this run from {1}"),
                  {Quoted(outcome.output_path), earlier_source});
  }
  if (outcome.error == disk::DiskError::SourceIsFolder) {
    // Said the same way by every command and system: Windows opens a folder as Linux does.
    return outcome.error.message();
  }
  std::string text(pack::DescribePackResult(outcome.result));
  // The image's own path, where it is the image that failed.
  if (!outcome.output_path.empty() && (outcome.result == PackResult::OutputNotCreated ||
                                       outcome.result == PackResult::OutputWriteFailed)) {
    // TRANSLATORS: what failed, then the image it failed on.
    text = Filled(Tr("{0} {1}"), {text, Quoted(outcome.output_path)});
  }
  if (outcome.error) {
    text = About(text, outcome.error.message());
  }
  return text;
}

}  // namespace tolvane::cli
