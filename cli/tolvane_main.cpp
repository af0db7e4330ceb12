// tolvane: packs map files into Palm OS file-stream database images, and reads them back.

#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/help_texts.h"
#include "cli/options.h"
#include "cli/printable_name.h"
#include "cli/process_settings.h"
#include "cli/standard_output.h"
#include "cli/texts.h"
#include "disk/interrupt.h"
#include "disk/program_folder.h"

namespace tolvane::cli {

namespace {

int Run(const std::vector<std::string>& args) {
  bool help = false;
  bool version = false;
  const CliOption options[] = {{"help", 'h', &help}, {"version", 'V', &version}};
  // The program's own options come before the command; the command's follow it.
  const auto command_at = ParseLeadingOptions(args, options, std::cerr);
  if (!command_at) {
    return kExitUsage;
  }
  if (help) {
    std::cout << Tr(kProgramUsage) << '\n' << Tr(kProgramHelp);
    return kExitOk;
  }
  if (version) {
    std::cout << kVersion;
    return kExitOk;
  }
  if (*command_at == args.size()) {
    std::cerr << Tr(kProgramUsage);
    PointToHelp("", std::cerr);
    return kExitUsage;
  }
  const std::string& command = args[*command_at];
  const auto rest = std::span(args).subspan(*command_at + 1);
  if (command == "pack") {
    return RunPackCommand(rest, std::cout, std::cerr);
  }
  if (command == "info") {
    return RunInfoCommand(rest, std::cout, std::cerr);
  }
  if (command == "unpack") {
    return RunUnpackCommand(rest, std::cout, std::cerr);
  }
  std::cerr << "tolvane: " << Filled(Tr("unknown command {0}"), {Quoted(command)}) << '\n';
  PointToHelp("", std::cerr);
  return kExitUsage;
}

}  // namespace

}  // namespace tolvane::cli

int main(int argc, char** argv) {
  tolvane::format::UseUserLanguage(tolvane::disk::FolderBesideProgram("share/locale"));
  tolvane::cli::SetUpProcess();
  tolvane::cli::PrepareConsole();
  tolvane::cli::CheckedStandardOutput output;
  const int status =
      output.Finish(tolvane::cli::Run(std::vector<std::string>(argv + 1, argv + argc)));
  // A run an interrupt stopped has put its finished files in place and said so: it now ends as
  // the interrupt would have ended it, as a shell expects (130 for Ctrl+C).
  tolvane::disk::EndAsInterrupted();
  return status;
}
