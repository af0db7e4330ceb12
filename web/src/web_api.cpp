// What the page's Worker asks of the library: a file's names, packing it in the page's run,
// reading an image and extracting what it carries. Every answer is JSON, valid until the next
// call; the Worker shows what it is told.

#include <emscripten.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/handheld_names.h"
#include "cli/pack_refusal.h"
#include "cli/printable_name.h"
#include "cli/texts.h"
#include "format/calendar_date.h"
#include "format/name_field.h"
#include "format/translation_web.h"
#include "pack/file_packer.h"
#include "pack/handheld_names.h"
#include "read/image_file.h"
#include "read/image_verdict.h"
#include "read/stream_db_reader.h"
#include "unpack/unpack_run.h"
#include "web/src/browser_error.h"
#include "web/src/browser_file_system.h"
#include "web/src/json_writer.h"
#include "web/src/page_words.h"

namespace tolvane::web {

namespace {

using pack::PackOutcome;
using pack::PackResult;

// Tells the Worker how far the file is, for its progress bar.
EM_JS(void, web_copied, (double bytes), { Module.host.copied(bytes); });

// The page's run: one for as long as the page keeps its list, so that it never offers two images
// of one name, and its warnings cover every file of the list.
struct PageRun {
  BrowserFileSystem file_system;
  std::unique_ptr<pack::PackRun> run;
  pack::HandheldNameGroups groups;
  std::vector<std::string> packed;  // the names of the files packed, by their index in `groups`
  // Files whose names lost characters in their Name fields, and the handheld names they got.
  std::vector<std::pair<std::string, std::string>> lost;
  PackOutcome last;  // what the run reported of the file packed last
};

PageRun& Page() {
  static PageRun page;
  return page;
}

std::string& Answer() {
  static std::string answer;
  return answer;
}

const char* Give(std::string json) {
  Answer() = std::move(json);
  return Answer().c_str();
}

std::string_view Text(const char* bytes, int size) {
  return {bytes, static_cast<std::size_t>(size)};
}

std::string JsonOf(const std::string& text) {
  return JsonString(text);
}

std::string JsonOf(const std::vector<std::string>& texts) {
  std::string list = "[";
  for (const auto& text : texts) {
    list += (list.size() > 1 ? "," : "") + JsonString(text);
  }
  return list + "]";
}

// What `make` gives with the library speaking French; it speaks English again afterwards, as it
// does between the page's texts.
template <typename Make>
auto InFrench(const Make& make) {
  format::UseLanguage("fr");
  auto made = make();
  format::UseLanguage("en");
  return made;
}

// A text the library puts together, in each of the page's languages.
template <typename Make>
JsonObject& AddInEachLanguage(JsonObject& json, const Make& make) {
  const auto french = InFrench(make);
  return json.AddRaw("en", JsonOf(make())).AddRaw("fr", JsonOf(french));
}

// Why a file was not packed, as `tolvane pack` says it. The page's files are named "N/name".
std::string RefusalText(const PackOutcome& outcome) {
  const std::string& earlier = outcome.earlier_source;
  return cli::PackRefusalText(outcome, cli::PrintableName(earlier.substr(earlier.find('/') + 1)));
}

std::string Code(const std::array<std::byte, 4>& code) {
  return ShownNameField({reinterpret_cast<const char*>(code.data()), code.size()});
}

std::string JsonExtent(const std::optional<read::ImageExtent>& extent) {
  return extent ? JsonObject().Add("offset", extent->offset).Add("size", extent->size).Text()
                : "null";
}

// What `make` says of an image, in each of the page's languages: of `french` in French.
template <typename Make>
std::string InEachLanguage(const read::ImageReport& english, const read::ImageReport& french,
                           const Make& make) {
  const std::string text = InFrench([&] { return make(french); });
  return JsonObject().Add("en", make(english)).Add("fr", text).Text();
}

// The verdict and details `tolvane info` gives, its texts in each language. The problems are
// described as the image is read: `french` is the report of the image read in French.
std::string ReportJson(const read::ImageReport& report, const read::ImageReport& french) {
  const read::ImageVerdict verdict = read::JudgeImage(report);
  JsonObject json;
  json.Add("verdict", read::VerdictCode(verdict))
      .AddRaw("verdict_text", InEachLanguage(report, french,
                                             [](const read::ImageReport& shown) {
                                               return read::DescribeVerdict(shown);
                                             }))
      .Add("size", report.file_size);
  // A file that is no Palm database has no fields worth showing: its bytes mean nothing there.
  if (report.header_complete && verdict != read::ImageVerdict::NotPalmDatabase) {
    json.Add("name", ShownNameField(report.Name()))
        .Add("type", Code(report.type))
        .Add("creator", Code(report.creator))
        .Add("attributes", std::uint64_t{report.attributes})
        .Add("version", std::uint64_t{report.version})
        .Add("created", format::CalendarDate(report.creation_date, ' ', " UTC"))
        .Add("modified", format::CalendarDate(report.modification_date, ' ', " UTC"));
    if (report.last_backup_date == 0) {
      json.AddRaw("backed_up", "null");
    } else {
      json.Add("backed_up", format::CalendarDate(report.last_backup_date, ' ', " UTC"));
    }
    json.Add("records", std::uint64_t{report.record_count})
        .Add("data_size", report.data_size)
        .AddRaw("app_info", JsonExtent(report.app_info))
        .AddRaw("sort_info", JsonExtent(report.sort_info));
  }
  std::string problems = "[";
  for (std::size_t i = 0; i < report.problems.size(); ++i) {
    const auto text = [i](const read::ImageReport& shown) {
      const read::ImageProblem& problem = shown.problems[i];
      return format::Filled(format::Tr("offset {0}: {1}"),
                            {std::to_string(problem.offset), problem.description});
    };
    problems +=
        (problems.size() > 1 ? "," : "") + JsonObject()
                                               .Add("offset", report.problems[i].offset)
                                               .AddRaw("text", InEachLanguage(report, french, text))
                                               .Text();
  }
  json.Add("problem_count", report.problem_count).AddRaw("problems", problems + "]");
  return json.Text();
}

// The image at `path` read again in French, for the descriptions of the problems `report` found
// (the same image read in English); `report` itself when it has none, or when the image no longer
// reads the same.
read::ImageReport FrenchReport(const std::string& path, const read::ImageReport& report) {
  if (report.problems.empty()) {
    return report;
  }
  std::error_code error;
  const auto source = read::OpenImage(Page().file_system, path, error);
  if (!source) {
    return report;
  }
  read::ImageReport french = InFrench([&] { return read::ReadImage(*source); });
  const auto offsets = [](const read::ImageReport& read) {
    std::vector<std::uint64_t> found;
    for (const auto& problem : read.problems) {
      found.push_back(problem.offset);
    }
    return found;
  };
  return offsets(french) == offsets(report) ? french : report;
}

}  // namespace

extern "C" {

// The names a file of `name` gets: the handheld's (its Name field), and whether it is read as an
// image rather than packed (a name ending in ".pdb"; the image itself decides).
EMSCRIPTEN_KEEPALIVE const char* tolvane_describe(const char* name_bytes, int name_size) {
  const std::string_view name = Text(name_bytes, name_size);
  return Give(JsonObject()
                  .Add("handheld_name", ShownNameField(pack::HandheldNameFor(name)))
                  .Add("image_name", std::string(name) + std::string(pack::kOutputSuffix))
                  .Add("read_first", read::HasImageSuffix(name))
                  .Text());
}

// Packs the page's file `file` into the page's run. The image, when there is one, has been
// offered to the Worker before this returns.
EMSCRIPTEN_KEEPALIVE const char* tolvane_pack(int file, const char* name_bytes, int name_size) {
  PageRun& page = Page();
  const std::string_view name = Text(name_bytes, name_size);
  if (!page.run) {
    pack::PackOptions options;
    options.file_system = &page.file_system;
    options.copied = [](std::uint64_t bytes) { web_copied(static_cast<double>(bytes)); };
    page.run = std::make_unique<pack::PackRun>(
        std::move(options),
        [&page](const std::string&, const PackOutcome& outcome) { page.last = outcome; });
  }
  page.last = {};
  page.run->Pack(PathOfFile(file, name));
  const PackOutcome& outcome = page.last;
  JsonObject json;
  if (outcome.result == PackResult::Packed) {
    std::string handheld_name = outcome.handheld_name;
    if (format::NameFieldReplacesCharacters(outcome.stored_name)) {
      page.lost.emplace_back(name, handheld_name);
    }
    page.groups.Add(page.packed.size(), std::move(handheld_name));
    page.packed.emplace_back(name);
    json.Add("status", "packed").Add("image", outcome.output_path);
  } else if (outcome.error == BrowserError::Cancelled) {
    json.Add("status", "cancelled");
  } else {
    json.Add("status", "refused");
    AddInEachLanguage(json, [&outcome] { return RefusalText(outcome); });
  }
  return Give(json.Text());
}

// The warnings about handheld names for the files packed since the page's list was cleared: one
// per file whose name lost characters, one per name that several images share, then, when there
// is any of the latter, what to do.
EMSCRIPTEN_KEEPALIVE const char* tolvane_warnings() {
  PageRun& page = Page();
  const auto shared = page.groups.Shared();
  const auto warnings = [&page, &shared] {
    std::vector<std::string> texts;
    for (const auto& [file, handheld_name] : page.lost) {
      texts.push_back(cli::LostCharactersText(file, handheld_name));
    }
    for (const auto& group : shared) {
      std::vector<std::string> files;
      for (const std::size_t file : group.files) {
        files.push_back(page.packed[file]);
      }
      texts.push_back(cli::NameGroupText(files, group.name, {}, cli::kNamesShown));
    }
    if (!shared.empty()) {
      texts.push_back(cli::RenameTheFilesText());
    }
    return texts;
  };
  JsonObject json;
  return Give(AddInEachLanguage(json, warnings).Text());
}

// The list is cleared: a new run begins, in which any name may come again.
EMSCRIPTEN_KEEPALIVE void tolvane_clear() {
  PageRun& page = Page();
  page.run.reset();
  page.groups = {};
  page.packed.clear();
  page.lost.clear();
}

// Reads the page's file `file` as an image: its verdict and details, and when it is valid the
// file it carries, offered under the name `tolvane unpack` gives it.
EMSCRIPTEN_KEEPALIVE const char* tolvane_inspect(int file, const char* name_bytes, int name_size) {
  using unpack::UnpackResult;
  const std::string_view name = Text(name_bytes, name_size);
  unpack::UnpackOptions options;
  options.file_system = &Page().file_system;
  unpack::UnpackOutcome outcome;
  unpack::UnpackRun run(
      std::move(options),
      [&outcome](const std::string&, const unpack::UnpackOutcome& told) { outcome = told; });
  const std::string path = PathOfFile(file, name);
  run.Unpack(path);
  JsonObject json;
  switch (outcome.result) {
    case UnpackResult::Unpacked:
      json.Add("status", "read").Add("extract", outcome.output_path);
      break;
    case UnpackResult::ImageReadFailed:
    case UnpackResult::ImageRefused:
      json.Add("status", outcome.error == BrowserError::Cancelled ? "cancelled" : "invalid");
      break;
    case UnpackResult::ImageChanged:
      // Its report holds bytes of two versions: none of it is shown.
      json.Add("status", "refused");
      AddInEachLanguage(json, [&outcome] {
        return format::Filled(format::Tr("the image changed while it was read: {0}"),
                              {outcome.error.message()});
      });
      return Give(json.Text());
    default:
      // The page's file could not be opened or named: it has no report.
      json.Add("status", "refused");
      AddInEachLanguage(json, [&outcome] {
        return format::Filled(format::Tr("cannot open the image: {0}"), {outcome.error.message()});
      });
      return Give(json.Text());
  }
  return Give(
      json.AddRaw("report", ReportJson(outcome.report, FrenchReport(path, outcome.report))).Text());
}
}

}  // namespace tolvane::web
